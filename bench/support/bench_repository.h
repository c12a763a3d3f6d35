#ifndef ZORVANEX_BENCH_SUPPORT_BENCH_REPOSITORY_H_
#define ZORVANEX_BENCH_SUPPORT_BENCH_REPOSITORY_H_

// Repositories made by the administration object for the benchmarks that measure a store or a
// service of a whole repository.

#include <string>

#include "zorvanex/zorvanex.h"

namespace zrbench {

// Creates a repository and opens it as current: on a SQLite file (server false; connection is the
// file's path, which must not exist yet) or on PostgreSQL (connection and owner "SCHEMA."). admin
// receives the administration object that opened it, which must outlive the repository. Null, with
// the administration object's reason in error, when the create or the open failed.
Repository* createRepository(ZrReleasePtr<RepositoryAdmin>& admin, bool server,
                             const std::string& connection, const std::string& owner,
                             std::string* error);

// The physical name of the repository's table key (UCURID, RULE, ...): its owner prefix and name.
std::string tableName(Repository& repository, const std::string& key);

}  // namespace zrbench

#endif  // ZORVANEX_BENCH_SUPPORT_BENCH_REPOSITORY_H_
