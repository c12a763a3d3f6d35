// The import/export manager on a created repository: the choice of type manager, deletes by path
// for every type, hostile documents refused with nothing changed, imports as one transaction
// whose events wait for its commit, the naming rule of updates, the action-log sink and the
// handler base.

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/reposres/zr_repos_uri.h"
#include "services/metadata_handler.h"
#include "services/object_managers.h"
#include "tests/services/import_export_fixture.h"
#include "tests/support/log_capture.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_monitor_store.h"

namespace {

using Strings = std::vector<std::string>;

// The last line of a sink's text.
std::string lastLine(const RepositoryActionEventStringImpl& sink) {
  const std::string text = sink.getText().str();
  const size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

// A type manager for the frame's tests: its import writes two rules through the common store
// (named after the root, or the new name), reads RU_ID, walks the list "Fields" of "Field"
// children, then succeeds, fails or throws. It also lends the naming rule to the tests.
class ProbeManager final : public RepositoryObjectManagerImpl {
 public:
  enum class Ending { kSucceed, kFail, kThrow };

  ProbeManager(RepositoryImportExportManagerImpl* owner, Ending ending,
               const RecordingEventManager* recorder)
      : RepositoryObjectManagerImpl(owner), ending_(ending), recorder_(recorder) {}

  using RepositoryObjectManagerImpl::chooseName;
  using RepositoryObjectManagerImpl::chooseUuid;

  bool deleteObject(int, const ZrbString&, ZrbString&) override { return false; }
  bool exportObject(int, const ZrbString&, ZrbString&, ZrbString&) override { return false; }
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override {
    const std::string name = newName.isEmpty() ? root->getName().str() : newName.str();
    CommonRDAImpl* store = owner_->commonStore();
    for (const char* suffix : {"", "-2"}) {
      if (store->insertRule(name + suffix, "T", "1=1", "", "", "probe", "", folderId, "", "") <=
          0) {
        error = "the probe could not insert its rule";
        return false;
      }
    }
    int ruleId = -1;
    RepositoryMetadataImporter reader(owner_, root);
    RepositoryMetadataImporter::readProperties(root, {{"RU_ID", &ruleId}});
    if (!reader.forEachChild(root, "Fields", "Field", error,
                             [](RepositoryMetadataObject*) { return true; })) {
      return false;
    }
    if (recorder_ != nullptr) eventsBeforeCommit = recorder_->events().size();
    if (ending_ == Ending::kThrow) throw std::runtime_error("probe");
    if (ending_ == Ending::kFail) error = "the probe fails";
    return ending_ == Ending::kSucceed;
  }
  bool updateObject(RepositoryMetadataObject* root, int, const ZrbString&, int folderId,
                    const ZrbString& name, ZrbString& error) override {
    return importObject(root, folderId, name, error);
  }

  size_t eventsBeforeCommit = 0;

 private:
  Ending ending_;
  const RecordingEventManager* recorder_;
};

class ImportExportManagerTest : public ImportExportTest {
 protected:
  // Puts a probe in charge of "Rule"; the manager owns it.
  ProbeManager* probe(ProbeManager::Ending ending) {
    auto* made = new ProbeManager(&managerImpl(), ending, &recorder_);
    managerImpl().setTypeManager("Rule", made);
    return made;
  }
  void seedRule(int id, const std::string& uuid, const std::string& name, int folderId) {
    fresh_->exec(
        "INSERT INTO " + table("RULE") + " (RU_ID, RU_UUID, RU_DESC, FLDR_ID) VALUES (?,?,?,?)",
        {id, uuid, name, folderId});
  }
};

// One custom-metric document imported twice: without a uuid the second import finds the first's
// row by its name and answers true (one CUSTM row); with a uuid the first import stores the metric
// under a uuid of the store's, so the second finds nothing by the document's and fails at the
// name. A rule document imported at a path whose uuid is a stored rule's reuses that rule: true,
// and nothing at the path.
TEST_P(ImportExportManagerTest, ImportsOfAStoredUuidReuseTheStoredRow) {
  const int folderId = folder(0, "Rules");
  const struct {
    std::string uuid;
    bool secondImported;
  } cases[] = {{"", true}, {"m-twice", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uuid);
    const std::string name = "Twice " + c.uuid;
    const std::string metric = rootDocument("CustomMetric", c.uuid, {{"CM_DESC", name}});
    ZrbString error;
    EXPECT_TRUE(manager_->importObject(metric, folderId, error)) << error.str();
    EXPECT_EQ(c.secondImported, manager_->importObject(metric, folderId, error)) << error.str();
    if (!c.secondImported) {
      EXPECT_TRUE(error.startsWith("MA1356:")) << error.str();
    }
    EXPECT_EQ(Strings{name},
              rows("SELECT CM_DESC FROM " + table("CUSTM") + " WHERE CM_DESC=?", {name}));
  }

  seedRule(51, "r-51", "stored", folderId);
  ZrbString error;
  EXPECT_TRUE(
      manager_->importObjectAtPath("Rules/elsewhere", rootDocument("Rule", "r-51", {}), error))
      << error.str();
  EXPECT_EQ(Strings{"stored"},
            rows("SELECT RU_DESC FROM " + table("RULE") + " WHERE FLDR_ID=?", {folderId}));
}

TEST_P(ImportExportManagerTest, AnExportWithoutATypeFailsWithTwoSentences) {
  RepositoryActionEventStringImpl* sink = new RepositoryActionEventStringImpl();
  ZrbString target("untouched");
  ZrbString error;
  EXPECT_FALSE(manager_->exportObject(1, "", "u-1", target, error, sink));
  const std::string text =
      "Type not specified to export object.  You must specify a type for export.";
  EXPECT_EQ(text, error.str());
  EXPECT_NE(std::string::npos, sink->getText().find("Error: " + text)) << sink->getText().str();
  EXPECT_EQ("untouched", target.str());
  sink->release();
}

// Custom metrics and collections are filed in no folder: their export names them by the
// placeholder path, in the document and in the action log, and reports no failure for the path.
TEST_P(ImportExportManagerTest, UnfiledObjectsAreNamedByThePlaceholderWithoutAFailure) {
  const ZrReleasePtr<CommonRepositoryDataAccess> common(repository().getCommonDataAccess());
  ASSERT_NE(nullptr, common);
  const int metric = common->insertCustomMetric("metric 1", "", "x", "");
  const int collection = common->insertGlobalCategory("people", "who buys");
  ASSERT_GT(metric, 0);
  ASSERT_GT(collection, 0);
  const struct {
    const char* type;
    int id;
    const char* uuid;
  } cases[] = {{"CustomMetric", metric, "m-uuid"}, {"Collection", collection, "c-uuid"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string placeholder =
        std::string("[UNKNOWN ") + c.type + " Id=" + std::to_string(c.id) + " UUID=" + c.uuid + "]";
    const LogCapture log;
    auto* sink = new RepositoryActionEventStringImpl();
    ZrbString document;
    ZrbString error;
    EXPECT_TRUE(manager_->exportObject(c.id, c.type, c.uuid, document, error, sink)) << error.str();
    const std::string actions = sink->getText().str();
    sink->release();
    EXPECT_NE(std::string::npos, actions.find("(" + placeholder +
                                              ") Info: Starting serialization of Database object."))
        << actions;
    EXPECT_NE(std::string::npos, document.str().find("objectpath=\"" + placeholder + "\""))
        << document.str();
    EXPECT_FALSE(log.hasPrefix("RL1591:"));
    EXPECT_FALSE(log.contains("Unable to find type"));
  }
}

// A type no manager handles is refused by every operation, which changes nothing.
TEST_P(ImportExportManagerTest, AnUnknownTypeIsRefusedByEveryOperation) {
  const int folderId = folder(0, "Boards");
  fresh_->exec(
      "INSERT INTO " + table("RPTGRP") + " (GRP_ID, UUID, GRP_NAME, FLDR_ID) VALUES (?,?,?,?)",
      {31, "g-31", "board", folderId});
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  const std::string widget = rootDocument("Widget", "w-1", {});
  const struct {
    const char* name;
    std::function<bool(ZrbString& error)> call;
    const char* error;  // the whole error, or its start
  } cases[] = {
      {"export",
       [&](ZrbString& error) {
         ZrbString target;
         return manager_->exportObject(1, "Widget", "w-1", target, error, nullptr);
       },
       "The object type \"Widget\" is not a known type to export."},
      {"import", [&](ZrbString& error) { return manager_->importObject(widget, 0, error); },
       "The object type \"Widget\" is not a known type to import."},
      {"import at a path",
       [&](ZrbString& error) { return manager_->importObjectAtPath("Boards/w", widget, error); },
       "The object type \"Widget\" is not a known type to import."},
      // The folder manager finds the dashboard, but no type manager deletes one.
      {"delete a dashboard",
       [&](ZrbString& error) {
         return manager_->deleteObjectByPath("Boards/board", "Dashboard", error);
       },
       "The object type \"Dashboard\" is not a known type to delete."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZrbString error;
    EXPECT_FALSE(c.call(error));
    EXPECT_EQ(c.error, error.str());
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// Each type with a store deletes its object by path (or, without a path, through its type
// manager) with the events its store and its manager announce.
TEST_P(ImportExportManagerTest, TheDeleteFamilyRemovesEachTypesRowsWithItsEvents) {
  const int folderId = folder(0, "Objects");
  const int projectId = project("explore", "c", folderId);
  const struct {
    const char* type;
    const char* path;  // null: through the type manager, with id and uuid
    int id;
    const char* uuid;
    const char* table;
    const char* idColumn;
    const char* seedColumns;  // id, uuid, name, folder; null: seeded above
    Strings managerEvents;    // the deleted events the type manager adds to its store's
  } cases[] = {
      {"DataExploration", "Objects/explore", projectId, "", "MPRJ", "PRJ_ID", nullptr, {}},
      {"Rule",
       "Objects/rule",
       41,
       "r-41",
       "RULE",
       "RU_ID",
       "RU_ID, RU_UUID, RU_DESC, FLDR_ID",
       {"change:1:Rule:41:r-41"}},
      {"Task",
       "Objects/task",
       42,
       "t-42",
       "MJOB",
       "JB_ID",
       "JB_ID, JB_CODE, JB_DESC, FLDR_ID",
       {"change:1:Task:42:t-42"}},
      {"Source",
       "Objects/source",
       43,
       "s-43",
       "EXSRC",
       "ES_ID",
       "ES_ID, ES_UUID, ES_NAME, FLDR_ID",
       {}},
      {"Dimension",
       "Objects/dimension",
       44,
       "d-44",
       "DIMENS",
       "DIM_ID",
       "DIM_ID, UUID, DIM_NAME, FLDR_ID",
       {}},
      {"Threshold",
       "Objects/threshold",
       45,
       "h-45",
       "THRHLD",
       "THR_ID",
       "THR_ID, UUID, THR_NAME, FLDR_ID",
       {}},
      // A collection has neither a uuid column nor a path.
      {"Collection",
       nullptr,
       46,
       "c-46",
       "GCATS",
       "GC_ID",
       "GC_ID, GCNAME",
       {"change:1:Collection:46:c-46"}},
  };
  for (const auto& c : cases) {
    if (c.seedColumns == nullptr) continue;
    const std::string name = c.path != nullptr ? std::string(c.path).substr(8) : "collection";
    if (c.path != nullptr) {
      fresh_->exec("INSERT INTO " + table(c.table) + " (" + c.seedColumns + ") VALUES (?,?,?,?)",
                   {c.id, c.uuid, name, folderId});
    } else {
      fresh_->exec("INSERT INTO " + table(c.table) + " (" + c.seedColumns + ") VALUES (?,?)",
                   {c.id, name});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    recorder_.clear();
    ZrbString error;
    if (c.path != nullptr) {
      EXPECT_TRUE(manager_->deleteObjectByPath(c.path, c.type, error)) << error.str();
    } else {
      auto* manager = new CollectionManagerImpl(&managerImpl());
      EXPECT_TRUE(manager->deleteObject(c.id, c.uuid, error)) << error.str();
      manager->release();
    }
    EXPECT_EQ(Strings{}, rows("SELECT " + std::string(c.idColumn) + " FROM " + table(c.table) +
                                  " WHERE " + c.idColumn + "=?",
                              {c.id}));
    const std::string mine =
        "change:1:" + std::string(c.type) + ":" + std::to_string(c.id) + ":" + c.uuid;
    Strings managerEvents;
    for (const std::string& event : events()) {
      if (event == mine) managerEvents.push_back(event);
    }
    EXPECT_EQ(c.managerEvents, managerEvents);
  }
}

// A delete by path announces the deletion once of each kind: the store once by the object's URI
// at its commit, the type manager once by id and uuid. Nothing is announced twice, whichever
// store kind the type keeps its rows in.
TEST_P(ImportExportManagerTest, ADeleteByPathAnnouncesItsChangeOncePerKind) {
  const int folderId = folder(0, "Objects");
  const struct {
    const char* type;
    int id;
    const char* uuid;
    const char* table;
    const char* seedColumns;  // id, uuid, name, folder
  } cases[] = {
      {"Rule", 51, "r-51", "RULE", "RU_ID, RU_UUID, RU_DESC, FLDR_ID"},
      {"Task", 52, "t-52", "MJOB", "JB_ID, JB_CODE, JB_DESC, FLDR_ID"},
      {"ProfileJob", 53, "p-53", "JSETUP", "SU_ID, SU_UUID, SU_NAME, FLDR_ID"},
  };
  for (const auto& c : cases) {
    fresh_->exec("INSERT INTO " + table(c.table) + " (" + c.seedColumns + ") VALUES (?,?,?,?)",
                 {c.id, c.uuid, std::string("gone-") + c.type, folderId});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    recorder_.clear();
    ZrbString error;
    ASSERT_TRUE(manager_->deleteObjectByPath(std::string("Objects/gone-") + c.type, c.type, error))
        << error.str();
    int byUri = 0;
    int byId = 0;
    for (const RecordingEventManager::Event& event : recorder_.events()) {
      EXPECT_EQ(kChangeDeleted, event.changeType);
      if (event.kind == RecordingEventManager::Kind::kChangeByUri) {
        ++byUri;
        EXPECT_NE(std::string::npos, event.uri.find(std::string("gone-") + c.type)) << event.uri;
      } else {
        ++byId;
        EXPECT_EQ(RecordingEventManager::Kind::kChange, event.kind);
        EXPECT_EQ(c.type, event.typeName);
        EXPECT_EQ(c.id, event.objectId);
        EXPECT_EQ(c.uuid, event.key);
      }
    }
    EXPECT_EQ(1, byUri) << ::testing::PrintToString(events());
    EXPECT_EQ(1, byId) << ::testing::PrintToString(events());
  }
}

// A delete by a path whose folders are written in other letters and with extra slashes announces
// the object's path as stored, the folder names as they were written when the folders were made.
TEST_P(ImportExportManagerTest, ADeleteByPathAnnouncesThePathAsStored) {
  const int deep = folder(folder(0, "Objects"), "Deep");
  const struct {
    const char* type;
    int id;
    const char* table;
    const char* seedColumns;  // id, uuid, name, folder
  } cases[] = {
      {"Rule", 61, "RULE", "RU_ID, RU_UUID, RU_DESC, FLDR_ID"},
      {"Task", 62, "MJOB", "JB_ID, JB_CODE, JB_DESC, FLDR_ID"},
      {"ProfileJob", 63, "JSETUP", "SU_ID, SU_UUID, SU_NAME, FLDR_ID"},
  };
  for (const auto& c : cases) {
    fresh_->exec("INSERT INTO " + table(c.table) + " (" + c.seedColumns + ") VALUES (?,?,?,?)",
                 {c.id, "u-" + std::to_string(c.id), std::string("Gone-") + c.type, deep});
  }
  project("Gone-DataExploration", "c", deep);
  for (const char* type : {"Rule", "Task", "ProfileJob", "DataExploration"}) {
    SCOPED_TRACE(type);
    recorder_.clear();
    const std::string typed = std::string("/objects//DEEP/Gone-") + type;
    ZrbString error;
    ASSERT_TRUE(manager_->deleteObjectByPath(typed, type, error)) << error.str();
    ZrReposURI* uri = getReposURIFromComponents("", std::string("Objects/Deep/Gone-") + type, type);
    ASSERT_NE(uri, nullptr);
    const std::string expected =
        "uri:" + std::to_string(kChangeDeleted) + ":" + uri->toString().str();
    uri->release();
    const Strings announced = events();
    EXPECT_EQ(1, std::count(announced.begin(), announced.end(), expected))
        << ::testing::PrintToString(announced);
  }
}

// A store that refuses gives its text; the custom metric's store refuses every delete.
TEST_P(ImportExportManagerTest, AFailingDeleteGivesTheStoresText) {
  const int folderId = folder(0, "Objects");
  project("explore", "c", folderId);
  fresh_->exec("INSERT INTO " + table("CUSTM") + " (CM_ID, CM_DESC) VALUES (?,?)", {47, "metric"});
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  {
    ZrbString error;
    MovedTable away(*this, "MPRJDB");
    EXPECT_FALSE(manager_->deleteObjectByPath("Objects/explore", "DataExploration", error));
    EXPECT_FALSE(error.isEmpty());
  }
  {
    auto* metrics = new CustomMetricManagerImpl(&managerImpl());
    ZrbString error;
    EXPECT_FALSE(metrics->deleteObject(47, "m-47", error));
    EXPECT_FALSE(error.isEmpty());
    metrics->release();
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// Objects without paths, or paths that name nothing, fail at the path.
TEST_P(ImportExportManagerTest, APathThatNamesNoObjectFailsTheExportAndTheDelete) {
  for (const char* type : {"CustomMetric", "Collection", "Rule"}) {
    SCOPED_TRACE(type);
    ZrbString error;
    ZrbString target("untouched");
    EXPECT_FALSE(manager_->deleteObjectByPath("Nowhere/x", type, error));
    EXPECT_FALSE(error.isEmpty());
    error = "";
    EXPECT_FALSE(manager_->exportObjectByPath("Nowhere/x", type, target, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ("untouched", target.str());
  }
}

// Documents that are damaged, hostile or aimed at the wrong place are refused by each import
// operation with a text, and change nothing.
TEST_P(ImportExportManagerTest, RefusedDocumentsChangeNothing) {
  probe(ProbeManager::Ending::kSucceed);
  const int folderId = folder(0, "Rules");
  seedRule(51, "r-51", "taken", folderId);
  const int projectId = project("explore", "c", folderId);
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  const std::string ruleDoc = rootDocument("Rule", "new-rule", {});
  const std::string foreignChild =
      makeDocument([](RepositoryMetadataSerializationContext& context) {
        RepositoryMetadataObject* root = context.createObject("Rule", "with-child");
        root->addChild("Fields", context.createObject("Task", "t"));
        return root;
      });
  const std::string notXml = "<zorvanexdocument";
  const struct {
    const char* name;
    std::function<bool(ZrbString& error)> call;
    const char* errorStart;
    const char* errorEnd;  // "" when any
  } cases[] = {
      {"import of text that is no document",
       [&](ZrbString& error) { return manager_->importObject(notXml, folderId, error); },
       "RL1720:", ""},
      {"import of an empty document",
       [&](ZrbString& error) { return manager_->importObject("", folderId, error); },
       "RL1720:", ""},
      {"import at a path of an empty document",
       [&](ZrbString& error) { return manager_->importObjectAtPath("Rules/x", "", error); },
       "RL1720:", ""},
      {"update from an empty document",
       [&](ZrbString& error) {
         return manager_->updateObjectFromImport(projectId, "DataExploration", "", "", 0, error,
                                                 nullptr);
       },
       "RL1720:", ""},
      {"import at a path of text that is no document",
       [&](ZrbString& error) { return manager_->importObjectAtPath("Rules/x", notXml, error); },
       "RL1720:", ""},
      {"update from text that is no document",
       [&](ZrbString& error) {
         return manager_->updateObjectFromImport(projectId, "DataExploration", "", notXml, 0, error,
                                                 nullptr);
       },
       "RL1720:", ""},
      {"update with another root type",
       [&](ZrbString& error) {
         return manager_->updateObjectFromImport(projectId, "DataExploration", "", ruleDoc, 0,
                                                 error, nullptr);
       },
       "The object type \"DataExploration\" appears to differ from imported object type \"Rule\".",
       ""},
      {"a child of another type",
       [&](ZrbString& error) { return manager_->importObject(foreignChild, folderId, error); },
       "RL1850:", ""},
      {"an object at the path",
       [&](ZrbString& error) {
         return manager_->importObjectAtPath("Rules/taken", ruleDoc, error);
       },
       "An object already exists at the path: Rules/taken", ""},
      {"a path naming no folder",
       [&](ZrbString& error) { return manager_->importObjectAtPath("Nope/x", ruleDoc, error); },
       "Unable to determine folder id from path: Nope", ""},
      {"an update of an id without a row",
       [&](ZrbString& error) {
         return manager_->updateObjectFromImport(999, "DataExploration", "u",
                                                 rootDocument("DataExploration", "u", {}), 0, error,
                                                 nullptr);
       },
       "The DataExploration object with id=999 and uuid=u does not exist and cannot be updated.",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZrbString error;
    EXPECT_FALSE(c.call(error));
    EXPECT_TRUE(error.startsWith(c.errorStart)) << error.str();
    if (std::string(c.errorStart) == "RL1720:") {
      // The document layer's own line closes the error.
      const size_t log = error.find("\nImport Log:\n");
      ASSERT_NE(std::string::npos, log) << error.str();
      EXPECT_NE(std::string::npos, error.find("Error: RL1720:", log)) << error.str();
    }
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// An import is one transaction: a type manager that writes and then fails or throws leaves
// nothing and announces nothing; a number the document does not hold refuses the import.
TEST_P(ImportExportManagerTest, AFailedImportLeavesNothingAndAnnouncesNothing) {
  const int folderId = folder(0, "Rules");
  const CatalogueSnapshot before = snapshot();
  const struct {
    const char* name;
    ProbeManager::Ending ending;
    std::vector<std::pair<std::string, std::string>> props;
    const char* errorStart;
  } cases[] = {
      {"fails", ProbeManager::Ending::kFail, {}, "the probe fails"},
      {"throws",
       ProbeManager::Ending::kThrow,
       {},
       "The object could not be imported due to an unknown error."},
      {"unreadable id", ProbeManager::Ending::kSucceed, {{"RU_ID", "abc"}}, "RL1851:"},
      {"id out of range", ProbeManager::Ending::kSucceed, {{"RU_ID", "1e999"}}, "RL1851:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    probe(c.ending);
    recorder_.clear();
    ZrbString error;
    EXPECT_FALSE(manager_->importObject(rootDocument("Rule", "atomic", c.props), folderId, error));
    EXPECT_TRUE(error.startsWith(c.errorStart)) << error.str();
    if (c.ending == ProbeManager::Ending::kThrow) {
      EXPECT_NE(std::string::npos, error.find("\nImport Log:\n")) << error.str();
    }
    const CatalogueSnapshot after = snapshot();
    EXPECT_EQ(before, after) << before.differences(after);
    EXPECT_EQ(Strings{}, events());
  }
}

// A committed import announces its writes after the commit. Names with quotes and SQL in them
// are bound: the rule takes the path's name exactly and nothing else changes.
TEST_P(ImportExportManagerTest, AnImportAnnouncesItsWritesAfterItsCommit) {
  const std::string hostile = "O'Brien \"x\" '; DROP TABLE x;--";
  const int folderId = folder(0, hostile);
  ProbeManager* made = probe(ProbeManager::Ending::kSucceed);
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  ZrbString error;
  ASSERT_TRUE(manager_->importObjectAtPath(
      hostile + "/" + hostile, rootDocument("Rule", "ignored", {{"RU_ID", " 12 "}}), error))
      << error.str();
  EXPECT_EQ(0u, made->eventsBeforeCommit);
  EXPECT_EQ((Strings{hostile, hostile + "-2"}),
            rows("SELECT RU_DESC FROM " + table("RULE") + " WHERE FLDR_ID=? ORDER BY RU_DESC",
                 {folderId}));
  EXPECT_EQ(2u, events().size());
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ((Strings{"RULE", "UCURID"}), before.changedTables(after)) << before.differences(after);
}

// A host's transaction holds an import's events: rolled back, the import is undone unannounced.
TEST_P(ImportExportManagerTest, AnImportInAHostTransactionRolledBackAnnouncesNothing) {
  const int folderId = folder(0, "Rules");
  probe(ProbeManager::Ending::kSucceed);
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  ZrReleasePtr<CommonRepositoryDataAccess> host(repository().getCommonDataAccess());
  ASSERT_TRUE(host->beginTransaction(false, nullptr));
  ZrbString error;
  EXPECT_TRUE(manager_->importObject(rootDocument("Rule", "held", {}), folderId, error))
      << error.str();
  EXPECT_EQ(Strings{}, events());
  EXPECT_TRUE(host->endTransaction(false));
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// Two connections (a repository object each) importing at one path at the same moment: the path
// check runs in the import's transaction, writers of one path taking turns, so one import stores
// the rule and the other finds it there and is refused; one rule per path.
TEST_P(ImportExportManagerTest, ImportsAtOnePathFromTwoConnectionsStoreOneObject) {
  constexpr int kPaths = 100;
  ZrReleasePtr<Repository> other(
      fresh_->engine() == RepositoryEngine::kSqliteFile
          ? fresh_->admin().openFileRepository(ZrbString(fresh_->file()), false)
          : fresh_->admin().openRepository(ZrbString(fresh_->connection()),
                                           ZrbString(fresh_->owner()), false));
  ASSERT_NE(other, nullptr) << fresh_->admin().getErrorMessage().str();
  ZrReleasePtr<RepositoryImportExportManager> otherManager(other->getImportExportManager());
  ASSERT_NE(otherManager, nullptr);
  std::vector<std::string> documents;
  for (int i = 0; i < kPaths; ++i) {
    documents.push_back(rootDocument("Rule", "RACE" + std::to_string(i), {}));
  }
  std::vector<std::string> firsts(kPaths), seconds(kPaths);
  std::barrier together(2);
  auto importAll = [&](RepositoryImportExportManager& manager, std::vector<std::string>& errors) {
    for (int i = 0; i < kPaths; ++i) {
      together.arrive_and_wait();
      ZrbString error;
      errors[i] = manager.importObjectAtPath("RACE" + std::to_string(i), documents[i], error)
                      ? "stored"
                      : error.str();
    }
  };
  std::thread first(importAll, std::ref(*manager_), std::ref(firsts));
  importAll(*otherManager, seconds);
  first.join();
  for (int i = 0; i < kPaths; ++i) {
    SCOPED_TRACE("path RACE" + std::to_string(i));
    const std::string refused = "An object already exists at the path: RACE" + std::to_string(i);
    const std::string& loser = firsts[i] == "stored" ? seconds[i] : firsts[i];
    EXPECT_TRUE(firsts[i] == "stored" || seconds[i] == "stored")
        << firsts[i] << " / " << seconds[i];
    EXPECT_TRUE(loser.starts_with(refused)) << loser;
  }
  EXPECT_EQ((Strings{std::to_string(kPaths) + "|" + std::to_string(kPaths)}),
            rows("SELECT COUNT(*), COUNT(DISTINCT RU_DESC) FROM " + table("RULE") +
                 " WHERE RU_DESC LIKE 'RACE%'"));
}

TEST(ActionEventStringTest, EachLevelHasItsPrefixAndLinesAreSeparated) {
  auto* sink = new RepositoryActionEventStringImpl();
  for (int level : {0, 1, 2, 3, 4, 7}) sink->logEvent(level, "src", "m" + std::to_string(level));
  EXPECT_EQ(
      "(src) Error: m0\n(src) Warn: m1\n(src) Info: m2\n(src) Debug: m3\n(src) Trace: m4\n"
      "(src) Unknown: m7",
      sink->getText().str());
  sink->release();
}

// The naming rule of updates: the decision and its action-log line.
TEST_P(ImportExportManagerTest, TheNamingRuleChoosesAndSaysWhy) {
  auto* sink = new RepositoryActionEventStringImpl();
  managerImpl().context()->reset();
  managerImpl().context()->setActionEvent(sink);
  ProbeManager probe(&managerImpl(), ProbeManager::Ending::kSucceed, nullptr);
  const struct {
    const char* argument;
    const char* chosen;
    const char* line;
  } names[] = {
      {"", "Doc", "Using original 'Rule' name \"Doc\" on import."},
      {"Doc", "Doc", "Using original 'Rule' name \"Doc\" on import."},
      {"Other", "Other", "Changing 'Rule' name from original \"Doc\" to new \"Other\" on import."},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(c.chosen, probe.chooseName("Rule", "Doc", c.argument).str());
    EXPECT_EQ(std::string("() Info: ") + c.line, lastLine(*sink));
  }
  // The document's uuid U1 is held by object 7, by the object updated (5), or by nobody.
  const auto heldBy = [](int holder) {
    return std::function<int(const ZrbString&)>([holder](const ZrbString&) { return holder; });
  };
  const struct {
    const char* name;
    const char* argument;
    std::function<int(const ZrbString&)> find;
    const char* chosen;
    const char* line;
  } uuids[] = {
      {"empty", "", heldBy(7), "U1", "Using original 'Rule' UUID \"U1\" on import."},
      {"equal", "U1", heldBy(7), "U1", "Using original 'Rule' UUID \"U1\" on import."},
      {"held by another", "U2", heldBy(7), "U2",
       "Changing 'Rule' UUID from original \"U1\" to new \"U2\" on import."},
      {"held by the object", "U2", heldBy(5), "U1",
       "Reset 'Rule' UUID to original \"U1\" from new \"U2\" on import."},
      {"held by nobody", "U2", heldBy(-1), "U1",
       "Reset 'Rule' UUID to original \"U1\" from new \"U2\" on import."},
      {"no search", "U2", nullptr, "U2",
       "Changing 'Rule' UUID from original \"U1\" to new \"U2\" on import."},
  };
  for (const auto& c : uuids) {
    SCOPED_TRACE(c.name);
    ZrbString error("untouched");
    const std::optional<ZrbString> chosen =
        probe.chooseUuid("Rule", "U1", c.argument, 5, c.find, nullptr, error);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(c.chosen, chosen->str());
    EXPECT_EQ("untouched", error.str());
    EXPECT_EQ(std::string("() Info: ") + c.line, lastLine(*sink));
  }
  // A search whose read failed chooses nothing: the failure is told in error and at level 0.
  ZrbString error;
  EXPECT_FALSE(
      probe.chooseUuid("Rule", "U1", "U2", 5, heldBy(kLookupFailed), nullptr, error).has_value());
  EXPECT_NE(std::string::npos, error.str().find("'Rule' UUID \"U1\"")) << error.str();
  EXPECT_NE(std::string::npos, lastLine(*sink).find(error.str())) << lastLine(*sink);
  EXPECT_EQ(std::string::npos, lastLine(*sink).find("Info")) << lastLine(*sink);
  managerImpl().context()->reset();
  sink->release();
}

TEST(MetadataHandlerTest, MakeQualifiedNameJoinsNameAndQualifier) {
  const struct {
    ZrbString name;
    ZrbString qualifier;
    bool made;
    const char* key;
  } cases[] = {
      {"CNT", "I", true, "CNT_I"},
      {"CNT", ZrbString::null(), true, "CNT"},
      {"CNT", "", true, "CNT_"},
      {ZrbString::null(), "I", false, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZrbString key("untouched");
    EXPECT_EQ(c.made, RepositoryMetadataImporter::makeQualifiedName(c.name, c.qualifier, key));
    EXPECT_EQ(c.key, key.str());
  }
}

// A read that fails, its table moved away by another program after a first run of the same read
// (at its query, or at a step of a statement this connection keeps), fails the operation with
// the engine's reason and writes nothing, instead of passing for a free path or for an object
// that is not there.
TEST_P(ImportExportManagerTest, AReadThatFailsPartWayFailsTheOperation) {
  probe(ProbeManager::Ending::kSucceed);
  const int folderId = folder(0, "Rules");
  seedRule(51, "r-51", "seeded", folderId);
  project("explore", "c", folderId);
  const std::string ruleDoc = rootDocument("Rule", "new-rule", {});
  const ZrReleasePtr<CommonRepositoryDataAccess> common(repository().getCommonDataAccess());
  const struct {
    const char* name;
    const char* table;           // the table moved away
    std::function<void()> warm;  // a first run of the same read, which keeps its statement
    std::function<bool(ZrbString& error)> call;
    const char* errorStart;
  } cases[] = {
      {"import at a path whose folder listing fails", "MPRJ",
       [&] { folders_->objectExistsAtPath("Rules/x", "Rule"); },
       [&](ZrbString& error) { return manager_->importObjectAtPath("Rules/x", ruleDoc, error); },
       "RL1855:"},
      {"update whose row read fails", "RULE",
       [&] {
         ZrbString path;
         folders_->getObjectPath(51, "Rule", path);
       },
       [&](ZrbString& error) {
         return manager_->updateObjectFromImport(51, "Rule", "r-51", ruleDoc, folderId, error,
                                                 nullptr);
       },
       "The Rule object with id=51 could not be read: "},
      {"collection import whose lookup fails", "GCATS",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(common->findGlobalCategory(-1, "Coll", "c-1")); },
       [&](ZrbString& error) {
         return manager_->importObject(rootDocument("Collection", "c-1", {{"GCNAME", "Coll"}}),
                                       folderId, error);
       },
       "Error looking up collection \"Coll\" for import: "},
      {"custom metric import whose lookup fails", "CUSTM",
       [&] { ZrReleasePtr<ReposDataAccessCursor>(common->findCustomMetric(-1, "Metric", "m-1")); },
       [&](ZrbString& error) {
         return manager_->importObject(rootDocument("CustomMetric", "m-1", {{"CM_DESC", "Metric"}}),
                                       folderId, error);
       },
       "Error looking up custom metric \"Metric\" for import: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailedReadFails(c.table, "", c.warm, c.call, c.errorStart);
  }
}

// An importer learns its target from the records left on its source. Every handler works on its
// manager's common store, which outlives the handlers; a lent store is left to its lender (ASan
// tells a double or missing free).
TEST_P(ImportExportManagerTest, AnImporterTakesItsTargetAndBorrowsTheManagersStore) {
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  context->reset();
  RepositoryMetadataObject* recorded = context->createObject("Rule", "r");
  RepositoryMetadataObject* plain = context->createObject("Rule", "p");
  context->setTargetId(recorded, "TARGETID", 42);
  context->setTargetString(recorded, "TARGETUUID", "u-42");
  {
    RepositoryMetadataImporter importer(&managerImpl(), recorded);
    EXPECT_EQ(42, importer.targetId());
    EXPECT_EQ("u-42", importer.targetUuid().str());
    EXPECT_NE(nullptr, importer.commonStore());
    EXPECT_EQ(managerImpl().commonStore(), importer.commonStore());
  }
  auto* plainImporter = new RepositoryMetadataImporter(&managerImpl(), plain);
  EXPECT_EQ(0, plainImporter->targetId());
  EXPECT_EQ("", plainImporter->targetUuid().str());
  EXPECT_EQ(managerImpl().commonStore(), plainImporter->commonStore());
  RepositoryMetadataImporter::release(plainImporter);
  RepositoryMetadataImporter::release(nullptr);
  const ZrReleasePtr<ReposDataAccessCursor> rules(managerImpl().commonStore()->getRules());
  EXPECT_NE(nullptr, rules);

  ExplorerRDAImpl* lent = impl().newExplorerStore();
  RepositoryMetadataImporter* exploration =
      new DataExplorationImporter(&managerImpl(), lent, recorded);
  EXPECT_EQ(0, exploration->targetId());  // it reads no records
  RepositoryMetadataImporter::release(exploration);
  ReposDataAccessCursor* stillUsable = lent->getProject(1);
  EXPECT_NE(nullptr, stillUsable);
  if (stillUsable != nullptr) stillUsable->release();
  lent->release();
  context->reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportExportManagerTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
