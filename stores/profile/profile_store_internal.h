#ifndef ZORVANEX_STORES_PROFILE_PROFILE_STORE_INTERNAL_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_STORE_INTERNAL_H_

// What the library's own services read of a profile store beyond the interface hosts see. The
// store class derives from it beside ProfileRepositoryDataAccess, so that interface keeps its
// operations in the slots hosts are built against; a service reaches this side on the store class
// the repository's door (admin/repository_door.h) hands it.

#include <string_view>

#include "zorvanex/zr_profile_store.h"
#include "zorvanex/zr_repos_cursor.h"

class ProfileStoreInternal {
 public:
  // Every row of one of the tables of a job's parts ("JDSN", "JTABLE", "JFLD", "JFLDME",
  // "JFLDPR", "JLNKFL", "JTBLME", "JCMDMA", "JTBLRU", "JTBLMA", "JFRDA", "JRCFGS", "JGMET",
  // "JKEYVL", "JALERT", "JALPRP", "JCHART", "JCHPRP") whose SU_ID is the job, every column in
  // catalogue order. One read serves a whole job where the reads by data source, table or field
  // would each run once per parent (the part tables have no index on their parent ids). Null,
  // nothing run, for another table; null also when the read fails (logged). The cursor reads its
  // rows from the engine as it steps (no copy in memory first), so the caller reads each row once
  // and keeps what it needs; it belongs to the caller. Called by the thread that uses the store.
  virtual ReposDataAccessCursor* getProfileJobPartRows(std::string_view table, int jobId) = 0;

 protected:
  // Ended through the store's release(), never through this side.
  ~ProfileStoreInternal() = default;
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_STORE_INTERNAL_H_
