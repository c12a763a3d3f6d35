#ifndef ZORVANEX_ADMIN_DISTRIBUTION_TABLES_H_
#define ZORVANEX_ADMIN_DISTRIBUTION_TABLES_H_

// The tables kept outside the catalogue, one per field or histogram: FRQDST<n> (the values of a
// field), HSM<n> (a histogram's summaries) and HCM<n> (its counts). Shared by their export,
// import and copy.

#include <cstddef>
#include <string_view>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "zorvanex/zrb_string.h"

inline constexpr std::string_view kFrequencyLetters = "FRQDST";
inline constexpr std::string_view kSummaryLetters = "HSM";
inline constexpr std::string_view kCountLetters = "HCM";

// Why the last operation of a data access failed; its general text when it kept no reason.
inline ZrbString reposReasonOf(ReposDataAccess& dataAccess) {
  ZrbString reason = dataAccess.getLastError();
  return reason.isEmpty() ? dataAccess.getErrorMessage() : reason;
}

// Begins the transaction of a step that reads the rows of a table and then deletes or drops them:
// a writing one (immediate on a SQLite file) that keeps other connections' writers out of the
// table of key table until it ends (ReposDataAccess::keepWritersOut), so that what goes is what
// was read. Inside an open transaction it nests in that one. False with the reason in *reason
// and nothing left open when either step fails.
inline bool reposBeginKeepingWritersOut(ReposDataAccess& dataAccess, const ZrbString& table,
                                        ZrbString* reason) {
  if (!dataAccess.beginTransaction(true, nullptr)) {
    *reason = reposReasonOf(dataAccess);
    return false;
  }
  if (dataAccess.keepWritersOut(table)) return true;
  *reason = reposReasonOf(dataAccess);
  dataAccess.endTransaction(false);
  return false;
}

#endif  // ZORVANEX_ADMIN_DISTRIBUTION_TABLES_H_
