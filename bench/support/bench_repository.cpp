/*
 * Creates a benchmark repository and opens it, both through one administration object. The open is
 * tried only after the create succeeded, so a null repository stands for a failure of either step,
 * explained by that object's message. tableName then asks an opened repository for a physical
 * name.
 */
#include "bench/support/bench_repository.h"

namespace zrbench {

Repository* createRepository(ZrReleasePtr<RepositoryAdmin>& admin, bool server,
                             const std::string& connection, const std::string& owner,
                             std::string* error) {
  admin.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  const bool created =
      server ? admin->createRepository(connection, owner) : admin->createFileRepository(connection);
  Repository* repository = nullptr;
  if (created) {
    repository = server ? admin->openRepository(connection, owner, true)
                        : admin->openFileRepository(connection, true);
  }
  if (repository == nullptr) *error = "no repository: " + admin->getErrorMessage().str();
  return repository;
}

std::string tableName(Repository& repository, const std::string& key) {
  ZrbString out;
  repository.getTableName(ZrbString(key), true, &out, nullptr);
  return out.str();
}

}  // namespace zrbench
