// The folder tree of the metadata store on a real repository: creating, finding by name and by
// path, listing, renaming, moving (never under itself), deleting, the shared data folder and the
// back-fill of normalized names.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/stores/metadata/meta_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

class MetaFoldersTest : public MetaStoreTest {
 protected:
  StoreTables tables() const override { return {"INFO", "FOLDER"}; }
  // "id|name|parent" of every row of a cursor, sorted.
  static std::vector<std::string> sorted(ReposDataAccessCursor* cursor) {
    // Rows are sorted as text, so "10|..." comes before "9|...". Expected lists of more than one
    // row must go through the same std::sort, and the order the store returns is not checked.
    std::vector<std::string> out = cursorRows(cursor);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads "parent|name|normalized name" by SQL, past the store's own lookups. A missing row gives
  // an empty string, which the delete test uses as its proof that the row is gone.
  std::string row(int id) {
    const std::vector<std::string> found = query(
        "SELECT FLDR_PAR, FLDR_NAM, NAM_NORM FROM " + table("FOLDER") + " WHERE FLDR_ID=?", {id});
    return found.empty() ? "" : found[0];
  }
  int parentOf(int id) {
    // No folder has the id -100, so a read that fails also spoils the caller's comparison instead
    // of passing as the root, 0.
    int parent = -100;
    EXPECT_TRUE(store_->getFolderParent(id, &parent)) << id;
    return parent;
  }
};

TEST_P(MetaFoldersTest, FoldersAreFoundByPathWhateverTheSeparatorsAndCase) {
  // Two folders share the normalized name "emea" under different parents, so a lookup by the last
  // name alone could return the wrong one.
  const int sales = folder(0, "Sales");
  const int emea = folder(sales, "EMEA");
  const int other = folder(0, "Other");
  const int otherEmea = folder(other, "emea");
  EXPECT_EQ(row(emea), std::to_string(sales) + "|EMEA|emea");

  struct Case {
    const char* path;
    int id;
  };
  // A path without any names resolves to the root, id 0. Leading, trailing and doubled slashes
  // count for nothing.
  const Case cases[] = {
      {"", 0},
      {"///", 0},
      {"Sales", sales},
      {"Sales/EMEA", emea},
      {"/sales//emea/", emea},
      {"SALES/emea", emea},
      {"other/EMEA", otherEmea},
  };
  for (const Case& c : cases) {
    // The two markers show that success writes the id and leaves the error text as it was.
    int id = -5;
    ZrbString error("untouched");
    EXPECT_TRUE(store_->getFolderIdByPath(c.path, &id, error)) << c.path;
    EXPECT_EQ(id, c.id) << c.path;
    EXPECT_EQ(error.str(), "untouched") << c.path;
  }

  LogCapture log;
  int id = -5;
  ZrbString error;
  // An EMEA does exist below Sales, so this would succeed if the walk skipped the missing middle
  // part. On failure the id is left alone.
  EXPECT_FALSE(store_->getFolderIdByPath("Sales/Missing/EMEA", &id, error));
  EXPECT_EQ(id, -5);
  EXPECT_EQ(error.str(), "Unable to find folder/object by path: \"Sales/Missing/EMEA\"");
  // An unknown path is logged at level 4, below the level 5 that failed store operations use in
  // these tests.
  EXPECT_TRUE(log.hasPrefix(error.str(), 4));
  EXPECT_TRUE(log.atLevel(5).empty());

  // A failed query leaves the error text alone.
  forwarding_->failCall("paramSelect");
  // The text of the failed lookup above is still in error, so it is replaced first; otherwise a
  // message written by this call could not be told from the old one.
  error = ZrbString("untouched");
  EXPECT_FALSE(store_->getFolderIdByPath("Sales", &id, error));
  EXPECT_EQ(error.str(), "untouched");
}

TEST_P(MetaFoldersTest, ListingsAndNameSearchesCompareTheNormalizedName) {
  const int sales = folder(0, "Sales");
  const int emea = folder(sales, "EMEA");
  const int other = folder(0, "Other");
  const int otherEmea = folder(other, "Emea");
  const auto entry = [](int id, const char* name, int parent) {
    return std::to_string(id) + "|" + name + "|" + std::to_string(parent);
  };

  // Parent -1 stands for folders under every parent, whereas 0 means just the top level.
  EXPECT_EQ(sorted(store_->getFolders(-1)).size(), 4u);
  std::vector<std::string> top{entry(sales, "Sales", 0), entry(other, "Other", 0)};
  std::sort(top.begin(), top.end());
  EXPECT_EQ(sorted(store_->getFolders(0)), top);
  EXPECT_EQ(sorted(store_->getFolders(sales)),
            std::vector<std::string>{entry(emea, "EMEA", sales)});
  EXPECT_TRUE(sorted(store_->getFolders(emea)).empty());

  std::vector<std::string> both{entry(emea, "EMEA", sales), entry(otherEmea, "Emea", other)};
  std::sort(both.begin(), both.end());
  // The search text is normalized like the stored names: "eMeA" becomes "emea" and matches both
  // rows, which still come back with the spelling they were created with.
  EXPECT_EQ(sorted(store_->findFolders(-1, "eMeA")), both) << "under every parent";
  EXPECT_EQ(sorted(store_->findFolders(other, "EMEA")),
            std::vector<std::string>{entry(otherEmea, "Emea", other)});
  // A search under a parent looks at its direct children. Both matches sit one level below the
  // top, so the root gives none.
  EXPECT_TRUE(sorted(store_->findFolders(0, "emea")).empty());
}

TEST_P(MetaFoldersTest, RenamingKeepsTheNormalizedNameInStep) {
  const int sales = folder(0, "Sales");
  LogCapture log;
  EXPECT_FALSE(store_->renameFolder(sales, ""));
  EXPECT_TRUE(log.records().empty()) << "an empty name is refused silently";
  EXPECT_EQ(row(sales), "0|Sales|sales");

  EXPECT_TRUE(store_->renameFolder(sales, "Ventes EUROPE"));
  // The display name keeps its capitals, and the normalized one is rewritten in the same rename.
  EXPECT_EQ(row(sales), "0|Ventes EUROPE|ventes europe");
  ZrbString error;
  int id = -1;
  // Path lookup works on the normalized name, so a rename that left "sales" there would make the
  // folder impossible to find by its new name.
  EXPECT_TRUE(store_->getFolderIdByPath("ventes europe", &id, error));
  EXPECT_EQ(id, sales);
  EXPECT_TRUE(store_->renameFolder(999, "nobody")) << "no row to rename is no failure";

  // An empty name on insert gets an empty normalized name.
  const int unnamed = folder(0, "");
  EXPECT_EQ(row(unnamed), "0||");
}

TEST_P(MetaFoldersTest, DeletingLeavesSubfoldersAndTheRootCannotGo) {
  const int sales = folder(0, "Sales");
  const int emea = folder(sales, "EMEA");
  ZrbString error;
  LogCapture log;
  // Id 0 is the parent of top-level folders and has no row of its own in these tests, so without
  // this check the call would look like deleting a missing folder, which succeeds.
  EXPECT_FALSE(store_->deleteFolder(0, error));
  EXPECT_EQ(error.str(), "Root level folder cannot be deleted");
  EXPECT_TRUE(log.hasPrefix("Root level folder cannot be deleted", 5));

  EXPECT_TRUE(store_->deleteFolder(sales, error));
  EXPECT_EQ(row(sales), "");
  EXPECT_EQ(parentOf(emea), sales) << "the subfolder keeps its parent that is gone";
  EXPECT_TRUE(store_->deleteFolder(sales, error)) << "no row to delete is no failure";

  int parent = -7;
  // Unlike a delete or rename, asking for the parent of a missing folder is a failure, and the out
  // parameter keeps its marker.
  EXPECT_FALSE(store_->getFolderParent(sales, &parent));
  EXPECT_EQ(parent, -7);
}

TEST_P(MetaFoldersTest, AFolderNeverMovesUnderItself) {
  // moved and refused are separate because moving a folder onto itself fails without the RL1257
  // message, while a move into its own subtree logs it.
  struct Case {
    const char* name;
    const char* folder;  // the folder moved, then its new parent, by name; "" is the root
    const char* newParent;
    bool moved;
    bool refused;  // RL1257
  };
  // The check climbs from the new parent. From c it goes to b and then a, the folder being moved,
  // so the move is refused. From x it goes to y and back to x, reaching neither a nor the root, so
  // the climb has to notice the loop to end at all. From 999 there is no row to climb, and the
  // move goes ahead.
  const Case cases[] = {
      {"self", "a", "a", false, false},
      {"under its child", "a", "b", false, true},
      {"under its grandchild", "a", "c", false, true},
      {"under a parent whose ancestors loop", "a", "x", false, true},
      {"under a sibling", "c", "d", true, false},
      {"to the root", "c", "", true, false},
      {"under a missing parent", "b", "missing", true, false},
  };
  for (const Case& c : cases) {
    run("DELETE FROM " + table("FOLDER"));
    // a > b > c and d at the top; x and y each other's parent.
    std::map<std::string, int> ids{{"", 0}, {"missing", 999}};
    ids["a"] = folder(0, "a");
    ids["b"] = folder(ids["a"], "b");
    ids["c"] = folder(ids["b"], "c");
    ids["d"] = folder(0, "d");
    ids["x"] = folder(0, "x");
    ids["y"] = folder(ids["x"], "y");
    // The loop is written by SQL because y's id is not known when x is created, and moveFolder
    // would refuse to put x under its own child.
    run("UPDATE " + table("FOLDER") + " SET FLDR_PAR=? WHERE FLDR_ID=?", {ids["y"], ids["x"]});
    const int moved = ids[c.folder];
    const int before = parentOf(moved);

    LogCapture log;
    // Clearing after the setup makes the call counts below cover moveFolder alone, not the
    // statements that built the tree.
    forwarding_->clear();
    EXPECT_EQ(store_->moveFolder(moved, ids[c.newParent]), c.moved) << c.name;
    EXPECT_EQ(parentOf(moved), c.moved ? ids[c.newParent] : before) << c.name;
    EXPECT_EQ(log.hasPrefix("RL1257:", 5), c.refused) << c.name;
    // The decision has to fall before any write; an UPDATE that was later undone would also leave
    // the parent unchanged, so the count is checked as well.
    if (!c.moved) {
      EXPECT_EQ(forwarding_->calls("paramExec"), 0) << c.name << ": no UPDATE";
    }
  }

  // A failed read of the new parent's chain is no answer: nothing moves, and the reason is logged.
  run("DELETE FROM " + table("FOLDER"));
  const int a = folder(0, "a");
  const int d = folder(0, "d");
  forwarding_->clear();
  forwarding_->failCall("paramSelect");
  LogCapture log;
  EXPECT_FALSE(store_->moveFolder(a, d));
  EXPECT_EQ(forwarding_->calls("paramExec"), 0);
  EXPECT_EQ(storeErrors(log), 1u);
  // A failed read must not be reported as a loop, since nothing is known about the chain.
  EXPECT_FALSE(log.hasPrefix("RL1257:", 5));
  EXPECT_EQ(parentOf(a), 0);
}

TEST_P(MetaFoldersTest, TheSharedDataFolderIsMadeOnce) {
  // The start values differ, so two calls that wrote nothing could not pass as equal.
  int first = -1, second = -2;
  ASSERT_TRUE(store_->getSharedDataFolder(&first));
  ASSERT_TRUE(store_->getSharedDataFolder(&second));
  EXPECT_EQ(first, second);
  // Comparing the whole top level, and not just the two ids, shows that the second call added no
  // further folder.
  EXPECT_EQ(query("SELECT FLDR_ID FROM " + table("FOLDER") + " WHERE FLDR_PAR=0"),
            std::vector<std::string>{std::to_string(first)});

  // A failed lookup makes no other one.
  run("DELETE FROM " + table("FOLDER"));
  forwarding_->clear();
  forwarding_->failCall("paramSelect");
  int id = -3;
  // A lookup that fails must not be taken for one that finds nothing, or each database error could
  // add a second shared folder. The untouched id counter shows that creation was not even started.
  EXPECT_FALSE(store_->getSharedDataFolder(&id));
  EXPECT_EQ(id, -3);
  EXPECT_TRUE(query("SELECT FLDR_ID FROM " + table("FOLDER")).empty());
  EXPECT_EQ(forwarding_->calls("getNextId"), 0);
}

TEST_P(MetaFoldersTest, AFailedIdOrInsertMakesNoFolderAndSaysWhy) {
  struct Case {
    const char* name;
    bool refuseInsert;  // else the id counter fails
  };
  for (const Case c : {Case{"id counter", false}, Case{"insert", true}}) {
    if (c.refuseInsert)
      refuse("FOLDER", StoreStatementKind::kInsert);
    else
      forwarding_->failCall("getNextId");
    LogCapture log;
    // The marker must also survive the insert case, where an id was drawn before the statement was
    // refused.
    int id = -4;
    EXPECT_FALSE(store_->insertFolder(0, "x", &id)) << c.name;
    EXPECT_EQ(id, -4) << c.name;
    // insertFolder has no error parameter, so the log is where the reason shows, and it should be
    // there once.
    EXPECT_EQ(storeErrors(log), 1u) << c.name;
    EXPECT_TRUE(query("SELECT FLDR_ID FROM " + table("FOLDER")).empty()) << c.name;
  }
}

// Collects the traced SQL in order for comparison. Status texts are dropped and answered with
// true.
class TraceRecorder final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString& message) override { traced.push_back(message.str()); }
  std::vector<std::string> traced;
};

TEST_P(MetaFoldersTest, NormalizingFillsMissingNamesOnce) {
  const std::string folders = table("FOLDER");
  // The rows are written by SQL because insertFolder fills NAM_NORM itself. They cover NULL, an
  // empty string, a name already normalized, and a folder whose own name is empty.
  run("INSERT INTO " + folders +
      " (FLDR_ID, FLDR_PAR, FLDR_NAM, NAM_NORM) VALUES "
      "(1, 0, 'Sales', NULL), (2, 1, 'EMEA', ''), (3, 0, 'Kept', 'kept'), (4, 0, '', NULL)");
  TraceRecorder callback;
  ZrbString error;
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture log;
  ASSERT_TRUE(store_->normalizeFolderNames(&callback, error)) << error.str();
  EXPECT_TRUE(log.hasPrefix("Ensure normalized folder names for search and uniqueness.", 1));
  EXPECT_EQ(query("SELECT FLDR_ID, NAM_NORM FROM " + folders + " ORDER BY FLDR_ID"),
            (std::vector<std::string>{"1|sales", "2|emea", "3|kept", "4|"}));
  // Rows 1 and 2 both needed an update, yet two traces are expected in all: the select and one
  // update, so the statement is traced once and not per row.
  ASSERT_EQ(callback.traced.size(), 2u);
  EXPECT_EQ(callback.traced[0], "SELECT FLDR_ID, FLDR_NAM FROM " + folders +
                                    " WHERE NAM_NORM IS NULL OR NAM_NORM = ''");
  EXPECT_EQ(callback.traced[1], "UPDATE " + folders + " SET NAM_NORM = ? WHERE FLDR_ID = ?");

  forwarding_->clear();
  // Row 4 still matches the select, because an empty name normalizes to an empty one, so the store
  // has to see that there is nothing to write. This run also shows that the callback may be null.
  ASSERT_TRUE(store_->normalizeFolderNames(nullptr, error));
  EXPECT_EQ(forwarding_->calls("paramExec"), 0) << "a second run changes nothing";

  // A failed update reports the data access's text and keeps the rows updated before it.
  run("UPDATE " + folders + " SET NAM_NORM = NULL");
  // The second update fails, so one row is already done; finding exactly one filled name below
  // means that the updates are not rolled back together.
  forwarding_->failCall("paramExec", 2);
  error = ZrbString("");
  EXPECT_FALSE(store_->normalizeFolderNames(nullptr, error));
  EXPECT_EQ(error.str(), dataAccess().getErrorMessage().str());
  EXPECT_EQ(query("SELECT FLDR_ID FROM " + folders + " WHERE NAM_NORM IS NOT NULL").size(), 1u);
}

ZR_STORE_TEST_ENGINES(MetaFoldersTest);

}  // namespace
