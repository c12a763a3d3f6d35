// The object type catalogue, the row of any repository object and the paths of folders and
// objects, on a real repository.

#include <gtest/gtest.h>

#include "platform/base/zrb_format.h"
#include "stores/kit/object_types.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

TEST(ObjectTypesTest, TheCatalogueHoldsTheEightFiledTypes) {
  // The catalogue needs a store but no open data access, so a null one is enough here.
  ProbeStore store(nullptr);
  const ObjectTypeCatalog catalog(&store);
  ASSERT_EQ(catalog.types().size(), 8u);
  std::vector<std::string> listed;
  // The types listed in folders are only four of the eight, and the comparison below fixes their
  // order as well.
  for (const ObjectTypeInfo& type : catalog.folderListingTypes())
    listed.emplace_back(type.getTypeName());
  EXPECT_EQ(listed, (std::vector<std::string>{"DataExploration", "ProfileJob", "Rule", "Task"}));
  for (ZrbConstText outside : {kObjectTypeField, kObjectTypeCustomMetric})
    EXPECT_EQ(catalog.find(outside), nullptr) << outside.view();
  EXPECT_EQ(catalog.find("rule"), nullptr) << "type names compare exactly";
  EXPECT_TRUE(ObjectTypeCatalog(nullptr).types().empty()) << "no store, no catalogue";

  const ObjectTypeInfo* task = catalog.find(kObjectTypeTask);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->getUuidColumn(), "JB_CODE") << "a task's code stands for its UUID";
  struct Property {
    ZrbConstText name;
    const char* column;
  };
  // Each common property name is checked against the task's own column. An unknown name such as
  // "Colour" gives an empty column name, not an error.
  for (const Property& p :
       {Property{kPropertyId, "JB_ID"}, Property{kPropertyUUID, "JB_CODE"},
        Property{kPropertyFolderId, "FLDR_ID"}, Property{kPropertyName, "JB_DESC"},
        Property{kPropertyDesc, "JB_COMM"}, Property{kPropertyCreatedDate, "JB_CRDAT"},
        Property{kPropertyCreatedUser, "JB_CRUSR"}, Property{kPropertyModifiedDate, "JB_EDDAT"},
        Property{kPropertyModifiedUser, "JB_EDUSR"}})
    EXPECT_EQ(task->getPropertyColumn(p.name), p.column) << p.name.view();
  EXPECT_EQ(task->getPropertyColumn("Colour"), "");
}

class ObjectPathsTest : public ForwardedStoreTest<ProbeStore> {
 protected:
  // Objects lie in the tables of their types, while their paths are built from FOLDER, so both are
  // needed.
  StoreTables tables() const override {
    StoreTables keys = objectTypeTables();
    keys.push_back("FOLDER");
    return keys;
  }
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // here before rows are inserted into a repository that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    // 1 a (top) / 2 b / 3 c; 4 under a missing parent; 5 its own parent; 6 <-> 7; 8 -> 9 -> 10
    // -> 8; 11 under parent -1, 13 under 11.
    const int folders[][2] = {{1, 0}, {2, 1}, {3, 2},  {4, 99}, {5, 5},   {6, 7},
                              {7, 6}, {8, 9}, {9, 10}, {10, 8}, {11, -1}, {13, 11}};
    // Names pair with the folders by index, twelve of each, so both arrays must change together.
    // Id 12 is left out on purpose: the cases below use it as the missing folder.
    const char* names[] = {"a", "b", "c", "orphan", "self", "x", "y", "p", "q", "r", "neg", "m"};
    for (size_t i = 0; i < std::size(folders); ++i) {
      const ZrbDatavar id(folders[i][0]), parent(folders[i][1]), name(names[i]);
      run("INSERT INTO " + table("FOLDER") + " (FLDR_ID, FLDR_PAR, FLDR_NAM) VALUES (?,?,?)",
          {id, parent, name});
    }
  }

  // An object of the type with id 5, named and filed as given, with every common column set.
  void seedObject(const ObjectTypeInfo& type, const char* name, int folder) {
    // Table and column names can't be bound as parameters, so they are formatted into the
    // statement and only the nine values are bound.
    const std::string sql = zrbFormat(
        "INSERT INTO %s (%s, %s, %s, %s, %s, %s, %s, %s, %s) VALUES (?,?,?,?,?,?,?,?,?)",
        table(type.getTableKey()), type.getIdColumn(), type.getUuidColumn(), type.getNameColumn(),
        type.getFolderIdColumn(), type.getCreatedDateColumn(), type.getModifiedDateColumn(),
        type.getCreatedUserColumn(), type.getModifiedUserColumn(), type.getDescColumn());
    // The dates have fractions that binary floating point holds exactly, so they read back as the
    // same text, "45000.25" and "45001.5".
    const ZrbDatavar id(5), uuid(ZrbString("U-" + std::string(type.getTypeName()))),
        objectName(name), folderId(folder), created(45000.25), modified(45001.5), creator("cu"),
        modifier("mu"), description("d");
    // The values must follow the column order of the statement above: both dates come before both
    // users, and the description is last.
    run(sql, {id, uuid, objectName, folderId, created, modified, creator, modifier, description});
  }
};

struct FolderPathCase {
  const char* name;
  int folder;
  bool ok;
  const char* path;
  const char* folderName;  // name after the call (it starts as "untouched")
  const char* message;     // message id in error, or "" for none
};

// A path is built by climbing from the folder to parent 0. Folder 3 is c, its parent 2 is b and
// that one's parent 1 is a, which gives "a/b/c". A climb that meets an absent row ends with
// RL1167, and one that comes round to a folder again ends with RL1257. The -1 cases differ by
// where they start: folder 11 itself reports RL1257, while 13, which climbs through 11, reports
// RL1167.
TEST_P(ObjectPathsTest, FolderPaths) {
  const FolderPathCase cases[] = {
      {"the top folder", 0, true, "", "untouched", ""},
      {"a negative id", -3, false, "", "untouched", ""},
      {"directly under the top", 1, true, "a", "a", ""},
      {"three levels", 3, true, "a/b/c", "c", ""},
      {"a missing folder", 12, false, "", "untouched", "RL1167:"},
      {"a missing parent", 4, false, "", "untouched", "RL1167:"},
      {"its own parent", 5, false, "", "untouched", "RL1257:"},
      {"a cycle of two", 6, false, "", "untouched", "RL1257:"},
      {"a cycle of three", 8, false, "", "untouched", "RL1257:"},
      {"a parent of -1", 11, false, "", "untouched", "RL1257:"},
      {"a parent of -1 further up: a parent without a row", 13, false, "", "untouched", "RL1167:"},
  };
  for (const FolderPathCase& c : cases) {
    // A new capture for each case keeps a message logged by one from satisfying the next.
    LogCapture log;
    // The starting texts show what the call writes: "stale" must be replaced even on failure and
    // for the top folder, while "untouched" must survive the top folder's success.
    ZrbString path("stale"), name("untouched"), error;
    EXPECT_EQ(store_->getFolderPath(c.folder, path, name, error), c.ok) << c.name;
    EXPECT_EQ(path.str(), c.path) << c.name;
    // The name is compared for successful cases only, so folderName has no effect in the failing
    // rows of the table.
    if (c.ok) {
      EXPECT_EQ(name.str(), c.folderName) << c.name;
    }
    EXPECT_TRUE(error.startsWith(c.message)) << c.name << ": " << error.str();
    // A case without a message must log nothing at level 5. That includes the negative id, which
    // is refused with the result alone.
    if (*c.message != '\0') {
      EXPECT_TRUE(log.hasPrefix(c.message, 5)) << c.name;
    } else {
      EXPECT_TRUE(log.atLevel(5).empty()) << c.name;
    }
  }
}

TEST_P(ObjectPathsTest, EveryCatalogueTypeReadsAsAnObjectRow) {
  const ObjectTypeCatalog catalog(store_.get());
  for (const ObjectTypeInfo& type : catalog.types()) {
    // Id 5, name "obj" and folder 2 are the same for each type, so the expected rows differ only
    // in the type name and the UUID made from it.
    seedObject(type, "obj", 2);
    ZrbString error;
    ReposCursorPtr row(store_->selectObjectRow(5, ZrbString(type.getTypeName()), error));
    ASSERT_NE(row, nullptr) << type.getTypeName();
    // The loop below reads by column number, so the width is settled first.
    ASSERT_EQ(row->getNumCols(), RepositoryObjectRow::kColumnCount);
    ASSERT_EQ(row->next(), kReposCursorRow) << type.getTypeName();
    std::vector<std::string> values;
    for (int column = 0; column < RepositoryObjectRow::kColumnCount; ++column)
      values.push_back(row->getString(column).str());
    // This is the fixed column order of an object row, whatever the type's own columns are called:
    // type, UUID, id, name, folder, created, modified, creator, modifier, description. A task
    // starts with "Task", "U-Task", "5".
    EXPECT_EQ(values, (std::vector<std::string>{std::string(type.getTypeName()),
                                                "U-" + std::string(type.getTypeName()), "5", "obj",
                                                "2", "45000.25", "45001.5", "cu", "mu", "d"}))
        << type.getTypeName();
    EXPECT_EQ(row->next(), kReposCursorEnd);
    ZrbString none;
    // Nothing was seeded under id 6, so a known type with an absent object gives no rows.
    EXPECT_EQ(cursorRows(store_->selectObjectRow(6, ZrbString(type.getTypeName()), none)).size(),
              0u);
  }
}

TEST_P(ObjectPathsTest, TypesOutsideTheCatalogueAreRefusedByName) {
  // The last name carries format marks. They would be altered if the finished message were used as
  // a format string again, so the expected text keeps them as they are.
  for (const char* type : {"CustomMetric", "Collection", "Bad%dType%s"}) {
    LogCapture log;
    ZrbString error;
    EXPECT_EQ(store_->selectObjectRow(1, type, error), nullptr);
    const std::string expected = std::string("Unable to find type: ") + type;
    EXPECT_EQ(error.str(), expected);
    ASSERT_EQ(log.atLevel(5).size(), 1u);
    EXPECT_EQ(log.atLevel(5)[0].text, expected) << "the text is logged as it is";
  }
}

// One filing of the rule: the folder it is put in and the path or message id that should follow.
struct ObjectPathCase {
  const char* name;
  int folder;
  bool ok;
  const char* path;
  const char* message;
};

TEST_P(ObjectPathsTest, ObjectPaths) {
  const ObjectTypeInfo* rule = ObjectTypeCatalog(store_.get()).find(kObjectTypeRule);
  ASSERT_NE(rule, nullptr);
  const ObjectPathCase cases[] = {
      {"in the top folder", 0, true, "rule", ""},
      {"nested", 3, true, "a/b/c/rule", ""},
      {"in a missing folder", 12, false, "", "RL1167:"},
      {"in a cycle", 6, false, "", "RL1257:"},
  };
  for (const ObjectPathCase& c : cases) {
    // Each case seeds the rule again under id 5, so the previous one has to go first.
    run("DELETE FROM " + table("RULE"));
    seedObject(*rule, "rule", c.folder);
    ZrbString path(""), uuid, error;
    EXPECT_EQ(store_->getObjectPath(5, "Rule", path, uuid, error), c.ok) << c.name;
    EXPECT_EQ(path.str(), c.path) << c.name;
    EXPECT_EQ(uuid.str(), "U-Rule") << c.name << ": the UUID is copied even when the path fails";
    EXPECT_TRUE(error.startsWith(c.message)) << c.name << ": " << error.str();
  }
}

TEST_P(ObjectPathsTest, AMissingUnnamedOrUnknownObjectHasNoPath) {
  const ObjectTypeInfo* task = ObjectTypeCatalog(store_.get()).find(kObjectTypeTask);
  ASSERT_NE(task, nullptr);
  // The task exists and lies in a good folder, so its empty name is the only reason for it to have
  // no path.
  seedObject(*task, "", 1);
  for (const auto& [id, type] :
       {std::pair{5, "Task"}, std::pair{6, "Task"}, std::pair{5, "CustomMetric"}}) {
    // Unlike getFolderPath, which clears the path it is given, these refusals leave the caller's
    // text in place.
    ZrbString path("kept"), uuid, error;
    EXPECT_FALSE(store_->getObjectPath(id, type, path, uuid, error)) << type << id;
    EXPECT_EQ(path.str(), "kept");
    EXPECT_TRUE(error.isEmpty()) << "only the result tells: " << error.str();
  }
}

ZR_STORE_TEST_ENGINES(ObjectPathsTest);

}  // namespace
