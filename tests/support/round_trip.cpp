/*
 * Carries an object from a SQLite file through PostgreSQL into a second SQLite file, using export
 * and import steps given by the test. create makes the three repositories, and run passes the
 * first document to the server and the second, exported from there, to the target. Both documents
 * stay in the object for comparison afterwards.
 */
#include "tests/support/round_trip.h"

#include "zorvanex/zr_import_export.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository.h"

RoundTrip::Import RoundTrip::importAsNew(int folderId) {
  // folderId is captured by value because the returned function outlives this call.
  return [folderId](FreshRepository& into, const std::string& document) {
    ZrReleasePtr<RepositoryImportExportManager> manager(
        into.repository()->getImportExportManager());
    ZrbString error;
    const bool imported = manager->importObject(document, folderId, error);
    EXPECT_TRUE(imported) << error.str();
    return imported;
  };
}

std::unique_ptr<RoundTrip> RoundTrip::create(std::string* skipReason) {
  std::unique_ptr<RoundTrip> trip(new RoundTrip());
  // PostgreSQL comes first as the engine that may be missing, so a skipped test creates no SQLite
  // files.
  trip->server_ = FreshRepository::create(RepositoryEngine::kPostgres, skipReason);
  if (trip->server_ == nullptr) return nullptr;
  trip->source_ = FreshRepository::create(RepositoryEngine::kSqliteFile, skipReason);
  trip->target_ = FreshRepository::create(RepositoryEngine::kSqliteFile, skipReason);
  if (trip->source_ == nullptr || trip->target_ == nullptr) return nullptr;
  return trip;
}

bool RoundTrip::run(const Export& exportFrom, const Import& importInto) {
  if (!exportFrom(*source_, first_)) {
    ADD_FAILURE() << "the export from the SQLite file failed";
    return false;
  }
  if (!importInto(*server_, first_)) {
    ADD_FAILURE() << "the import into PostgreSQL failed";
    return false;
  }
  if (!exportFrom(*server_, second_)) {
    ADD_FAILURE() << "the export from PostgreSQL failed";
    return false;
  }
  if (!importInto(*target_, second_)) {
    ADD_FAILURE() << "the import into the fresh SQLite file failed";
    return false;
  }
  return true;
}
