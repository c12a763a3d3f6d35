#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_dac_cursor.h"
#include "dataaccess/repos_cache_cursor.h"
#include "dataaccess/repos_data_cursor.h"
#include "platform/dac/dac.h"
#include "tests/dataaccess/rda_sqlite_fixture.h"

namespace {

// Unique pointers for the in-memory cursors, which are ended through release() as well.
template <typename Cursor>
using MemoryCursorPtr = ZrReleasePtr<Cursor>;

// Expects every value reading of column to give the empty answers.
void expectEmptyValue(ReposDataAccessCursor& cursor, int column) {
  SCOPED_TRACE(column);
  EXPECT_EQ(cursor.getString(column).str(), "");
  EXPECT_EQ(cursor.getInt(column), 0);
  EXPECT_EQ(cursor.getDouble(column), 0.0);
  EXPECT_TRUE(cursor.isNull(column));
  EXPECT_TRUE(cursor.getValue(column).isNull());
}

// A column the cursor does not have: no name and an empty value without a type.
void expectNoColumn(ReposDataAccessCursor& cursor, int column) {
  SCOPED_TRACE(column);
  EXPECT_EQ(cursor.getColName(column).str(), "");
  expectEmptyValue(cursor, column);
  EXPECT_EQ(cursor.getValue(column).getType(), ZRB_TYPE_NONE);
}

class RdaCursorTest : public RdaSqliteTest {
 protected:
  void SetUp() override {
    RdaSqliteTest::SetUp();
    if (HasFatalFailure()) return;
    const ZrbDatavar one(1), half(0.5), text("first"), two(2), nothing;
    ASSERT_TRUE(
        dataAccess_->paramExec("INSERT INTO T VALUES (?, ?, ?)", nullptr, {one, half, text}));
    ASSERT_TRUE(dataAccess_->paramExec("INSERT INTO T VALUES (?, ?, ?)", nullptr,
                                       {two, nothing, nothing}));
  }

  ReposCursorPtr selectAll() {
    ReposCursorPtr cursor(dataAccess_->paramSelect("SELECT I, R, S FROM T ORDER BY I"));
    EXPECT_NE(cursor, nullptr) << lastError();
    return cursor;
  }

  // Reads the two rows of T in order and checks them.
  static void expectRowsOfT(ReposDataAccessCursor& cursor) {
    ASSERT_EQ(cursor.getNumCols(), 3);
    EXPECT_EQ(cursor.getColName(2).str(), "S");
    ASSERT_EQ(cursor.next(), kReposCursorRow);
    EXPECT_EQ(cursor.getValue(0), ZrbDatavar(1));
    EXPECT_EQ(cursor.getValue(1), ZrbDatavar(0.5));
    EXPECT_EQ(cursor.getString(2).str(), "first");
    ASSERT_EQ(cursor.next(), kReposCursorRow);
    EXPECT_EQ(cursor.getInt(0), 2);
    EXPECT_TRUE(cursor.isNull(1));
    // A NULL read as text still tests as null.
    EXPECT_TRUE(cursor.getValue(2).isNull());
    EXPECT_EQ(cursor.getString(2).str(), "");
    EXPECT_EQ(cursor.next(), kReposCursorEnd);
  }
};

TEST_F(RdaCursorTest, LiveCursorGivesRowsThenTheEndThenErrors) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  expectRowsOfT(*cursor);
  EXPECT_EQ(cursor->next(), kReposCursorError) << "the library objects went at the end";
  EXPECT_EQ(cursor->getNumCols(), 0);
  expectNoColumn(*cursor, 0);
  EXPECT_FALSE(cursor->cacheAll());

  const ZrbDatavar none(99);
  ReposCursorPtr empty(dataAccess_->paramSelect("SELECT I FROM T WHERE I = ?", {none}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->next(), kReposCursorEnd);
  EXPECT_EQ(empty->next(), kReposCursorError);
}

// The readers of the current row agree with the value read whole, whatever the stored type.
TEST_F(RdaCursorTest, TypedReadersAgreeWithTheValueReadWhole) {
  ReposCursorPtr cursor(dataAccess_->paramSelect(
      "SELECT 12, 2.0, 2.5, '12', ' 7 ', 'abc', NULL, 9007199254740993, 1e20, ''"));
  ASSERT_NE(cursor, nullptr) << lastError();
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  for (int column = 0; column < cursor->getNumCols(); ++column) {
    SCOPED_TRACE(column);
    const ZrbDatavar whole = cursor->getValue(column);
    EXPECT_EQ(cursor->getInt(column), whole.asInt());
    EXPECT_EQ(cursor->getDouble(column), whole.asDouble());
    EXPECT_EQ(cursor->isNull(column), whole.isNull());
    EXPECT_EQ(cursor->getString(column).str(), whole.asString().str());
  }
}

// A row is read under the data access's lock once, by next: its values are read while another
// thread holds the lock.
TEST_F(RdaCursorTest, ReadingTheCurrentRowWaitsForNoLock) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  RDA_BaseImpl& frame = dynamic_cast<RDA_BaseImpl&>(*dataAccess_);
  ASSERT_TRUE(frame.isLockingEnabled());
  std::promise<void> held;
  std::promise<void> done;
  std::thread holder([&] {
    frame.acquireLock("TEST", 7);
    held.set_value();
    done.get_future().wait();
    frame.releaseLock();
  });
  held.get_future().wait();
  auto reading = std::async(std::launch::async, [&] {
    return cursor->getInt(0) == 1 && cursor->getDouble(1) == 0.5 &&
           cursor->getString(2).str() == "first" && !cursor->isNull(2) &&
           cursor->getValue(0) == ZrbDatavar(1);
  });
  const bool finished = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  done.set_value();
  holder.join();
  EXPECT_TRUE(finished) << "a reader of the current row waited for the lock";
  EXPECT_TRUE(reading.get());
}

TEST_F(RdaCursorTest, ColumnIndexesOutsideTheResultReadAsEmpty) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  expectEmptyValue(*cursor, 0);  // before the first row
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  for (int column : {-1, 3, 1000}) expectNoColumn(*cursor, column);
  ASSERT_TRUE(cursor->cacheAll());
  for (int column : {-1, 3, 1000}) expectNoColumn(*cursor, column);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  for (int column : {-1, 3, 1000}) expectNoColumn(*cursor, column);
}

TEST_F(RdaCursorTest, CachedCursorWalksItsRowsAgain) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(cursor->cacheAll());
  ASSERT_TRUE(cursor->cacheAll()) << "a second call finds it cached";
  // Every row is in memory: the file is free for another connection's writes.
  SqlitePtr<SqliteDatabase> other(openSqliteDatabase(path_));
  ASSERT_NE(other, nullptr);
  other->setBusyTimeout(0);
  EXPECT_TRUE(other->execute("INSERT INTO T (I) VALUES (3)")) << other->getErrorMessage().str();

  expectRowsOfT(*cursor);
  expectRowsOfT(*cursor);  // after the end, next starts again at the first row
}

TEST_F(RdaCursorTest, CacheAllKeepsTheRowsNotYetRead) {
  ReposCursorPtr cursor = selectAll();
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  ASSERT_TRUE(cursor->cacheAll());
  ASSERT_EQ(cursor->next(), kReposCursorRow);
  EXPECT_EQ(cursor->getInt(0), 2) << "the row already read is not cached";
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

// The second row of T makes the engine fail while it is read (integer overflow).
constexpr const char* kFailsAtSecondRow =
    "SELECT CASE WHEN I = 2 THEN abs(-9223372036854775807 - 1) ELSE I END FROM T ORDER BY rowid";

TEST_F(RdaCursorTest, ResultFailingPartWayKeepsTheRowsReadAndNeverReportsThemAll) {
  ReposCursorPtr cached(dataAccess_->paramSelect(kFailsAtSecondRow));
  ASSERT_NE(cached, nullptr) << lastError();
  EXPECT_FALSE(cached->cacheAll());
  EXPECT_FALSE(cached->cacheAll()) << "asked again, the rest is still not in memory";
  ASSERT_EQ(cached->next(), kReposCursorRow);
  EXPECT_EQ(cached->getInt(0), 1);
  EXPECT_EQ(cached->next(), kReposCursorEnd);

  ReposCursorPtr source(dataAccess_->paramSelect(kFailsAtSecondRow));
  ASSERT_NE(source, nullptr) << lastError();
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  EXPECT_FALSE(copy->cache(*source));
  ASSERT_EQ(copy->next(), kReposCursorRow);
  EXPECT_EQ(copy->getInt(0), 1);
  EXPECT_EQ(copy->next(), kReposCursorEnd);
}

TEST_F(RdaCursorTest, CopyOutlivesTheDataAccessThatMadeTheResult) {
  ReposCursorPtr source = selectAll();
  ASSERT_NE(source, nullptr);
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  ASSERT_TRUE(copy->cache(*source));
  source.reset();
  dataAccess_.reset();
  expectRowsOfT(*copy);
  expectRowsOfT(*copy);
  EXPECT_TRUE(copy->cacheAll());
}

TEST_F(RdaCursorTest, CopyOfAResultWithoutColumnsFails) {
  ReposCursorPtr update(dataAccess_->paramSelect("UPDATE T SET I = I"));
  ASSERT_NE(update, nullptr) << lastError();
  EXPECT_FALSE(update->cacheAll()) << "nothing to cache";
  MemoryCursorPtr<ReposCacheCursor> copy(new ReposCacheCursor());
  EXPECT_FALSE(copy->cache(*update));
  EXPECT_EQ(copy->getNumCols(), 0);
  EXPECT_EQ(copy->next(), kReposCursorError);
}

TEST(ReposDataCursorTest, FilledByCodeAndReadLikeAResult) {
  MemoryCursorPtr<ReposDataCursor> cursor(new ReposDataCursor());
  EXPECT_FALSE(cursor->setNumCols(0));
  EXPECT_EQ(cursor->next(), kReposCursorError) << "no columns";

  ASSERT_TRUE(cursor->setNumCols(2));
  cursor->setValue(0, ZrbDatavar(5));  // no row yet: nothing happens
  cursor->setColName(0, ZrbString("name"));
  cursor->setColName(1, ZrbString("field"));
  cursor->setColName(2, ZrbString("beyond"));
  EXPECT_EQ(cursor->addRow(), 1);
  cursor->setValue(0, ZrbDatavar("idx1"));
  cursor->setValue(1, ZrbDatavar("A, B"));
  cursor->setValue(2, ZrbDatavar("beyond"));
  EXPECT_EQ(cursor->addRow(), 2);
  cursor->setValue(0, ZrbDatavar(7));
  cursor->rewind();

  EXPECT_EQ(cursor->getNumCols(), 2);
  EXPECT_EQ(cursor->getColName(1).str(), "field");
  expectNoColumn(*cursor, 2);
  for (int column : {0, 1}) {  // no row before the first next
    expectEmptyValue(*cursor, column);
    EXPECT_EQ(cursor->getValue(column).getType(), ZRB_TYPE_NONE);
  }
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(cursor->getString(0).str(), "idx1");
    EXPECT_EQ(cursor->getString(1).str(), "A, B");
    ASSERT_EQ(cursor->next(), kReposCursorRow);
    EXPECT_EQ(cursor->getInt(0), 7);
    EXPECT_DOUBLE_EQ(cursor->getDouble(0), 7.0);
    EXPECT_TRUE(cursor->isNull(1)) << "a value never set";
    EXPECT_EQ(cursor->next(), kReposCursorEnd);
  }

  cursor->clear();
  EXPECT_EQ(cursor->getNumCols(), 2) << "the column count stays";
  expectNoColumn(*cursor, 0);
  EXPECT_EQ(cursor->next(), kReposCursorEnd);
}

// A result of the connection library over the same file, read through the cursor of the
// database back end.
TEST_F(RdaCursorTest, ConnectionLibraryResultReadsLikeAFileResult) {
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ASSERT_NE(source, nullptr);
  ZrbString name;
  ASSERT_TRUE(source->connect("FILE=" + path_ + ";ZRXTYPE=SQLITE", &name))
      << source->getErrorMessage().str();
  DacPtr<DacConnection> connection(source->getConnection(name.view()));
  ASSERT_NE(connection, nullptr);
  RDA_BaseImpl& owner = dynamic_cast<RDA_BaseImpl&>(*dataAccess_);

  DacPtr<DacStatement> statement(
      connection->prepare("SELECT I, R, S FROM T WHERE I >= ? ORDER BY I"));
  ASSERT_NE(statement, nullptr) << connection->getErrorMessage().str();
  ASSERT_TRUE(statement->setParameter(0, ZrbDatavar(1)));
  DacPtr<DacCursor> result(statement->select());
  ASSERT_NE(result, nullptr) << statement->getErrorMessage().str();
  ReposCursorPtr cursor(
      new RDA_DACCursor(owner, std::move(result), std::move(statement), ZrbString("")));
  expectRowsOfT(*cursor);
  EXPECT_EQ(cursor->next(), kReposCursorError);

  ReposCursorPtr cached(new RDA_DACCursor(
      owner, DacPtr<DacCursor>(connection->query("SELECT I, R, S FROM T ORDER BY I")), nullptr,
      ZrbString("SELECT I, R, S FROM T ORDER BY I")));
  ASSERT_EQ(cached->next(), kReposCursorRow);
  expectNoColumn(*cached, 3);
  ASSERT_TRUE(cached->cacheAll());
  EXPECT_EQ(cached->next(), kReposCursorRow);
  EXPECT_EQ(cached->getInt(0), 2);
  EXPECT_EQ(cached->next(), kReposCursorEnd);
  EXPECT_EQ(cached->next(), kReposCursorRow) << "cached rows start again";
}

}  // namespace
