#ifndef ZORVANEX_DATAACCESS_REPOS_CACHE_CURSOR_H_
#define ZORVANEX_DATAACCESS_REPOS_CACHE_CURSOR_H_

#include "dataaccess/repos_memory_cursor.h"

// An in-memory copy of another cursor. Query results are copied into one before they are handed
// out, so what a host holds refers to no database object and outlives the data access.
class ReposCacheCursor final : public ReposMemoryCursor {
 public:
  ReposCacheCursor() = default;

  // Copies the column names and the remaining rows of source (the source is not released): every
  // value as source's getValue hands it out, a long text whole. A live result of a back end is
  // copied under one lock of its data access, straight from the engine's values; any other
  // cursor through its public operations. False when the source has no columns or fails while
  // reading; rows read before the failure stay.
  bool cache(ReposDataAccessCursor& source);

 private:
  ~ReposCacheCursor() override = default;
};

#endif  // ZORVANEX_DATAACCESS_REPOS_CACHE_CURSOR_H_
