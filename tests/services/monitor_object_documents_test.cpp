// Sources, dimensions and thresholds as documents: the export of a row, the reuse of stored rows
// on import (and what it leaves on the document object), the bands of a threshold, the naming
// rule of updates, refused documents that change nothing, and the journey of each object from a
// SQLite file to PostgreSQL and into a fresh file.

#include "services/monitor_object_documents.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/np_osinf.h"
#include "tests/services/import_export_fixture.h"
#include "tests/support/round_trip.h"
#include "tests/support/store_fault_injection.h"
#include "zorvanex/zr_monitor_store.h"

namespace {

using Strings = std::vector<std::string>;
using Properties = std::vector<std::pair<std::string, std::string>>;

// Where each type keeps its rows.
struct TypeTable {
  const char* type;
  const char* table;
  const char* idColumn;
  const char* nameColumn;
  const char* uuidColumn;
};
constexpr TypeTable kSourceTable{"Source", "EXSRC", "ES_ID", "ES_NAME", "ES_UUID"};
constexpr TypeTable kDimensionTable{"Dimension", "DIMENS", "DIM_ID", "DIM_NAME", "UUID"};
constexpr TypeTable kThresholdTable{"Threshold", "THRHLD", "THR_ID", "THR_NAME", "UUID"};

// The band columns of a threshold, as the store reads them back.
std::string bandColumns() {
  std::string columns;
  for (int band = 0; band < 7; ++band) {
    const std::string i = std::to_string(band);
    columns +=
        (band == 0 ? "" : ", ") + ("NAME_" + i) + ", START_" + i + ", END_" + i + ", COLOR_" + i;
  }
  return columns;
}

// Seeds, exports, imports and updates monitor objects through one repository's manager.
class MonitorObjects {
 public:
  explicit MonitorObjects(Repository& repository) : store_(repository.getMonitorDataAccess()) {}

  int source(const std::string& name, const std::string& uuid, int folder = 0) {
    int id = -1;
    EXPECT_TRUE(store_->insertSource(name, uuid, "seeder", folder, &id)) << name;
    return id;
  }
  int dimension(const std::string& name, const std::string& uuid, const std::string& desc = "d") {
    int id = -1;
    EXPECT_TRUE(store_->insertDimension(name, desc, "seeder", uuid, 0, &id)) << name;
    return id;
  }
  int threshold(const std::string& name, const std::string& uuid, int bands) {
    const ZrbString names[7] = {"low", "mid", "high", "b3", "b4", "b5", "b6"};
    const double starts[7] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, -2.5};
    const double ends[7] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.125, 1e10};
    const int colours[7] = {255, 65280, 16711680, 1, 2, 3, 4};
    int id = -1;
    EXPECT_TRUE(store_->insertThreshold(name, "desc of " + name, "seeder", uuid, 0, bands, names,
                                        starts, ends, colours, &id))
        << name;
    return id;
  }
  MonitorRepositoryDataAccess& store() { return *store_; }

 private:
  ZrReleasePtr<MonitorRepositoryDataAccess> store_;
};

std::string exportObject(Repository& repository, const std::string& type, int id,
                         const std::string& uuid, ZrbString* failure = nullptr) {
  ZrReleasePtr<RepositoryImportExportManager> manager(repository.getImportExportManager());
  ZrbString target;
  ZrbString error;
  const bool exported = manager->exportObject(id, type, uuid, target, error, nullptr);
  if (failure != nullptr) {
    *failure = error;
    return exported ? target.str() : std::string();
  }
  EXPECT_TRUE(exported) << error.str();
  return target.str();
}

// The property values of the document's root, in the order given, joined by '|'.
std::string rootValues(const std::string& document, const Strings& properties) {
  RepositoryMetadataSerializationContext* context = createRepositoryMetadataSerializationContext();
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(document, error);
  std::string joined = root == nullptr ? "no root: " + error.str() : root->getName().str();
  for (const std::string& property : properties) {
    ZrbString value("(absent)");
    if (root != nullptr) root->getProperty(property, value);
    joined += "|" + value.str();
  }
  context->release();
  return joined;
}

class MonitorObjectDocumentTest : public ImportExportTest {
 protected:
  void SetUp() override {
    ImportExportTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    objects_ = std::make_unique<MonitorObjects>(repository());
  }

  // Every catalogue column of the row, '|' between values, led by the uuid.
  std::string storedValues(const TypeTable& type, int id, const Strings& columns) {
    std::string select;
    for (const std::string& column : columns) select += (select.empty() ? "" : ", ") + column;
    const Strings found = rows("SELECT " + std::string(type.uuidColumn) + ", " + select + " FROM " +
                                   table(type.table) + " WHERE " + type.idColumn + "=?",
                               {id});
    if (found.empty()) return "none";
    // A NULL column travels as an empty property.
    std::string values;
    bool first = true;
    std::istringstream parts(found[0]);
    for (std::string part; std::getline(parts, part, '|'); first = false)
      values += (first ? "" : "|") + (part == "NULL" ? std::string() : part);
    return found[0].back() == '|' ? values + "|" : values;
  }
  int countOf(const TypeTable& type) { return fresh_->count(type.table); }

  // A type manager of the call's manager, over its context: the document objects an import
  // works on stay reachable.
  template <typename Manager>
  bool importDirectly(RepositoryMetadataObject* root, const std::string& newName,
                      ZrbString& error) {
    auto* manager = new Manager(&managerImpl());
    const bool imported = manager->importObject(root, 0, newName, error);
    manager->release();
    return imported;
  }
  RepositoryMetadataSerializationContext& context() { return *managerImpl().context(); }
  int targetId(RepositoryMetadataObject* object) {
    int id = -1;
    context().getTargetId(object, "TARGETID", id);
    return id;
  }

  std::unique_ptr<MonitorObjects> objects_;
};

const Strings kSourceColumns = {"ES_ID",    "ES_DESC",  "ES_NAME",  "ES_UUID", "ES_CRDAT",
                                "ES_EDDAT", "ES_CRUSR", "ES_EDUSR", "FLDR_ID"};
const Strings kDimensionColumns = {"DIM_ID", "DIM_NAME", "DIM_DESC", "UUID",   "CRDAT",
                                   "EDDAT",  "CRUSR",    "EDUSR",    "FLDR_ID"};
Strings thresholdColumns() {
  Strings columns = {"THR_ID", "THR_NAME", "THR_DESC", "UUID",   "CRDAT",
                     "EDDAT",  "CRUSR",    "EDUSR",    "FLDR_ID"};
  for (int band = 0; band < 7; ++band) {
    for (const char* part : {"NAME_", "START_", "END_", "COLOR_"})
      columns.push_back(part + std::to_string(band));
  }
  return columns;
}

// Every column of the row travels under its own name, by id or (id 0) by the root's uuid; an id
// or uuid no row holds fails with the type's not-found text.
TEST_P(MonitorObjectDocumentTest, AnExportWritesEveryColumnOfTheRow) {
  const int folderId = folder(0, "Monitor");
  const int source = objects_->source("Feed 'A'", "s-uuid", folderId);
  const int dimension = objects_->dimension("Region <&>", "d-uuid");
  const int threshold = objects_->threshold("Traffic", "t-uuid", 3);
  const struct {
    const TypeTable& type;
    int id;
    const char* uuid;
    Strings columns;
  } cases[] = {
      {kSourceTable, source, "s-uuid", kSourceColumns},
      {kDimensionTable, dimension, "d-uuid", kDimensionColumns},
      {kThresholdTable, threshold, "t-uuid", thresholdColumns()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.type);
    const std::string expected = storedValues(c.type, c.id, c.columns);
    EXPECT_EQ(expected,
              rootValues(exportObject(repository(), c.type.type, c.id, c.uuid), c.columns));
    EXPECT_EQ(expected, rootValues(exportObject(repository(), c.type.type, 0, c.uuid), c.columns));

    auto* sink = new RepositoryActionEventStringImpl();
    ZrbString target("untouched");
    ZrbString error;
    EXPECT_FALSE(manager_->exportObject(0, c.type.type, "no-such-uuid", target, error, sink));
    EXPECT_EQ("Unable to export " + ZrbString(c.type.type).lowercase().str() +
                  ", object not found with name=\"\" id=0",
              error.str());
    EXPECT_EQ(1, linesWith(*sink, "Error: Unable to export")) << sink->getText().str();
    EXPECT_EQ("untouched", target.str());
    sink->release();
  }
}

// A source is found by the document's name as ES_UUID, or by ES_NAME when the document has no
// name; the object then carries the stored uuid. A uuid that matches nothing is a new source even
// when its name is stored.
TEST_P(MonitorObjectDocumentTest, ASourceIsReusedByUuidOrByNameWhenNameless) {
  const int stored = objects_->source("feed", "s-stored");
  const struct {
    const char* name;
    const char* documentName;
    const char* esName;
    bool reused;
    const char* nameAfter;
  } cases[] = {
      {"by uuid", "s-stored", "other", true, "s-stored"},
      {"nameless, by ES_NAME", "", "feed", true, "s-stored"},
      {"unknown uuid, stored name", "s-new", "feed", false, "s-new"},
      {"neither", "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    context().reset();
    RepositoryMetadataObject* root = context().createObject("Source", c.documentName);
    root->setProperty("ES_NAME", c.esName);
    const int before = countOf(kSourceTable);
    ZrbString error;
    ASSERT_TRUE(importDirectly<SourceManagerImpl>(root, "", error)) << error.str();
    EXPECT_EQ(c.nameAfter, root->getName().str());
    if (c.reused) {
      EXPECT_EQ(stored, targetId(root));
      EXPECT_EQ(before, countOf(kSourceTable));
    } else {
      EXPECT_EQ(before + 1, countOf(kSourceTable));
      EXPECT_EQ(std::string(c.nameAfter) + "|" + c.esName + "|" + getCurrentUserName().str(),
                storedValues(kSourceTable, targetId(root), {"ES_NAME", "ES_CRUSR"}));
    }
  }
}

// A dimension or threshold is found by uuid, else by name; a reused one keeps the document's
// name and nothing is written.
TEST_P(MonitorObjectDocumentTest, ADimensionOrThresholdIsReusedByUuidOrNameWithoutRenaming) {
  const int dimension = objects_->dimension("Region", "d-stored");
  const int threshold = objects_->threshold("Traffic", "t-stored", 2);
  const struct {
    const char* name;
    const TypeTable& type;
    const char* documentName;
    const char* storedName;
    int stored;
  } cases[] = {
      {"dimension by uuid", kDimensionTable, "d-stored", "elsewhere", dimension},
      {"dimension by name", kDimensionTable, "d-other", "Region", dimension},
      {"threshold by uuid", kThresholdTable, "t-stored", "elsewhere", threshold},
      {"threshold by name", kThresholdTable, "t-other", "Traffic", threshold},
  };
  const CatalogueSnapshot before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    context().reset();
    RepositoryMetadataObject* root = context().createObject(c.type.type, c.documentName);
    root->setProperty(c.type.nameColumn, c.storedName);
    ZrbString error;
    const bool imported = c.type.table == std::string("DIMENS")
                              ? importDirectly<DimensionManagerImpl>(root, "", error)
                              : importDirectly<ThresholdManagerImpl>(root, "", error);
    EXPECT_TRUE(imported) << error.str();
    EXPECT_EQ(c.stored, targetId(root));
    EXPECT_EQ(c.documentName, root->getName().str());
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
}

// The leading bands are stored: the first band with all four properties empty ends them, and an
// empty start, end or colour is 0.
TEST_P(MonitorObjectDocumentTest, AThresholdStoresItsLeadingBands) {
  const auto band = [](int i, const std::string& name, const std::string& start,
                       const std::string& end, const std::string& colour) {
    const std::string n = std::to_string(i);
    return Properties{
        {"NAME_" + n, name}, {"START_" + n, start}, {"END_" + n, end}, {"COLOR_" + n, colour}};
  };
  const auto join = [](std::initializer_list<Properties> parts) {
    Properties all;
    for (const Properties& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::string none = "NULL|NULL|NULL|NULL";
  const auto rest = [&](int from) {
    std::string text;
    for (int i = from; i < 7; ++i) text += "|" + none;
    return text;
  };
  Properties seven;
  std::string sevenStored;
  for (int i = 0; i < 7; ++i) {
    const Properties one = band(i, "b" + std::to_string(i), std::to_string(i) + ".5",
                                std::to_string(i + 1) + ".25", std::to_string(100 + i));
    seven.insert(seven.end(), one.begin(), one.end());
    sevenStored += (i == 0 ? "" : "|") + ("b" + std::to_string(i)) + "|" + std::to_string(i) +
                   ".5|" + std::to_string(i + 1) + ".25|" + std::to_string(100 + i);
  }
  const struct {
    const char* name;
    Properties properties;
    std::string stored;
  } cases[] = {
      {"no bands", {}, none + rest(1)},
      {"band 3 after an empty band 2",
       join({band(0, "low", "0", "0.5", "255"), band(1, "high", "0.5", "1", "65280"),
             band(2, "", "", "", ""), band(3, "lost", "1", "2", "3")}),
       "low|0|0.5|255|high|0.5|1|65280" + rest(2)},
      {"a name-only band", band(0, "only a name", "", "", ""), "only a name|0|0|0" + rest(1)},
      {"seven bands", seven, sevenStored},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Bands " + std::to_string(++n);
    Properties properties = c.properties;
    properties.emplace_back("THR_NAME", name);
    ZrbString error;
    ASSERT_TRUE(
        manager_->importObject(rootDocument("Threshold", "t-" + name, properties), 0, error))
        << error.str();
    const Strings stored =
        rows("SELECT " + bandColumns() + " FROM " + table("THRHLD") + " WHERE THR_NAME=?", {name});
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(c.stored, stored[0]);
  }
}

// An update writes the document's description (and bands) over the row, keeps the repository's
// name and never changes the stored uuid; the action log tells whether the document's uuid was
// kept (another object holds it: Changing) or set back (none does: Reset).
TEST_P(MonitorObjectDocumentTest, AnUpdateTellsTheUuidRuleAndKeepsTheStoredUuid) {
  const struct {
    const TypeTable& type;
    const char* descriptionColumn;  // null: the type has none
  } types[] = {
      {kSourceTable, nullptr}, {kDimensionTable, "DIM_DESC"}, {kThresholdTable, "THR_DESC"}};
  for (const auto& t : types) {
    for (const bool heldElsewhere : {true, false}) {
      SCOPED_TRACE(std::string(t.type.type) +
                   (heldElsewhere ? ": held elsewhere" : ": held by none"));
      const std::string tag = std::string(t.type.type) + (heldElsewhere ? "1" : "2");
      const auto seed = [&](const std::string& name, const std::string& uuid) {
        if (t.type.table == std::string("EXSRC")) return objects_->source(name, uuid);
        if (t.type.table == std::string("DIMENS")) return objects_->dimension(name, uuid);
        return objects_->threshold(name, uuid, 3);
      };
      const int target = seed("target " + tag, "u-target-" + tag);
      if (heldElsewhere) seed("other " + tag, "u-doc-" + tag);
      Properties properties = {{t.type.nameColumn, "document " + tag},
                               {"NAME_0", "one"},
                               {"START_0", "1"},
                               {"END_0", "2"},
                               {"COLOR_0", "7"}};
      if (t.descriptionColumn != nullptr) properties.emplace_back(t.descriptionColumn, "new desc");
      auto* sink = new RepositoryActionEventStringImpl();
      ZrbString error;
      EXPECT_TRUE(manager_->updateObjectFromImport(
          target, t.type.type, "u-target-" + tag,
          rootDocument(t.type.type, "u-doc-" + tag, properties), 0, error, sink))
          << error.str();
      EXPECT_EQ(1, linesWith(*sink, heldElsewhere ? "Changing '" + std::string(t.type.type) +
                                                        "' UUID from original \"u-doc-" + tag
                                                  : "Reset '" + std::string(t.type.type) +
                                                        "' UUID to original \"u-doc-" + tag))
          << sink->getText().str();
      sink->release();
      Strings columns = {t.type.nameColumn};
      std::string expected = "u-target-" + tag + "|target " + tag;
      if (t.descriptionColumn != nullptr) {
        columns.push_back(t.descriptionColumn);
        expected += "|new desc";
      }
      if (t.type.table == std::string("THRHLD")) {
        columns.insert(columns.end(), {"NAME_0", "START_0", "COLOR_0", "NAME_1"});
        expected += "|one|1|7|";
      }
      EXPECT_EQ(expected, storedValues(t.type, target, columns));
    }
  }
}

// Documents an import must refuse: each is false with its text and leaves the repository and the
// event log as they were.
TEST_P(MonitorObjectDocumentTest, RefusedImportsChangeNothing) {
  objects_->dimension("Region", "d-stored");
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  const struct {
    const char* name;
    std::string document;
    const char* errorStart;
  } cases[] = {
      {"a dimension without a name", rootDocument("Dimension", "d-1", {{"DIM_DESC", "x"}}),
       "RL1920:"},
      {"a threshold without a name", rootDocument("Threshold", "t-1", {{"THR_NAME", ""}}),
       "RL1920:"},
      {"a start that is no real",
       rootDocument("Threshold", "t-2", {{"THR_NAME", "Big"}, {"START_0", "1e999"}}), "RL1851:"},
      {"a colour that is no integer",
       rootDocument("Threshold", "t-3", {{"THR_NAME", "Odd"}, {"COLOR_0", "x"}}), "RL1851:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZrbString error;
    EXPECT_FALSE(manager_->importObject(c.document, 0, error));
    EXPECT_EQ(0u, error.str().rfind(c.errorStart, 0)) << error.str();
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// An insert the engine refuses: the store's reason in the error and the action log.
TEST_P(MonitorObjectDocumentTest, ARefusedInsertGivesItsReason) {
  std::string planted;
  for (const char* key : {"EXSRC", "DIMENS", "THRHLD"}) {
    ASSERT_TRUE(refuseStatements(dataAccess(), key, StoreStatementKind::kInsert, &planted))
        << planted;
  }
  const CatalogueSnapshot before = snapshot();
  const struct {
    const char* type;
    const char* nameColumn;
  } cases[] = {{"Source", "ES_NAME"}, {"Dimension", "DIM_NAME"}, {"Threshold", "THR_NAME"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZrbString error;
    EXPECT_FALSE(manager_->importObject(
        rootDocument(c.type, "u-refused", {{c.nameColumn, "Q'1 \"x\""}}), 0, error));
    const std::string start = "Unable to create " + ZrbString(c.type).lowercase().str() +
                              " object \"Q'1 \"x\"\" during import:  ";
    EXPECT_EQ(0u, error.str().rfind(start, 0)) << error.str();
    EXPECT_GT(error.str().size(), start.size()) << "the store's reason is missing";
  }
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
}

INSTANTIATE_TEST_SUITE_P(Engines, MonitorObjectDocumentTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

// A source, a dimension and a threshold of seven bands exported from a file, imported into
// PostgreSQL, exported from there and imported into a fresh file: the rows are equal but for ids,
// dates and users, and the two documents carry the same values.
TEST(RoundTripMonitorObjectTest, ASourceDimensionAndThresholdTravelFileToServerToFile) {
  std::string skipReason;
  std::unique_ptr<RoundTrip> trip = RoundTrip::create(&skipReason);
  if (trip == nullptr) GTEST_SKIP() << skipReason;
  {
    MonitorObjects seed(*trip->source().repository());
    seed.source("Feed Q'1 \"x\"", "s-trip");
    seed.dimension("Region <&>", "d-trip", "]]> desc");
    seed.threshold("Seven", "t-trip", 7);
  }
  const TypeTable* types[] = {&kSourceTable, &kDimensionTable, &kThresholdTable};
  const char* uuids[] = {"s-trip", "d-trip", "t-trip"};
  // The three documents travel as one text, split at NUL characters.
  const bool travelled = trip->run(
      [&](FreshRepository& from, std::string& documents) {
        documents.clear();
        for (int i = 0; i < 3; ++i) {
          const Strings id =
              from.rows("SELECT " + std::string(types[i]->idColumn) + " FROM " +
                            from.table(types[i]->table) + " WHERE " + types[i]->uuidColumn + "=?",
                        {uuids[i]});
          if (id.size() != 1) return false;
          documents += exportObject(*from.repository(), types[i]->type, std::stoi(id[0]), uuids[i]);
          documents.push_back('\0');
        }
        return true;
      },
      [&](FreshRepository& into, const std::string& documents) {
        ZrReleasePtr<RepositoryImportExportManager> manager(
            into.repository()->getImportExportManager());
        std::istringstream parts(documents);
        for (std::string document; std::getline(parts, document, '\0');) {
          ZrbString error;
          if (!manager->importObject(document, 0, error)) {
            ADD_FAILURE() << error.str();
            return false;
          }
        }
        return true;
      });
  ASSERT_TRUE(travelled);
  const auto normalised = [](FreshRepository& repository, const TypeTable& type) {
    if (type.table == std::string("EXSRC")) {
      return normalisedRows(repository, "EXSRC",
                            {"ES_ID", "ES_CRDAT", "ES_EDDAT", "ES_CRUSR", "ES_EDUSR"});
    }
    return normalisedRows(repository, type.table,
                          {type.idColumn, "CRDAT", "EDDAT", "CRUSR", "EDUSR"});
  };
  // The travelling rows (each repository has default dimensions and a threshold of its own).
  const auto tripRows = [&](FreshRepository& repository, const TypeTable& type) {
    Strings kept;
    for (const std::string& row : normalised(repository, type)) {
      if (row.find("-trip|") != std::string::npos) kept.push_back(row);
    }
    return kept;
  };
  for (const TypeTable* type : types) {
    SCOPED_TRACE(type->type);
    const Strings source = tripRows(trip->source(), *type);
    EXPECT_EQ(1u, source.size());
    EXPECT_EQ(source, tripRows(trip->server(), *type));
    EXPECT_EQ(source, tripRows(trip->target(), *type));
  }
  const Strings compared = {"ES_NAME", "ES_UUID", "DIM_NAME", "DIM_DESC", "THR_NAME", "THR_DESC",
                            "UUID",    "NAME_6",  "START_6",  "END_6",    "COLOR_6"};
  std::istringstream first(trip->firstDocument());
  std::istringstream second(trip->secondDocument());
  for (std::string a, b; std::getline(first, a, '\0') && std::getline(second, b, '\0');) {
    EXPECT_EQ(rootValues(a, compared), rootValues(b, compared));
  }
}

}  // namespace
