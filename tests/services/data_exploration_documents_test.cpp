// Data explorations as documents: the export writes the project row and warns that the document
// is incomplete; an import as a new object is refused; an update renames the project and takes
// the document's comment, also across engines and from a document an earlier build wrote.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/services/import_export_fixture.h"
#include "tests/support/round_trip.h"

namespace {

using Strings = std::vector<std::string>;

constexpr const char* kKeptDocument = ZR_TEST_DOCUMENTS_DIR "/data_exploration.xml";

std::string exportProject(RepositoryImportExportManager& manager, int id, const std::string& uuid,
                          RepositoryActionEvent* sink = nullptr) {
  ZrbString target;
  ZrbString error;
  EXPECT_TRUE(manager.exportObject(id, "DataExploration", uuid, target, error, sink))
      << error.str();
  return target.str();
}

class DataExplorationDocumentTest : public ImportExportTest {
 protected:
  std::string projectRow(int id) {
    const Strings found =
        rows("SELECT PRJ_NM, PRJ_COMM FROM " + table("MPRJ") + " WHERE PRJ_ID=?", {id});
    return found.empty() ? std::string("none") : found[0];
  }
};

// Every MPRJ column travels as a property of the root, which the project's uuid names.
TEST_P(DataExplorationDocumentTest, AnExportWritesTheProjectRowAndOneWarning) {
  const int id = project("Sales 'Q1'", "<&> \"comment\"", folder(0, "Explore"));
  auto* sink = new RepositoryActionEventStringImpl();
  const std::string document = exportProject(*manager_, id, "p-uuid", sink);
  EXPECT_EQ(1, linesWith(*sink, "Warn: ")) << sink->getText().str();
  sink->release();

  RepositoryMetadataSerializationContext* context = createRepositoryMetadataSerializationContext();
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(document, error);
  ASSERT_NE(nullptr, root) << error.str();
  EXPECT_EQ("DataExploration", root->getTypeName().str());
  EXPECT_EQ("p-uuid", root->getName().str());
  const Strings stored = rows(
      "SELECT PRJ_ID, PRJ_NM, PRJ_COMM, PCUSER, FLDR_ID FROM " + table("MPRJ") + " WHERE PRJ_ID=?",
      {id});
  ASSERT_EQ(1u, stored.size());
  std::string exported;
  for (const char* column : {"PRJ_ID", "PRJ_NM", "PRJ_COMM", "PCUSER", "FLDR_ID"}) {
    ZrbString value;
    EXPECT_TRUE(root->getProperty(column, value)) << column;
    exported += (exported.empty() ? "" : "|") + value.str();
  }
  EXPECT_EQ(stored[0], exported);
  context->release();
}

// An id without a project row exports nothing and fails with the not-found text.
TEST_P(DataExplorationDocumentTest, AnExportOfAMissingProjectFails) {
  auto* sink = new RepositoryActionEventStringImpl();
  ZrbString target("untouched");
  ZrbString error;
  EXPECT_FALSE(manager_->exportObject(999, "DataExploration", "u", target, error, sink));
  EXPECT_EQ("A data exploration was not found to export.", error.str());
  EXPECT_EQ("untouched", target.str());
  EXPECT_EQ(1, linesWith(*sink, "Error: A data exploration was not found to export."));
  sink->release();
}

TEST_P(DataExplorationDocumentTest, AnImportAsANewObjectIsRefusedAndWritesNothing) {
  const int id = project("source", "c", 0);
  const std::string document = exportProject(*manager_, id, "p-1");
  const CatalogueSnapshot before = CatalogueSnapshot::take(*fresh_);
  recorder_.clear();
  ZrbString error;
  EXPECT_FALSE(manager_->importObject(document, 0, error));
  EXPECT_EQ("NOT IMPLEMENTED.", error.str());
  const CatalogueSnapshot after = CatalogueSnapshot::take(*fresh_);
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// An update keeps the project's name (the repository's, passed as the name argument) and takes
// the document's comment; the decision and one warning go to the sink.
TEST_P(DataExplorationDocumentTest, AnUpdateKeepsTheNameAndTakesTheComment) {
  const int source = project("from", "'; DROP TABLE x;--", 0);
  const std::string document = exportProject(*manager_, source, "p-from");
  const int target = project("to", "old", 0);
  auto* sink = new RepositoryActionEventStringImpl();
  ZrbString error;
  EXPECT_TRUE(
      manager_->updateObjectFromImport(target, "DataExploration", "", document, 0, error, sink))
      << error.str();
  EXPECT_EQ("to|'; DROP TABLE x;--", projectRow(target));
  EXPECT_EQ(
      1, linesWith(*sink, "Changing 'DataExploration' name from original \"from\" to new \"to\""))
      << sink->getText().str();
  EXPECT_EQ(1, linesWith(*sink, "Warn: ")) << sink->getText().str();
  sink->release();
}

// The document this library wrote when data explorations first travelled still updates a project.
TEST_P(DataExplorationDocumentTest, AKeptDocumentStillUpdatesAProject) {
  std::ifstream file(kKeptDocument, std::ios::binary);
  ASSERT_TRUE(file.good()) << kKeptDocument;
  const std::string document((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  const int target = project("kept", "before", 0);
  ZrbString error;
  EXPECT_TRUE(
      manager_->updateObjectFromImport(target, "DataExploration", "", document, 0, error, nullptr))
      << error.str();
  EXPECT_EQ("kept|Sales of 'Q1' <&> \"north\"", projectRow(target));
}

INSTANTIATE_TEST_SUITE_P(Engines, DataExplorationDocumentTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

// A project's document from a file repository updates a project on PostgreSQL, whose export then
// updates a project in a fresh file: names stay, comments travel.
TEST(RoundTripDataExplorationTest, AProjectTravelsFileToServerToFile) {
  std::string skipReason;
  std::unique_ptr<RoundTrip> trip = RoundTrip::create(&skipReason);
  if (trip == nullptr) GTEST_SKIP() << skipReason;
  const auto makeProject = [](FreshRepository& repository, const std::string& name,
                              const std::string& comment) {
    ZrReleasePtr<ExplorerRepositoryDataAccess> store(
        repository.repository()->getExplorerDataAccess());
    int id = -1;
    EXPECT_TRUE(store->insertProject(name, comment, "tester", "", 0, &id));
    return id;
  };
  const int sourceId = makeProject(trip->source(), "origin", "50% \"north\" <&>");
  makeProject(trip->server(), "server copy", "old");
  makeProject(trip->target(), "file copy", "old");
  const auto idOf = [](FreshRepository& repository) {
    return std::stoi(repository.rows("SELECT MIN(PRJ_ID) FROM " + repository.table("MPRJ"))[0]);
  };
  const bool travelled = trip->run(
      [&](FreshRepository& from, std::string& document) {
        ZrReleasePtr<RepositoryImportExportManager> manager(
            from.repository()->getImportExportManager());
        document = exportProject(*manager, idOf(from), "p-" + std::to_string(idOf(from)));
        return !document.empty();
      },
      [&](FreshRepository& into, const std::string& document) {
        ZrReleasePtr<RepositoryImportExportManager> manager(
            into.repository()->getImportExportManager());
        ZrbString error;
        const bool updated = manager->updateObjectFromImport(idOf(into), "DataExploration", "",
                                                             document, 0, error, nullptr);
        EXPECT_TRUE(updated) << error.str();
        return updated;
      });
  ASSERT_TRUE(travelled);
  EXPECT_EQ(sourceId, idOf(trip->source()));
  const auto projects = [](FreshRepository& repository) {
    return normalisedRows(repository, "MPRJ",
                          {"PRJ_ID", "PRJ_NM", "PRJ_DATE", "PMDATE", "PADATE", "PRJ_UUID"});
  };
  EXPECT_EQ(projects(trip->source()), projects(trip->server()));
  EXPECT_EQ(projects(trip->source()), projects(trip->target()));
  EXPECT_EQ("server copy",
            trip->server().rows("SELECT PRJ_NM FROM " + trip->server().table("MPRJ"))[0]);
  EXPECT_EQ("file copy",
            trip->target().rows("SELECT PRJ_NM FROM " + trip->target().table("MPRJ"))[0]);
}

}  // namespace
