// Collections as documents: the GCATS row with its definitions (GCDEF) and fields (GCFLD) written
// out and read back, on each engine and across engines. A collection is known by its name: an
// import adds the document's rows to the stored collection of that name or to a new one, and a
// document that cannot be imported whole writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "services/object_managers.h"
#include "tests/services/import_export_fixture.h"
#include "tests/support/round_trip.h"
#include "tests/support/store_fault_injection.h"
#include "zorvanex/zr_common_store.h"

namespace {

using Strings = std::vector<std::string>;
using Props = std::vector<std::pair<std::string, std::string>>;

// One definition and one field of a collection as the store takes them.
struct Definition {
  std::string locale;
  int definitionId;
  std::string definitionName;
  int tokenId;
  std::string tokenName;
  std::string tokenDescription;
};
struct Field {
  std::string dsn, catalog, schema, table, name;
  bool include;
  std::string type;
  int length, position;
};

const std::vector<Definition> kDefinitions = {
    {"en_US", 11, "Name", 3, "GivenName", "first name"},
    {"de_DE", 12, "Address", 0, "", ""},
};
const std::vector<Field> kFields = {
    {"crm", "main", "dbo", "CUSTOMERS", "FIRST", true, "string", 40, 1},
    {"crm", "main", "dbo", "CUSTOMERS", "STREET", false, "string", 80, 2},
    {"sales", "", "", "ORDERS", "SHIP_TO", true, "", 0, 0},
};

// A collection made through the common store; its id.
int storeCollection(Repository& repository, const std::string& name, const std::string& description,
                    const std::vector<Definition>& definitions, const std::vector<Field>& fields) {
  ZrReleasePtr<CommonRepositoryDataAccess> store(repository.getCommonDataAccess());
  const int id = store->insertGlobalCategory(name, description);
  EXPECT_GT(id, 0) << name;
  for (const Definition& d : definitions) {
    EXPECT_NE(-1,
              store->insertGlobalCategoryDefinition(id, d.locale, d.definitionId, d.definitionName,
                                                    d.tokenId, d.tokenName, d.tokenDescription));
  }
  for (const Field& f : fields) {
    EXPECT_TRUE(store->insertGlobalCategoryField(id, f.dsn, f.catalog, f.schema, f.table, f.name,
                                                 f.include, f.type, f.length, f.position));
  }
  return id;
}

// The document objects of a definition and a field, as an export writes them.
Props definitionProps(const Definition& d) {
  return {{"DEF_ID", "900"},           {"GC_ID", "800"},
          {"DEF_LOC", d.locale},       {"OZ_ID", std::to_string(d.definitionId)},
          {"OZ_NM", d.definitionName}, {"TKN_ID", std::to_string(d.tokenId)},
          {"TKN_NM", d.tokenName},     {"TKN_DESC", d.tokenDescription}};
}
Props fieldProps(const Field& f) {
  return {{"GC_ID", "800"},
          {"MAP_DSN", f.dsn},
          {"MAP_CAT", f.catalog},
          {"MAP_SCH", f.schema},
          {"MAP_TBL", f.table},
          {"MAP_FLD", f.name},
          {"MAP_INC", f.include ? "1" : "0"},
          {"FLD_TYPE", f.type},
          {"FLD_LEN", std::to_string(f.length)},
          {"FLD_POS", std::to_string(f.position)}};
}

// A collection document built in code: root properties, then the two lists (children of the
// types given, so a hostile document can hold others).
std::string collectionDocument(const Props& root, const std::vector<Props>& definitions,
                               const std::vector<Props>& fields,
                               const std::string& fieldType = "GlobalCategoryField") {
  return makeDocument([&](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* collection = context.createObject("Collection", "c-uuid");
    for (const auto& [name, value] : root) collection->setProperty(name, value);
    int n = 0;
    const auto add = [&](const char* list, const std::string& type, const Props& props) {
      RepositoryMetadataObject* child = context.createObject(type, "child-" + std::to_string(++n));
      for (const auto& [name, value] : props) child->setProperty(name, value);
      collection->addChild(list, child);
    };
    for (const Props& d : definitions) add("CategoryDefitions", "GlobalCategoryDefinition", d);
    for (const Props& f : fields) add("CategoryFields", fieldType, f);
    return collection;
  });
}

// A document as the sorted lines of its objects: the root, then each child with the list that
// holds it, every property but the ids; object names (fresh uuids) left out.
Strings collectionShape(const std::string& document) {
  RepositoryMetadataSerializationContext* context = createRepositoryMetadataSerializationContext();
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(document, error);
  EXPECT_NE(nullptr, root) << error.str();
  Strings shape;
  if (root == nullptr) {
    context->release();
    return shape;
  }
  const auto describe = [](RepositoryMetadataObject* object, const std::string& where) {
    std::string line = where + ":" + object->getTypeName().str();
    for (const char* name : {"GCNAME", "GCDESC", "DEF_LOC", "OZ_ID", "OZ_NM", "TKN_ID", "TKN_NM",
                             "TKN_DESC", "MAP_DSN", "MAP_CAT", "MAP_SCH", "MAP_TBL", "MAP_FLD",
                             "MAP_INC", "FLD_TYPE", "FLD_LEN", "FLD_POS"}) {
      ZrbString value;
      if (object->getProperty(name, value)) line += std::string("|") + name + "=" + value.str();
    }
    return line;
  };
  shape.push_back(describe(root, "root"));
  for (const char* list : {"CategoryDefitions", "CategoryFields"}) {
    RepositoryMetadataObjectList* children = root->getChildList(list);
    while (children != nullptr && children->next()) {
      shape.push_back(describe(children->current(), list));
    }
    if (children != nullptr) children->release();
  }
  std::sort(shape.begin() + 1, shape.end());
  context->release();
  return shape;
}

// The rows of a collection's three tables, ids left out.
Strings collectionRows(FreshRepository& repository) {
  Strings out;
  const auto add = [&](const char* table, const Strings& rows) {
    for (const std::string& row : rows) out.push_back(std::string(table) + ":" + row);
  };
  add("GCATS", normalisedRows(repository, "GCATS", {"GC_ID"}));
  add("GCDEF", normalisedRows(repository, "GCDEF", {"DEF_ID", "GC_ID"}));
  add("GCFLD", normalisedRows(repository, "GCFLD", {"GC_ID"}));
  return out;
}

std::string exportCollection(RepositoryImportExportManager& manager, int id,
                             const std::string& uuid, RepositoryActionEvent* sink = nullptr) {
  ZrbString target;
  ZrbString error;
  EXPECT_TRUE(manager.exportObject(id, "Collection", uuid, target, error, sink)) << error.str();
  return target.str();
}

class CollectionDocumentTest : public ImportExportTest {
 protected:
  int collection(const std::string& name, const std::string& description,
                 const std::vector<Definition>& definitions = kDefinitions,
                 const std::vector<Field>& fields = kFields) {
    return storeCollection(repository(), name, description, definitions, fields);
  }
  int collectionId(const std::string& name) {
    const Strings ids =
        rows("SELECT GC_ID FROM " + table("GCATS") + " WHERE GCNAME=?", {ZrbString(name)});
    return ids.size() == 1 ? std::stoi(ids[0]) : -1;
  }
  // The collection's definitions and fields as text, ids left out, sorted.
  Strings contents(int id) {
    Strings out = rows("SELECT DEF_LOC, OZ_ID, OZ_NM, TKN_ID, TKN_NM, TKN_DESC FROM " +
                           table("GCDEF") + " WHERE GC_ID=? ORDER BY DEF_LOC, OZ_ID",
                       {id});
    for (const std::string& field :
         rows("SELECT MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC, FLD_TYPE, FLD_LEN, "
              "FLD_POS FROM " +
                  table("GCFLD") + " WHERE GC_ID=? ORDER BY MAP_TBL, MAP_FLD",
              {id})) {
      out.push_back("field:" + field);
    }
    return out;
  }
  bool importDocument(const std::string& document, ZrbString& error) {
    return manager_->importObject(document, 0, error);
  }
};

// The root carries the GCATS row and is named by the uuid asked for; each definition and field
// is an object of its own type in its list.
TEST_P(CollectionDocumentTest, AnExportWritesTheCollectionWithItsDefinitionsAndFields) {
  const int id = collection("Customers", "who buys");
  auto* sink = new RepositoryActionEventStringImpl();
  const std::string document = exportCollection(*manager_, id, "c-uuid", sink);
  const std::string log = sink->getText().str();
  sink->release();
  EXPECT_NE(std::string::npos, log.find("Global category (Collection) name=Customers")) << log;

  RepositoryMetadataSerializationContext* context = createRepositoryMetadataSerializationContext();
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(document, error);
  ASSERT_NE(nullptr, root) << error.str();
  EXPECT_EQ("Collection", root->getTypeName().str());
  EXPECT_EQ("c-uuid", root->getName().str());
  ZrbString value;
  EXPECT_TRUE(root->getProperty("GC_ID", value));
  EXPECT_EQ(std::to_string(id), value.str());
  context->release();

  Strings expected = {"root:Collection|GCNAME=Customers|GCDESC=who buys"};
  for (const Definition& d : kDefinitions) {
    expected.push_back("CategoryDefitions:GlobalCategoryDefinition|DEF_LOC=" + d.locale +
                       "|OZ_ID=" + std::to_string(d.definitionId) + "|OZ_NM=" + d.definitionName +
                       "|TKN_ID=" + std::to_string(d.tokenId) + "|TKN_NM=" + d.tokenName +
                       "|TKN_DESC=" + d.tokenDescription);
  }
  for (const Field& f : kFields) {
    expected.push_back("CategoryFields:GlobalCategoryField|MAP_DSN=" + f.dsn +
                       "|MAP_CAT=" + f.catalog + "|MAP_SCH=" + f.schema + "|MAP_TBL=" + f.table +
                       "|MAP_FLD=" + f.name + "|MAP_INC=" + (f.include ? "1" : "0") +
                       "|FLD_TYPE=" + f.type + "|FLD_LEN=" + std::to_string(f.length) +
                       "|FLD_POS=" + std::to_string(f.position));
  }
  std::sort(expected.begin() + 1, expected.end());
  EXPECT_EQ(expected, collectionShape(document));
}

// A request without a uuid names the root by a fresh one; a collection without definitions or
// fields has neither list; an id without a row is not exported.
TEST_P(CollectionDocumentTest, AnExportOfABareOrMissingCollection) {
  const int id = collection("Empty", "", {}, {});
  const std::string document = exportCollection(*manager_, id, "");
  RepositoryMetadataSerializationContext* context = createRepositoryMetadataSerializationContext();
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(document, error);
  ASSERT_NE(nullptr, root) << error.str();
  EXPECT_FALSE(root->getName().isEmpty());
  EXPECT_EQ(nullptr, root->getChildList("CategoryDefitions"));
  EXPECT_EQ(nullptr, root->getChildList("CategoryFields"));
  context->release();

  auto* sink = new RepositoryActionEventStringImpl();
  ZrbString target("untouched");
  EXPECT_FALSE(manager_->exportObject(id + 100, "Collection", "u", target, error, sink));
  EXPECT_EQ("A collection was not found to export.", error.str());
  EXPECT_EQ("untouched", target.str());
  EXPECT_NE(std::string::npos,
            sink->getText().str().find("Error: Unable to find collection object with id=" +
                                       std::to_string(id + 100)));
  sink->release();
}

// A definitions or fields list that cannot be read fails the export instead of leaving the list
// out of a document that reads as whole.
TEST_P(CollectionDocumentTest, AnExportWhoseListCannotBeReadFails) {
  const int id = collection("Broken", "");
  for (const char* key : {"GCDEF", "GCFLD"}) {
    SCOPED_TRACE(key);
    MovedTable away(*this, key);
    ZrbString target("untouched");
    ZrbString error;
    EXPECT_FALSE(manager_->exportObject(id, "Collection", "u", target, error, nullptr));
    EXPECT_EQ(0u, error.str().rfind("RL1911:", 0)) << error.str();
    EXPECT_EQ("untouched", target.str());
  }
}

// A document whose name no collection has becomes a new collection with every definition and
// field under new ids; the exported DEF_ID and GC_ID are not used.
TEST_P(CollectionDocumentTest, AnImportMakesANewCollectionWithTheDocumentsRows) {
  const int source = collection("Customers", "who buys");
  std::string document = exportCollection(*manager_, source, "c-uuid");
  ZrbString error;
  ASSERT_TRUE(manager_->importObjectAtPath("Customers copy", document, error)) << error.str();
  const int copy = collectionId("Customers copy");
  ASSERT_GT(copy, 0);
  EXPECT_NE(source, copy);
  EXPECT_EQ(contents(source), contents(copy));
  EXPECT_EQ(Strings{"who buys"},
            rows("SELECT GCDESC FROM " + table("GCATS") + " WHERE GC_ID=?", {copy}));
  EXPECT_EQ(Strings{}, events());
}

// The stored collection of the document's name takes the document's definitions and fields and
// keeps its own description and rows; importing the same document again writes nothing.
TEST_P(CollectionDocumentTest, ACollectionFoundByNameGetsTheDocumentsRows) {
  const int id = collection("Regions", "stored", {kDefinitions[0]}, {kFields[0]});
  const std::string document =
      collectionDocument({{"GC_ID", "800"}, {"GCNAME", "Regions"}, {"GCDESC", "from document"}},
                         {definitionProps(kDefinitions[0]), definitionProps(kDefinitions[1])},
                         {fieldProps(kFields[0]), fieldProps(kFields[1]), fieldProps(kFields[2])});
  const int collections = fresh_->count("GCATS");
  ZrbString error;
  ASSERT_TRUE(importDocument(document, error)) << error.str();
  EXPECT_EQ(collections, fresh_->count("GCATS"));
  EXPECT_EQ(Strings{"stored"},
            rows("SELECT GCDESC FROM " + table("GCATS") + " WHERE GC_ID=?", {id}));
  const int whole = storeCollection(repository(), "Reference", "", kDefinitions, kFields);
  EXPECT_EQ(contents(whole), contents(id));

  const CatalogueSnapshot before = snapshot();
  ASSERT_TRUE(importDocument(document, error)) << error.str();
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// Names and texts that quote, escape or mark up come back exactly: the collection is exported,
// deleted and imported again.
TEST_P(CollectionDocumentTest, HostileTextsRoundTripExactly) {
  for (const std::string text : {"50% \"x\"", "'; DROP TABLE GCATS;--", "<&>"}) {
    SCOPED_TRACE(text);
    const std::vector<Definition> definitions = {{text, 1, text, 2, text, text}};
    const std::vector<Field> fields = {{text, text, text, text, text, true, text, 5, 6}};
    const int id = collection(text, text, definitions, fields);
    const Strings stored = contents(id);
    const std::string document = exportCollection(*manager_, id, "u-" + std::to_string(id));
    ZrReleasePtr<CommonRepositoryDataAccess> store(repository().getCommonDataAccess());
    ASSERT_TRUE(store->deleteGlobalCategory(id));
    ZrbString error;
    ASSERT_TRUE(importDocument(document, error)) << error.str();
    const int again = collectionId(text);
    ASSERT_GT(again, 0);
    EXPECT_EQ(stored, contents(again));
    EXPECT_EQ(Strings{text},
              rows("SELECT GCDESC FROM " + table("GCATS") + " WHERE GC_ID=?", {again}));
  }
}

// A field stored under a catalog and the same field without one are two rows: both travel, and
// the import stores both (the second is no duplicate of the first).
TEST_P(CollectionDocumentTest, AFieldWithAndWithoutACatalogBothRoundTrip) {
  const Field underCatalog = kFields[0];
  Field withoutCatalog = underCatalog;
  withoutCatalog.catalog = "";
  const int id = collection("Pair", "", {}, {underCatalog, withoutCatalog});
  Strings stored = contents(id);
  std::sort(stored.begin(), stored.end());
  ASSERT_EQ(2u, stored.size());
  const std::string document = exportCollection(*manager_, id, "pair-uuid");
  ZrReleasePtr<CommonRepositoryDataAccess> store(repository().getCommonDataAccess());
  ASSERT_TRUE(store->deleteGlobalCategory(id));
  ZrbString error;
  ASSERT_TRUE(importDocument(document, error)) << error.str();
  const int again = collectionId("Pair");
  ASSERT_GT(again, 0);
  Strings imported = contents(again);
  std::sort(imported.begin(), imported.end());
  EXPECT_EQ(stored, imported);
}

// The collection's stored fields are read once for the document and kept up to date through it:
// a field the document names twice is stored once, a stored field written with NULL texts is
// found by its empty ones, and one place with and without the include flag is two rows. A second
// import of the document adds nothing.
TEST_P(CollectionDocumentTest, EachFieldPlaceIsStoredOnceThroughTheDocument) {
  const int id = collection("Places", "", {}, {});
  fresh_->exec("INSERT INTO " + table("GCFLD") +
                   " (GC_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC) "
                   "VALUES (?,?,NULL,NULL,?,?,?)",
               {id, "dsn", "T", "STORED", 1});
  const Field stored = {"dsn", "", "", "T", "STORED", true, "string", 10, 1};
  const Field twice = kFields[0];
  Field excluded = twice;
  excluded.include = !twice.include;
  const std::string document = collectionDocument(
      {{"GCNAME", "Places"}}, {},
      {fieldProps(twice), fieldProps(stored), fieldProps(twice), fieldProps(excluded)});
  const Strings expected = {"crm|main|dbo|CUSTOMERS|FIRST|0", "crm|main|dbo|CUSTOMERS|FIRST|1",
                            "dsn|||T|STORED|1"};
  const std::string places =
      "SELECT MAP_DSN, COALESCE(MAP_CAT, ''), COALESCE(MAP_SCH, ''), "
      "MAP_TBL, MAP_FLD, MAP_INC FROM " +
      table("GCFLD") + " WHERE GC_ID=? ORDER BY MAP_DSN, MAP_FLD, MAP_INC";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ZrbString error;
    ASSERT_TRUE(importDocument(document, error)) << error.str();
    EXPECT_EQ(expected, rows(places, {id}));
  }
}

// Documents that cannot be imported whole are refused and leave every table as it was.
TEST_P(CollectionDocumentTest, AHostileDocumentIsRefusedAndWritesNothing) {
  collection("Existing", "");
  const Props named = {{"GCNAME", "Refused"}};
  const struct {
    const char* label;
    std::string document;
    const char* errorStart;
  } cases[] = {
      {"no name", collectionDocument({{"GCDESC", "d"}}, {definitionProps(kDefinitions[0])}, {}),
       "RL1910:"},
      {"empty name", collectionDocument({{"GCNAME", ""}}, {}, {fieldProps(kFields[0])}), "RL1910:"},
      {"a field of another type",
       collectionDocument(named, {definitionProps(kDefinitions[0])}, {fieldProps(kFields[0])},
                          "GlobalCategoryDefinition"),
       "RL1850:"},
      {"a length that is no number",
       collectionDocument(named, {}, {{{"MAP_FLD", "F"}, {"FLD_LEN", "abc"}}}), "RL1851:"},
      {"a known name with a broken field",
       collectionDocument({{"GCNAME", "Existing"}}, {definitionProps(kDefinitions[1])},
                          {{{"MAP_FLD", "F"}, {"MAP_INC", "maybe"}}}),
       "RL1851:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CatalogueSnapshot before = snapshot();
    recorder_.clear();
    ZrbString error;
    EXPECT_FALSE(importDocument(c.document, error));
    EXPECT_EQ(0u, error.str().rfind(c.errorStart, 0)) << error.str();
    const CatalogueSnapshot after = snapshot();
    EXPECT_EQ(before, after) << before.differences(after);
    EXPECT_EQ(Strings{}, events());
  }
}

// A field the engine refuses fails the import with the store's text; the collection and the rows
// written before it are rolled back.
TEST_P(CollectionDocumentTest, ARefusedFieldRollsTheWholeImportBack) {
  std::string reason;
  ASSERT_TRUE(refuseStatements(dataAccess(), "GCFLD", StoreStatementKind::kInsert, &reason,
                               "NEW.MAP_FLD = 'STREET'"))
      << reason;
  const std::string document = collectionDocument(
      {{"GCNAME", "Partial"}}, {definitionProps(kDefinitions[0]), definitionProps(kDefinitions[1])},
      {fieldProps(kFields[0]), fieldProps(kFields[1]), fieldProps(kFields[2])});
  const CatalogueSnapshot before = snapshot();
  recorder_.clear();
  ZrbString error;
  EXPECT_FALSE(importDocument(document, error));
  EXPECT_EQ(0u, error.str().rfind("Unable to create global category field: ", 0)) << error.str();
  EXPECT_NE(std::string::npos, error.str().find("refused by the test")) << error.str();
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_EQ(Strings{}, events());
}

// Collections are not in the object catalogue, so an update from a document never finds one.
TEST_P(CollectionDocumentTest, AnUpdateFromADocumentFindsNoCollection) {
  const int id = collection("Target", "");
  const std::string document = exportCollection(*manager_, id, "c-uuid");
  const CatalogueSnapshot before = snapshot();
  ZrbString error;
  EXPECT_FALSE(
      manager_->updateObjectFromImport(id, "Collection", "c-uuid", document, 0, error, nullptr));
  EXPECT_NE(std::string::npos, error.str().find("does not exist and cannot be updated"))
      << error.str();
  const CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
}

// The type manager's update keeps the collection's name (the name argument), takes the
// document's description, adds its rows and tells the uuid decision; id 0 does nothing and an id
// without a collection is refused.
TEST_P(CollectionDocumentTest, TheTypeManagersUpdate) {
  const int id = collection("Kept name", "old", {}, {kFields[2]});
  const std::string document = collectionDocument({{"GCNAME", "Document name"}, {"GCDESC", "new"}},
                                                  {definitionProps(kDefinitions[0])},
                                                  {fieldProps(kFields[0]), fieldProps(kFields[2])});
  RepositoryMetadataSerializationContext* context = managerImpl().context();
  auto* sink = new RepositoryActionEventStringImpl();
  context->setActionEvent(sink);
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(document, error);
  ASSERT_NE(nullptr, root) << error.str();
  auto* type = new CollectionManagerImpl(&managerImpl());

  const CatalogueSnapshot before = snapshot();
  EXPECT_TRUE(type->updateObject(root, 0, "u", 0, "Kept name", error)) << error.str();
  CatalogueSnapshot after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);
  EXPECT_FALSE(type->updateObject(root, id + 100, "u", 0, "Kept name", error));
  EXPECT_NE(std::string::npos, error.str().find("does not exist and cannot be updated"));
  after = snapshot();
  EXPECT_EQ(before, after) << before.differences(after);

  EXPECT_TRUE(type->updateObject(root, id, "stored-uuid", 0, "Kept name", error)) << error.str();
  EXPECT_EQ(Strings{"Kept name|new"},
            rows("SELECT GCNAME, GCDESC FROM " + table("GCATS") + " WHERE GC_ID=?", {id}));
  const int reference =
      storeCollection(repository(), "Reference", "", {kDefinitions[0]}, {kFields[0], kFields[2]});
  EXPECT_EQ(contents(reference), contents(id));
  const std::string log = sink->getText().str();
  EXPECT_NE(std::string::npos,
            log.find("Changing 'Collection' name from original \"Document name\" to new \"Kept "
                     "name\""))
      << log;
  EXPECT_NE(std::string::npos,
            log.find("Reset 'Collection' UUID to original \"c-uuid\" from new \"stored-uuid\""))
      << log;
  type->release();
  context->reset();
  sink->release();
}

// The collection document this library wrote when collections first travelled still imports,
// with every row it carries.
TEST_P(CollectionDocumentTest, AKeptDocumentStillImports) {
  std::ifstream file(std::string(ZR_TEST_DOCUMENTS_DIR) + "/collection.xml", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string document((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  ZrbString error;
  ASSERT_TRUE(importDocument(document, error)) << error.str();
  const int id = collectionId("Kept collection 50% \"x\" <&>");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Strings{"'; DROP TABLE GCATS;--"},
            rows("SELECT GCDESC FROM " + table("GCATS") + " WHERE GC_ID=?", {id}));
  EXPECT_EQ(contents(collection("Reference", "")), contents(id));
}

INSTANTIATE_TEST_SUITE_P(Engines, CollectionDocumentTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

// A collection exported from a file repository is imported into PostgreSQL, exported from there
// and imported into a fresh file: the three hold the same rows up to ids, and the second document
// is the first up to ids and fresh uuids.
TEST(RoundTripCollectionTest, ACollectionTravelsFileToServerToFile) {
  std::string skipReason;
  std::unique_ptr<RoundTrip> trip = RoundTrip::create(&skipReason);
  if (trip == nullptr) GTEST_SKIP() << skipReason;
  storeCollection(*trip->source().repository(), "Customers <&> 50% \"x\"", "'; --", kDefinitions,
                  kFields);
  const auto idOf = [](FreshRepository& repository) {
    const Strings ids = repository.rows("SELECT MAX(GC_ID) FROM " + repository.table("GCATS"));
    return ids.empty() || ids[0] == "NULL" ? -1 : std::stoi(ids[0]);
  };
  const bool travelled = trip->run(
      [&](FreshRepository& from, std::string& document) {
        ZrReleasePtr<RepositoryImportExportManager> manager(
            from.repository()->getImportExportManager());
        document = exportCollection(*manager, idOf(from), "c-" + std::to_string(idOf(from)));
        return !document.empty();
      },
      RoundTrip::importAsNew());
  ASSERT_TRUE(travelled);
  EXPECT_EQ(collectionRows(trip->source()), collectionRows(trip->server()));
  EXPECT_EQ(collectionRows(trip->source()), collectionRows(trip->target()));
  EXPECT_LE(1 + kDefinitions.size() + kFields.size(), collectionRows(trip->target()).size());
  EXPECT_EQ(collectionShape(trip->firstDocument()), collectionShape(trip->secondDocument()));
}

}  // namespace
