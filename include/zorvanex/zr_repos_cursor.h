#ifndef ZORVANEX_ZR_REPOS_CURSOR_H_
#define ZORVANEX_ZR_REPOS_CURSOR_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

// next() results of a cursor.
enum ReposCursorResult : int {
  kReposCursorEnd = 0,    // no more rows
  kReposCursorRow = 1,    // a row is current
  kReposCursorError = 2,  // the result cannot be read (or has no columns)
};

// Rows of a query result, one at a time, values by column index counted from 0. Cursors are made
// inside the library and ended with release(), never deleted (ReposCursorPtr does it); the caller
// owns each cursor it is handed and releases it before the repository or data access it came
// from. A column index outside 0 to getNumCols() - 1 reads as an empty value (an empty name, an
// empty text, 0, null).
// Threads: a cursor is used by one thread at a time; cursors of one data access may be read on
// different threads, each row being read under the data access's lock.
class ReposDataAccessCursor {
 protected:
  virtual ~ReposDataAccessCursor() = default;

 public:
  // kReposCursorRow, kReposCursorEnd or kReposCursorError (the reason is logged and kept by the
  // data access that made the cursor).
  virtual int next() = 0;
  virtual int getNumCols() = 0;
  virtual ZrbString getColName(int column) = 0;
  // The value as text; the empty text for a NULL.
  virtual ZrbString getString(int column) = 0;
  // The value converted as ZrbDatavar::asInt / asDouble convert it; 0 for a NULL or a value that
  // does not convert.
  virtual int getInt(int column) = 0;
  virtual double getDouble(int column) = 0;
  virtual bool isNull(int column) = 0;
  // The value with its type (a typed NULL for a NULL); a long text comes back whole.
  virtual ZrbDatavar getValue(int column) = 0;
  // Ends the cursor and frees its statement; the cursor may not be used afterwards.
  virtual void release() = 0;
  // Reads the rest of the result into memory, so the statement is free for other work while the
  // rows are read; true when it is all there, false (reason in the last error) when reading
  // failed part way.
  virtual bool cacheAll() = 0;
};

using ReposCursorPtr = ZrReleasePtr<ReposDataAccessCursor>;

#endif  // ZORVANEX_ZR_REPOS_CURSOR_H_
