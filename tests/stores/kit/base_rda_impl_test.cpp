// The store base: cursors copied into memory, the data access a store leaves open, and the
// operations every store interface opens with.

#include <gtest/gtest.h>

#include <memory>

#include "stores/metadata/meta_rdaimpl.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

// A cursor of two columns and the given rows whose reading can fail part way.
class ScriptedCursor final : public ReposDataAccessCursor {
 public:
  ScriptedCursor(int rows, bool failAfterRows, bool* released)
      : rows_(rows), fail_(failAfterRows), released_(released) {}
  // position_ counts the rows already served and stops at rows_. With two rows the calls leave it
  // at 1, then 2, and further calls keep returning the same closing code, kReposCursorError or
  // kReposCursorEnd.
  int next() override {
    if (position_ < rows_) return ++position_, kReposCursorRow;
    return fail_ ? kReposCursorError : kReposCursorEnd;
  }
  int getNumCols() override { return 2; }
  ZrbString getColName(int column) override { return column == 0 ? "ID" : "NAME"; }
  ZrbString getString(int column) override { return getValue(column).asString(); }
  int getInt(int column) override { return getValue(column).asInt(); }
  double getDouble(int column) override { return getValue(column).asDouble(); }
  bool isNull(int) override { return false; }
  ZrbDatavar getValue(int column) override {
    // Values are derived from position_ instead of being stored, so the first row reads as 1 and
    // "row 1". A read is meaningful only after next() has returned a row.
    return column == 0 ? ZrbDatavar(position_)
                       : ZrbDatavar(ZrbString("row " + std::to_string(position_)));
  }
  // The flag belongs to the test and must outlive the cursor. That is how a test can still see the
  // release after the object has deleted itself.
  void release() override {
    *released_ = true;
    delete this;
  }
  bool cacheAll() override { return true; }

 private:
  // With a private destructor the cursor can't live on the stack or be deleted from outside, so
  // release() is the one way to end it.
  ~ScriptedCursor() override = default;
  int rows_;
  int position_ = 0;
  bool fail_;
  bool* released_;
};

TEST(CacheCursorTest, AGoodCursorIsCopiedAndReleased) {
  ProbeStore store(nullptr);
  bool released = false;
  ReposDataAccessCursor* source = new ScriptedCursor(2, false, &released);
  ReposDataAccessCursor* copy = store.cacheCursor(source);
  ASSERT_NE(copy, nullptr);
  // The source has already deleted itself by now, so only its address is compared and it must not
  // be read.
  EXPECT_NE(copy, source);
  EXPECT_TRUE(released) << "the source is released once copied";
  EXPECT_EQ(cursorRows(copy), (std::vector<std::string>{"1|row 1", "2|row 2"}));
}

TEST(CacheCursorTest, ACursorThatCannotBeCopiedIsReturnedItself) {
  ProbeStore store(nullptr);
  bool released = false;
  // One row is served before the error, so the copy fails part way and not at the first read.
  ReposDataAccessCursor* source = new ScriptedCursor(1, true, &released);
  EXPECT_EQ(store.cacheCursor(source), source);
  EXPECT_FALSE(released);
  // The failed copy left ownership with the caller, so the test has to release the source itself.
  source->release();
}

TEST(CacheCursorTest, NoCursorLogsMissingObject) {
  LogCapture log;
  ProbeStore store(nullptr);
  EXPECT_EQ(store.cacheCursor(nullptr), nullptr);
  EXPECT_TRUE(log.hasPrefix("RL1161:", 5));
}

class StoreBaseTest : public StoreTest {
 protected:
  StoreTables tables() const override { return {"IMPRCS", "IMPDEP"}; }
};

TEST_P(StoreBaseTest, ReleasingAStoreLeavesItsDataAccessOpen) {
  MetadataRepositoryDataAccess* first = new MetadataRDAImpl(&dataAccess());
  MetadataRepositoryDataAccess* second = new MetadataRDAImpl(&dataAccess());
  int id = 0;
  ASSERT_TRUE(first->insertResource("a", "A", "Table", &id));
  first->release();
  EXPECT_TRUE(second->resourceExists("Table", "A")) << "another store over it still works";
  second->release();
  // Both stores are gone here, and the fixture still queries through the shared data access.
  EXPECT_EQ(query("SELECT RCS_NM FROM " + table("IMPRCS")), std::vector<std::string>{"a"});
}

TEST_P(StoreBaseTest, TransactionsAndErrorTextAreTheDataAccesss) {
  ZrReleasePtr<MetadataRDAImpl> store(new MetadataRDAImpl(&dataAccess()));
  EXPECT_EQ(store->getErrorMessage().str(), dataAccess().getErrorMessage().str());
  ASSERT_TRUE(store->beginTransaction(false, nullptr));
  EXPECT_TRUE(dataAccess().inTransaction());
  // The insert has to succeed inside the transaction, or the empty table checked at the end would
  // say nothing about the rollback.
  ASSERT_TRUE(store->insertDependency(2, 1));
  // False rolls back, where true would commit.
  ASSERT_TRUE(store->endTransaction(false));
  EXPECT_FALSE(dataAccess().inTransaction());
  EXPECT_TRUE(query("SELECT RCS_ID FROM " + table("IMPDEP")).empty()) << "rolled back";
}

ZR_STORE_TEST_ENGINES(StoreBaseTest);

}  // namespace
