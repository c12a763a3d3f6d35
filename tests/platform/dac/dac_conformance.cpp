/*
 * Puts one set of behavioural checks to each database given as a test parameter, through the
 * connection, statement, cursor, table definition and bulk loader interfaces. The fixture opens
 * the database, connects a data source to it and holds one connection; a test that has to look at
 * the data from outside opens a second connection from the same source. A typical test creates a
 * small table, acts on it through the calls being checked, and reads the result back with a
 * separate query. Refused calls are checked by their result and, in many cases, by the message
 * they leave on the object that refused.
 */
#include "tests/platform/dac/dac_conformance.h"

#include <utility>

#include "zorvanex/zrb_date.h"

namespace {

bool sameName(const ZrbString& a, std::string_view b) { return a.compare(b, false) == 0; }

// Index rows of a cursor from getIndexInfo: (index name, column name) of every row describing an
// index, in cursor order, names upper-cased.
std::vector<std::pair<std::string, std::string>> indexRows(DacCursor* cursor, int* statistics) {
  // The caller's count starts from zero on each call, so the same variable can be passed again for
  // another cursor.
  std::vector<std::pair<std::string, std::string>> rows;
  *statistics = 0;
  while (cursor->next() == DAC_CURSOR_ROW) {
    // A zero in column 6 marks a row about the table itself. It is counted apart, so that the
    // returned list holds index rows alone.
    if (cursor->getValue(6).asInt() == 0) {
      ++*statistics;
      continue;
    }
    // A compound index gives one entry for each of its columns, with the index name repeated.
    // Upper-casing lets the expected lists be written one way whatever case the engine reports.
    rows.emplace_back(cursor->getValue(5).asString().uppercase().str(),
                      cursor->getValue(8).asString().uppercase().str());
  }
  return rows;
}

}  // namespace

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// failure output, so it has to stay in the namespace of the target type.
void PrintTo(const DacConformanceTarget& target, std::ostream* out) { *out << target.name; }

// The result becomes the suffix of the test's name. GoogleTest needs these suffixes to be
// non-empty, unique and made of ASCII letters and digits, so the target names must keep to that.
std::string dacConformanceTargetName(const ::testing::TestParamInfo<DacConformanceTarget>& info) {
  return info.param.name;
}

// The steps build on one another: each handle comes from the one before it. A failed assertion or
// a skip leaves this method at once with the later members still null; GoogleTest then passes over
// the test body but still calls TearDown.
void DacConformanceTest::SetUp() {
  std::string skipReason;
  database_ = GetParam().open(&skipReason);
  // A target that cannot be opened skips its tests with the reason that open() filled in, instead
  // of failing them.
  if (database_ == nullptr) GTEST_SKIP() << skipReason;
  schema_ = database_->schema();
  dataSource_.reset(dacCreateDataSource());
  ASSERT_NE(dataSource_, nullptr);
  // connect() also fills in sourceName_, which the connection below and openSecondConnection()
  // both use to ask for a session.
  ASSERT_TRUE(dataSource_->connect(database_->connectionText(), &sourceName_))
      << dataSource_->getErrorMessage().str();
  connection_.reset(dataSource_->getConnection(sourceName_.view()));
  ASSERT_NE(connection_, nullptr) << dataSource_->getErrorMessage().str();
}

void DacConformanceTest::TearDown() {
  // Released in the reverse order of SetUp, so that the connection goes before its data source and
  // the data source before the database beneath it.
  connection_.reset();
  dataSource_.reset();
  database_.reset();
}

// Without a schema the name stays bare: "T1" gives "T1", and with schema "S" it gives "S.T1".
// Nothing is quoted, so the names used must be valid as plain SQL identifiers.
std::string DacConformanceTest::table(const std::string& name) const {
  return schema_.empty() ? name : schema_ + "." + name;
}

DacPtr<DacConnection> DacConformanceTest::openSecondConnection() {
  DacPtr<DacConnection> second(dataSource_->getConnection(sourceName_.view()));
  // A function that returns a value cannot use the ASSERT macros, which return nothing. The
  // failure is recorded here, and callers check for null before they use the result.
  EXPECT_NE(second, nullptr) << dataSource_->getErrorMessage().str();
  return second;
}

void DacConformanceTest::execute(const std::string& sql) {
  // The assertion returns from this helper alone. The test is marked as failed, but the calling
  // test body goes on with its next line.
  ASSERT_TRUE(connection_->executeDirect(sql))
      << sql << ": " << connection_->getErrorMessage().str();
}

// Reads the whole result into memory, so the rows stay usable after the cursor is gone. Failures
// are recorded without stopping the test and give an empty or shortened list, which is why callers
// assert the number of rows before they index into it.
std::vector<std::vector<ZrbDatavar>> dacQueryRows(DacConnection* on, const std::string& sql) {
  std::vector<std::vector<ZrbDatavar>> rows;
  DacPtr<DacCursor> cursor(on->query(sql));
  EXPECT_NE(cursor, nullptr) << sql << ": " << on->getErrorMessage().str();
  if (cursor == nullptr) return rows;
  int result;
  while ((result = cursor->next()) == DAC_CURSOR_ROW) {
    std::vector<ZrbDatavar> row;
    for (int i = 0; i < cursor->getColumnCount(); ++i) row.push_back(cursor->getValue(i));
    rows.push_back(std::move(row));
  }
  // The loop stops at any code other than a row, so the last code has to show whether the rows
  // were read to their end or an error cut them short.
  EXPECT_EQ(result, DAC_CURSOR_END) << cursor->getErrorMessage().str();
  return rows;
}

std::vector<std::vector<ZrbDatavar>> DacConformanceTest::queryRows(const std::string& sql,
                                                                   DacConnection* on) {
  // A null connection stands for the fixture's own one; tests pass another to see the data from a
  // different session.
  return dacQueryRows(on != nullptr ? on : connection_.get(), sql);
}

int64_t DacConformanceTest::countRows(const std::string& tableName, DacConnection* on) {
  auto rows = queryRows("SELECT COUNT(*) FROM " + table(tableName), on);
  // COUNT(*) without grouping gives exactly one row. Any other number means that the query failed,
  // and -1 then cannot match a real count.
  return rows.size() == 1 ? rows[0][0].asInt64() : -1;
}

// Builds the table from generated SQL, so the tests using it depend on getCreateSql() as well. ID
// is the primary key and refuses duplicates, which the bulk load test relies on; R and S accept
// NULL, so rows may be inserted with an ID alone.
void DacConformanceTest::createSampleTable(const std::string& name) {
  // An empty table name asks for a blank definition to be filled in, not for that of an existing
  // table.
  DacPtr<DacTableDefinition> definition(connection_->getTableDefinition("", schema_, ""));
  ASSERT_NE(definition, nullptr) << connection_->getErrorMessage().str();
  ASSERT_TRUE(definition->setName(name));
  DacColumn* id = definition->addColumn("ID", ZRB_TYPE_INTEGER, 0);
  ASSERT_NE(id, nullptr) << definition->getErrorMessage().str();
  id->setPrimaryKey(true);
  id->setNotNull(true);
  ASSERT_NE(definition->addColumn("R", ZRB_TYPE_REAL, 0), nullptr);
  ASSERT_NE(definition->addColumn("S", ZRB_TYPE_STRING, 40), nullptr);
  ZrbString sql = definition->getCreateSql();
  // A null string, as opposed to an error code, is how the definition reports that it could not
  // build the statement.
  ASSERT_FALSE(sql.isNull()) << definition->getErrorMessage().str();
  execute(sql.str());
}

// Rows read back with the codes of the interface and values typed by the engine.
TEST_P(DacConformanceTest, CursorWalksRowsWithTypedValues) {
  createSampleTable("T1");
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("T1") + " (ID, R, S) VALUES (?, ?, ?)"));
  ASSERT_NE(insert, nullptr) << connection()->getErrorMessage().str();
  // The values are picked for their edges: a text with a two-byte UTF-8 character, a number far
  // beyond the range of a float, and an empty text that must not turn into NULL.
  const struct {
    int id;
    double real;
    const char* text;
  } rows[] = {{1, 1.5, "one"}, {2, -0.25, "zwei \xC3\xBC"}, {3, 1e300, ""}};
  for (const auto& row : rows) {
    ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(row.id)));
    ASSERT_TRUE(insert->setParameter(1, ZrbDatavar(row.real)));
    ASSERT_TRUE(insert->setParameter(2, ZrbDatavar(row.text)));
    // Starting at -1 makes an execute() that reports no count fail the check, since neither 0 nor
    // 1 is there by chance.
    int changed = -1;
    ASSERT_TRUE(insert->execute(&changed)) << insert->getErrorMessage().str();
    EXPECT_EQ(changed, 1);
  }

  DacPtr<DacCursor> cursor(
      connection()->query("SELECT ID, R, S FROM " + table("T1") + " ORDER BY ID"));
  ASSERT_NE(cursor, nullptr) << connection()->getErrorMessage().str();
  ASSERT_EQ(cursor->getColumnCount(), 3);
  EXPECT_TRUE(sameName(cursor->getColumnName(0), "ID"));
  EXPECT_TRUE(sameName(cursor->getColumnName(2), "S"));
  for (const auto& row : rows) {
    ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
    ZrbDatavar id = cursor->getValue(0);
    ZrbDatavar real = cursor->getValue(1);
    ZrbDatavar text = cursor->getValue(2);
    EXPECT_EQ(id.getType(), ZRB_TYPE_INTEGER);
    EXPECT_EQ(id.asInt(), row.id);
    EXPECT_EQ(real.getType(), ZRB_TYPE_REAL);
    EXPECT_DOUBLE_EQ(real.asDouble(), row.real);
    EXPECT_EQ(text.getType(), ZRB_TYPE_STRING);
    EXPECT_FALSE(text.isNull()) << "an empty text is not a NULL";
    EXPECT_EQ(text.asString().str(), row.text);
  }
  EXPECT_EQ(cursor->next(), DAC_CURSOR_END);
  EXPECT_EQ(cursor->next(), DAC_CURSOR_END) << "the end repeats";
  EXPECT_EQ(cursor->getValue(0).getType(), ZRB_TYPE_NONE) << "no current row after the end";
}

// A NULL has to keep the type of its column, so that it can be told from the untyped value a
// cursor gives when it has no current row.
TEST_P(DacConformanceTest, NullReadsAsNullOfTheColumnType) {
  createSampleTable("T1");
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("T1") + " (ID, R, S) VALUES (?, ?, ?)"));
  ASSERT_NE(insert, nullptr) << connection()->getErrorMessage().str();
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(7)));
  // A NULL without type takes the declared type; a typed NULL keeps its own.
  ASSERT_TRUE(insert->describeParameter(1, ZRB_TYPE_REAL, 0));
  ASSERT_TRUE(insert->setParameter(1, ZrbDatavar()));
  ASSERT_TRUE(insert->setParameter(2, ZrbDatavar::nullOf(ZRB_TYPE_STRING)));
  ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();

  DacPtr<DacCursor> cursor(connection()->query("SELECT ID, R, S FROM " + table("T1")));
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
  // R was bound as an untyped NULL and S as a typed one; both have to read back the same way, null
  // and with the type of their column.
  const struct {
    int column;
    int type;
  } expected[] = {{1, ZRB_TYPE_REAL}, {2, ZRB_TYPE_STRING}};
  for (const auto& e : expected) {
    ZrbDatavar value = cursor->getValue(e.column);
    EXPECT_TRUE(value.isNull()) << "column " << e.column;
    EXPECT_EQ(value.getType(), e.type) << "column " << e.column;
  }
  EXPECT_EQ(cursor->getValue(0).asInt(), 7);
}

TEST_P(DacConformanceTest, ColumnsOutOfRangeAndReadsWithoutRowGiveEmptyValues) {
  createSampleTable("T1");
  execute("INSERT INTO " + table("T1") + " (ID, R, S) VALUES (1, 2.5, 'x')");
  DacPtr<DacCursor> cursor(connection()->query("SELECT ID, S FROM " + table("T1")));
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->getValue(0).getType(), ZRB_TYPE_NONE) << "before the first row";
  ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
  // Two columns are selected, so 0 and 1 are valid and 2 is the first position past the end.
  for (int column : {-1, 2, 1000}) {
    EXPECT_EQ(cursor->getValue(column).getType(), ZRB_TYPE_NONE) << column;
    EXPECT_TRUE(cursor->getColumnName(column).isNull()) << column;
  }
  // The refused reads must leave the current row in place, so a valid column still gives its text.
  EXPECT_EQ(cursor->getValue(1).asString().str(), "x");
}

// A text read without a copy is the text getValue gives; a NULL, a number, a column out of range
// and a cursor without a current row give no text to view.
TEST_P(DacConformanceTest, TextViewsGiveTheTextsTheValuesHold) {
  createSampleTable("T1");
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("T1") + " (ID, R, S) VALUES (?, ?, ?)"));
  ASSERT_NE(insert, nullptr) << connection()->getErrorMessage().str();
  // The null pointer stands for an SQL NULL and is bound below as a typed one, next to an empty
  // text that must stay distinct from it.
  const char* texts[] = {"plain", "zwei \xC3\xBC", "", nullptr};
  for (int id = 0; id < 4; ++id) {
    ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(id)));
    ASSERT_TRUE(insert->setParameter(1, ZrbDatavar(id + 0.5)));
    ASSERT_TRUE(insert->setParameter(
        2, texts[id] != nullptr ? ZrbDatavar(texts[id]) : ZrbDatavar::nullOf(ZRB_TYPE_STRING)));
    ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  }
  DacPtr<DacCursor> cursor(
      connection()->query("SELECT ID, R, S FROM " + table("T1") + " ORDER BY ID"));
  ASSERT_NE(cursor, nullptr) << connection()->getErrorMessage().str();
  std::string_view view = "untouched";
  EXPECT_FALSE(cursor->getTextView(2, &view)) << "before the first row";
  for (const char* text : texts) {
    SCOPED_TRACE(text != nullptr ? text : "NULL");
    ASSERT_EQ(cursor->next(), DAC_CURSOR_ROW);
    // Columns -1 and 3 lie outside the three selected, while 0 and 1 hold an integer and a real,
    // which are not turned into text for a view.
    for (int column : {-1, 0, 1, 3}) {
      EXPECT_FALSE(cursor->getTextView(column, &view)) << column;
    }
    // For a real text the view is optional: a cursor may answer false and leave the reader to
    // getValue(). When it does give a view, the content must match, including the empty text.
    if (text == nullptr) {
      EXPECT_FALSE(cursor->getTextView(2, &view)) << "a NULL is no text";
    } else if (cursor->getTextView(2, &view)) {
      EXPECT_EQ(view, text);
      EXPECT_EQ(view, cursor->getValue(2).stringView());
    }
  }
  EXPECT_EQ(cursor->next(), DAC_CURSOR_END);
  EXPECT_FALSE(cursor->getTextView(2, &view)) << "after the end";
}

TEST_P(DacConformanceTest, TextsWithMoreThanOneStatementAreRefused) {
  createSampleTable("T1");
  std::string two = "INSERT INTO " + table("T1") + " (ID) VALUES (1); INSERT INTO " + table("T1") +
                    " (ID) VALUES (2)";
  // The same rule is checked on each way in: direct execution, preparing and querying. The count
  // below then shows that the first INSERT did not run before the second was noticed.
  EXPECT_FALSE(connection()->executeDirect(two));
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  DacPtr<DacStatement> prepared(connection()->prepare(two));
  EXPECT_EQ(prepared, nullptr);
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  EXPECT_EQ(connection()->query("SELECT 1; SELECT 2"), nullptr);
  EXPECT_EQ(countRows("T1"), 0) << "no part of a refused text runs";
  // One statement with a closing ';' is one statement.
  EXPECT_TRUE(connection()->executeDirect("INSERT INTO " + table("T1") + " (ID) VALUES (3);"))
      << connection()->getErrorMessage().str();
  EXPECT_EQ(countRows("T1"), 1);
}

TEST_P(DacConformanceTest, MarkersMustAllHaveValuesAndExist) {
  createSampleTable("T1");
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("T1") + " (ID, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(1)));
  // A marker without a value stops the execution instead of being taken as NULL, although column S
  // would accept one.
  EXPECT_FALSE(insert->execute()) << "marker 1 has no value";
  EXPECT_FALSE(insert->getErrorMessage().isEmpty());
  EXPECT_EQ(countRows("T1"), 0);

  // Markers are counted from zero, so a statement with two of them has 0 and 1, and 2 is the first
  // that does not exist.
  for (int index : {-1, 2}) {
    EXPECT_FALSE(insert->setParameter(index, ZrbDatavar(1))) << index;
    EXPECT_FALSE(insert->getErrorMessage().isEmpty());
    EXPECT_FALSE(insert->describeParameter(index, ZRB_TYPE_INTEGER, 0)) << index;
  }
  EXPECT_FALSE(insert->describeParameter(0, 99, 0)) << "unknown type";

  // Marker 0 is not set again: its value has to survive the failed execution and the refused calls
  // above, so that filling in marker 1 is enough.
  ASSERT_TRUE(insert->setParameter(1, ZrbDatavar("a")));
  EXPECT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  EXPECT_EQ(countRows("T1"), 1);
}

TEST_P(DacConformanceTest, ValuesStayBoundAcrossExecutions) {
  createSampleTable("T1");
  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("T1") + " (ID, S) VALUES (?, ?)"));
  ASSERT_NE(insert, nullptr);
  // S is bound once, before the loop, and each round replaces the ID alone. If an execution
  // dropped its values, the second round would fail for want of marker 1.
  ASSERT_TRUE(insert->setParameter(1, ZrbDatavar("kept")));
  for (int id = 1; id <= 3; ++id) {
    ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(id)));
    ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  }
  auto rows = queryRows("SELECT COUNT(*) FROM " + table("T1") + " WHERE S = 'kept'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].asInt(), 3);

  DacPtr<DacStatement> update(
      connection()->prepare("UPDATE " + table("T1") + " SET S = ? WHERE ID >= ?"));
  ASSERT_NE(update, nullptr);
  ASSERT_TRUE(update->setParameter(0, ZrbDatavar("new")));
  ASSERT_TRUE(update->setParameter(1, ZrbDatavar(2)));
  int changed = -1;
  ASSERT_TRUE(update->execute(&changed)) << update->getErrorMessage().str();
  // IDs 1, 2 and 3 are stored and the condition is ID >= 2, so two rows change.
  EXPECT_EQ(changed, 2);
  int direct = -1;
  ASSERT_TRUE(connection()->executeDirect("DELETE FROM " + table("T1"), &direct));
  // A DELETE without a condition must also report how many rows it removed, here all three.
  EXPECT_EQ(direct, 3);
}

TEST_P(DacConformanceTest, CursorOutlivesItsStatementAndConnection) {
  createSampleTable("T1");
  for (int id = 1; id <= 3; ++id) {
    execute("INSERT INTO " + table("T1") + " (ID) VALUES (" + std::to_string(id) + ")");
  }
  // Held as a plain pointer because the statement is released by hand below, while cursors made
  // from it are still open.
  DacStatement* select =
      connection()->prepare("SELECT ID FROM " + table("T1") + " WHERE ID >= ? ORDER BY ID");
  ASSERT_NE(select, nullptr);
  ASSERT_TRUE(select->setParameter(0, ZrbDatavar(2)));
  DacPtr<DacCursor> first(select->select());
  ASSERT_NE(first, nullptr) << select->getErrorMessage().str();
  // The cursor now stands on ID 2, the first row of ID >= 2, and still has ID 3 to come.
  ASSERT_EQ(first->next(), DAC_CURSOR_ROW);
  // The statement runs again with another value while the first cursor is open.
  ASSERT_TRUE(select->setParameter(0, ZrbDatavar(1)));
  DacPtr<DacCursor> second(select->select());
  ASSERT_NE(second, nullptr) << select->getErrorMessage().str();
  select->release();

  // The first cursor keeps the value it was opened with: it gives 2, then 3, then the end,
  // although marker 0 has since become 1 and the statement has been released.
  EXPECT_EQ(first->getValue(0).asInt(), 2);
  ASSERT_EQ(first->next(), DAC_CURSOR_ROW);
  EXPECT_EQ(first->getValue(0).asInt(), 3);
  EXPECT_EQ(first->next(), DAC_CURSOR_END);

  // Ownership is taken out of the smart pointer so that the connection can be released before the
  // cursor made from it.
  DacConnection* other = openSecondConnection().release();
  ASSERT_NE(other, nullptr);
  DacPtr<DacCursor> third(other->query("SELECT ID FROM " + table("T1") + " ORDER BY ID"));
  ASSERT_NE(third, nullptr);
  other->release();  // the cursor keeps its session

  // The second cursor lost its statement and the third its connection, both before their first
  // read; each still has to deliver the full list.
  for (DacCursor* cursor : {second.get(), third.get()}) {
    std::vector<int> ids;
    while (cursor->next() == DAC_CURSOR_ROW) ids.push_back(cursor->getValue(0).asInt());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  }
}

TEST_P(DacConformanceTest, NestedTransactionsCommitOrRollBackAtTheOutermostEnd) {
  createSampleTable("T1");
  // A separate session sees committed rows only, so its count shows when a commit really takes
  // place.
  DacPtr<DacConnection> reader = openSecondConnection();
  ASSERT_NE(reader, nullptr);
  const std::string insert = "INSERT INTO " + table("T1") + " (ID) VALUES ";

  // Committed only by the outer end.
  ASSERT_TRUE(connection()->beginTransaction()) << connection()->getErrorMessage().str();
  ASSERT_TRUE(connection()->beginTransaction());
  execute(insert + "(1)");
  ASSERT_TRUE(connection()->endTransaction(true));
  // The depth is back at one and the row is still uncommitted. The reader has to get its answer
  // while the other session's transaction is open, without waiting for it.
  EXPECT_EQ(countRows("T1", reader.get()), 0) << "an inner commit does not commit";
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();
  EXPECT_EQ(countRows("T1", reader.get()), 1);

  // Rolled back.
  ASSERT_TRUE(connection()->beginTransaction());
  execute(insert + "(2)");
  ASSERT_TRUE(connection()->endTransaction(false));
  // Counted on the connection that wrote the row, which would see its own uncommitted work: the
  // row must be undone, not just hidden from others.
  EXPECT_EQ(countRows("T1"), 1);

  // An inner rollback dooms the outer commit.
  ASSERT_TRUE(connection()->beginTransaction());
  ASSERT_TRUE(connection()->beginTransaction());
  execute(insert + "(3)");
  ASSERT_TRUE(connection()->endTransaction(false));
  // The inner end only lowers the depth from two to one and remembers the rollback. The outer end
  // asks for a commit, rolls back instead and reports that as a failure, so row 3 is gone and the
  // count stays at 1.
  EXPECT_FALSE(connection()->endTransaction(true));
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  EXPECT_EQ(countRows("T1"), 1);

  // An end without a begin fails and leaves the depth at zero.
  EXPECT_FALSE(connection()->endTransaction(true));
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  // This begin has to count as an outermost one again, so that a single end commits. Had the
  // failed end taken the depth below zero, row 4 would not reach the reader; as it is, rows 1 and
  // 4 make two.
  ASSERT_TRUE(connection()->beginTransaction()) << connection()->getErrorMessage().str();
  execute(insert + "(4)");
  ASSERT_TRUE(connection()->endTransaction(true));
  EXPECT_EQ(countRows("T1", reader.get()), 2);
}

TEST_P(DacConformanceTest, TableIsCreatedIntrospectedAndAltered) {
  DacPtr<DacTableDefinition> blank(connection()->getTableDefinition("", schema(), ""));
  ASSERT_NE(blank, nullptr);
  ASSERT_TRUE(blank->setName("T2"));
  // The five columns cover one type each. Lengths are given for the text alone, and the others
  // pass 0.
  const struct {
    const char* name;
    int type;
    int length;
  } columns[] = {{"K", ZRB_TYPE_INTEGER, 0},
                 {"AMOUNT", ZRB_TYPE_REAL, 0},
                 {"LABEL", ZRB_TYPE_STRING, 30},
                 {"FLAG", ZRB_TYPE_BOOLEAN, 0},
                 {"WHEN_", ZRB_TYPE_DATE, 0}};
  for (const auto& c : columns) {
    ASSERT_NE(blank->addColumn(c.name, c.type, c.length), nullptr) << c.name;
  }
  blank->getColumn(0)->setPrimaryKey(true);
  blank->getColumn(0)->setNotNull(true);
  EXPECT_EQ(blank->getChangeCount(), 0) << "a new table has no changes";
  ZrbString create = blank->getCreateSql();
  ASSERT_FALSE(create.isNull()) << blank->getErrorMessage().str();
  execute(create.str());
  // This row has to exist before the table is altered, so that adding a NOT NULL column meets a
  // row without a value for it.
  execute("INSERT INTO " + table("T2") + " (K, AMOUNT, LABEL) VALUES (1, 2.5, 'a')");

  DacPtr<DacTableDefinition> existing(connection()->getTableDefinition("T2", schema(), ""));
  ASSERT_NE(existing, nullptr) << connection()->getErrorMessage().str();
  EXPECT_TRUE(sameName(existing->getName(), "T2"));
  ASSERT_EQ(existing->getColumnCount(), 5);
  ZrbDatavar textLimit;
  ASSERT_TRUE(connection()->getInfo(DAC_INFO_MAX_TEXT_LENGTH, &textLimit));
  // The types of FLAG and WHEN_ are not compared: booleans and dates are stored as numbers, so
  // their declared types need not come back.
  const int expectedTypes[] = {ZRB_TYPE_INTEGER, ZRB_TYPE_REAL, ZRB_TYPE_STRING};
  for (int i = 0; i < 3; ++i) {
    DacColumn* column = existing->getColumn(i);
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(sameName(column->getName(), columns[i].name)) << column->getName().str();
    EXPECT_EQ(column->getType(), expectedTypes[i]) << columns[i].name;
    EXPECT_TRUE(column->isExisting());
  }
  int labelLength = existing->getColumn(2)->getLength();
  // An engine may report the declared length or, if it does not keep one, its general limit for
  // texts.
  EXPECT_TRUE(labelLength == 30 || labelLength == textLimit.asInt()) << labelLength;
  EXPECT_EQ(existing->getChangeCount(), 0);
  EXPECT_EQ(existing->getColumn(5), nullptr);

  // Columns added to the existing table, one with NOT NULL over a table that holds a row.
  DacColumn* added = existing->addColumn("EXTRA", ZRB_TYPE_INTEGER, 0);
  ASSERT_NE(added, nullptr);
  // Existing rows need some value for such a column, so the generated change has to bring a
  // default with it. The query further down finds 0 in the old row.
  added->setNotNull(true);
  ASSERT_NE(existing->addColumn("NOTE", ZRB_TYPE_STRING, 10), nullptr);
  // The name differs from LABEL only in case and still counts as a duplicate. The refused column
  // must leave no change behind, so two remain.
  EXPECT_EQ(existing->addColumn("label", ZRB_TYPE_STRING, 10), nullptr) << "exists already";
  ASSERT_EQ(existing->getChangeCount(), 2);
  // Running a change does not take it off the list: the count is read again in each round, and
  // positions stay valid until the definition is dropped.
  for (int i = 0; i < existing->getChangeCount(); ++i) {
    ZrbString change = existing->getChangeSql(i);
    ASSERT_FALSE(change.isNull()) << existing->getErrorMessage().str();
    execute(change.str());
  }
  EXPECT_TRUE(existing->getChangeSql(2).isNull());

  // A fresh definition is read from the database, because the old one only knows what it was asked
  // to add. Five columns and two new ones make seven, with EXTRA at position 5.
  DacPtr<DacTableDefinition> altered(connection()->getTableDefinition("T2", schema(), ""));
  ASSERT_NE(altered, nullptr);
  ASSERT_EQ(altered->getColumnCount(), 7);
  EXPECT_TRUE(sameName(altered->getColumn(5)->getName(), "EXTRA"));
  auto rows = queryRows("SELECT EXTRA, NOTE FROM " + table("T2"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].asInt(), 0) << "the existing row got the type's default";
  EXPECT_FALSE(rows[0][0].isNull());
  EXPECT_TRUE(rows[0][1].isNull());

  ZrbString drop = altered->getDropSql();
  ASSERT_FALSE(drop.isNull());
  execute(drop.str());
  EXPECT_EQ(connection()->getTableDefinition("T2", schema(), ""), nullptr);
  EXPECT_TRUE(connection()->getErrorMessage().isEmpty()) << "a missing table is no failure";
}

// How a database is brought up to date: the columns added to an existing table are counted among
// the marked columns for their indexes, and a compound index that is there already fails without
// spoiling the transaction the statements run in.
TEST_P(DacConformanceTest, ColumnsAddedToAnExistingTableGetIndexesByTheirMarkedPositions) {
  createSampleTable("T7");
  execute("INSERT INTO " + table("T7") + " (ID, R, S) VALUES (1, 0.5, 'a')");
  DacPtr<DacTableDefinition> existing(connection()->getTableDefinition("T7", schema(), ""));
  ASSERT_NE(existing, nullptr) << connection()->getErrorMessage().str();
  // C2 lies between the two indexed columns without a mark of its own. Index positions count
  // marked columns only, so C1 is index 0 and C3 is index 1, although C3 is column 5 of the table.
  const struct {
    const char* name;
    int type;
    int length;
    bool indexed;
    bool notNull;
  } added[] = {{"C1", ZRB_TYPE_INTEGER, 0, true, true},
               {"C2", ZRB_TYPE_STRING, 20, false, false},
               {"C3", ZRB_TYPE_REAL, 0, true, false}};
  for (const auto& a : added) {
    DacColumn* column = existing->addColumn(a.name, a.type, a.length);
    ASSERT_NE(column, nullptr) << existing->getErrorMessage().str();
    column->setIndexed(a.indexed);
    column->setNotNull(a.notNull);
  }
  ASSERT_EQ(existing->getChangeCount(), 3);
  ASSERT_EQ(existing->getIndexCount(), 2) << "the existing columns carry no marks";

  // The table changes and the index statements share one transaction, so that a failure among them
  // can show its effect on the rest.
  ASSERT_TRUE(connection()->beginTransaction()) << connection()->getErrorMessage().str();
  for (int i = 0; i < existing->getChangeCount(); ++i) {
    ZrbString change = existing->getChangeSql(i);
    ASSERT_FALSE(change.isNull()) << existing->getErrorMessage().str();
    execute(change.str());
  }
  for (const auto& [position, name] : {std::pair<int, const char*>{0, "IXT7C1"}, {1, "IXT7C3"}}) {
    ZrbString sql = existing->getCreateIndexSql(position, name);
    ASSERT_FALSE(sql.isNull()) << existing->getErrorMessage().str();
    execute(sql.str());
  }
  // Compound marks are kept apart from the single index marks: setting them on existing columns
  // builds an index over R and S and does not shift the positions used above.
  existing->getColumn(1)->setCompoundMember(true);  // R
  existing->getColumn(2)->setCompoundMember(true);  // S
  ZrbString compound = existing->getExtraIndexSql("IXT7RS");
  ASSERT_FALSE(compound.isNull()) << existing->getErrorMessage().str();
  execute(compound.str());
  EXPECT_FALSE(connection()->executeDirect(compound.str())) << "the index is there already";
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  // Shows that the transaction still takes statements after the refused index, and that the commit
  // below keeps the work done before and after the failure.
  execute("INSERT INTO " + table("T7") + " (ID, C1, C3) VALUES (2, 5, 1.5)");
  ASSERT_TRUE(connection()->endTransaction(true)) << connection()->getErrorMessage().str();

  auto rows = queryRows("SELECT ID, C1, C2, C3 FROM " + table("T7") + " ORDER BY ID");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1].asInt(), 0) << "the row that was there got the NOT NULL column's default";
  EXPECT_TRUE(rows[0][2].isNull());
  EXPECT_EQ(rows[1][1].asInt(), 5);
  DacPtr<DacCursor> info(connection()->getIndexInfo("T7", schema(), ""));
  ASSERT_NE(info, nullptr) << connection()->getErrorMessage().str();
  int statistics = 0;
  std::vector<std::pair<std::string, std::string>> expected = {
      {"IXT7C1", "C1"}, {"IXT7C3", "C3"}, {"IXT7RS", "R"}, {"IXT7RS", "S"}};
  // The whole list is compared in order: by index name first, then by the place of the column
  // within its index, so IXT7RS gives R before S.
  EXPECT_EQ(indexRows(info.get(), &statistics), expected);
}

// Id allocation across sessions rests on the count of changed rows: of two allocators that read the
// same counter value, the second one's guarded UPDATE changes no row.
TEST_P(DacConformanceTest, GuardedUpdateOfTheSecondAllocatorChangesNoRow) {
  execute("CREATE TABLE " + table("T9") + " (NI_KEY VARCHAR(32), NI_VAL INTEGER)");
  execute("INSERT INTO " + table("T9") + " (NI_KEY, NI_VAL) VALUES ('K', 0)");
  DacPtr<DacConnection> other = openSecondConnection();
  ASSERT_NE(other, nullptr);
  // The new value is bound twice, as the value to store and as the upper bound, so the update
  // applies only while the stored value is still lower.
  const std::string guarded = "UPDATE " + table("T9") + " SET NI_VAL=? WHERE NI_KEY=? AND NI_VAL<?";
  // Both sessions try to move the counter from 0 to 1. The first finds 0 < 1 and changes one row;
  // the second finds 1 < 1 false and changes none. No transaction is open, so the first update
  // must be committed by itself for the second session to see it.
  const struct {
    DacConnection* on;
    int changed;
  } allocators[] = {{connection(), 1}, {other.get(), 0}};
  for (const auto& allocator : allocators) {
    DacPtr<DacStatement> update(allocator.on->prepare(guarded));
    ASSERT_NE(update, nullptr) << allocator.on->getErrorMessage().str();
    ASSERT_TRUE(update->setParameter(0, ZrbDatavar(1)));
    ASSERT_TRUE(update->setParameter(1, ZrbDatavar("K")));
    ASSERT_TRUE(update->setParameter(2, ZrbDatavar(1)));
    int changed = -1;
    ASSERT_TRUE(update->execute(&changed)) << update->getErrorMessage().str();
    EXPECT_EQ(changed, allocator.changed);
  }
  int direct = -1;
  ASSERT_TRUE(connection()->executeDirect(
      "UPDATE " + table("T9") + " SET NI_VAL=2 WHERE NI_KEY='K' AND NI_VAL<1", &direct));
  // Direct execution has to count in the same way: the stored value is 1, the condition asks for
  // less than 1, and so no row changes.
  EXPECT_EQ(direct, 0);
}

// Booleans reach the engine as 1 and 0 and dates as their day number; a NULL described as either
// is stored as a NULL of its column.
TEST_P(DacConformanceTest, BooleansAndDatesAreStoredAsNumbers) {
  DacPtr<DacTableDefinition> blank(connection()->getTableDefinition("", schema(), ""));
  ASSERT_NE(blank, nullptr);
  ASSERT_TRUE(blank->setName("T8"));
  ASSERT_NE(blank->addColumn("K", ZRB_TYPE_INTEGER, 0), nullptr);
  ASSERT_NE(blank->addColumn("FLAG", ZRB_TYPE_BOOLEAN, 8), nullptr);
  ASSERT_NE(blank->addColumn("WHEN_", ZRB_TYPE_DATE, 0), nullptr);
  execute(blank->getCreateSql().str());

  DacPtr<DacStatement> insert(
      connection()->prepare("INSERT INTO " + table("T8") + " (K, FLAG, WHEN_) VALUES (?, ?, ?)"));
  ASSERT_NE(insert, nullptr) << connection()->getErrorMessage().str();
  const ZrbDate when = ZrbDate::fromLocal(2024, 2, 29, 13, 30);
  // The second date is the bare day number 0.5, which must come back as it is and not rounded to a
  // whole day. The third row holds untyped NULLs in both columns.
  const struct {
    int key;
    ZrbDatavar flag;
    ZrbDatavar date;
  } rows[] = {{1, ZrbDatavar(true), ZrbDatavar(when)},
              {2, ZrbDatavar(false), ZrbDatavar(ZrbDate(0.5))},
              {3, ZrbDatavar(), ZrbDatavar()}};
  // Described once, ahead of the loop. The descriptions matter for the third row, whose NULLs have
  // no type, so they have to outlast two executions with other values.
  ASSERT_TRUE(insert->describeParameter(1, ZRB_TYPE_BOOLEAN, 1));
  ASSERT_TRUE(insert->describeParameter(2, ZRB_TYPE_DATE, 0));
  for (const auto& row : rows) {
    ASSERT_TRUE(insert->setParameter(0, ZrbDatavar(row.key)));
    ASSERT_TRUE(insert->setParameter(1, row.flag));
    ASSERT_TRUE(insert->setParameter(2, row.date));
    ASSERT_TRUE(insert->execute()) << insert->getErrorMessage().str();
  }

  auto read = queryRows("SELECT K, FLAG, WHEN_ FROM " + table("T8") + " ORDER BY K");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0][1].asInt(), 1);
  EXPECT_EQ(read[1][1].asInt(), 0);
  // A false must be stored as 0 and stay distinct from the NULL in the third row.
  EXPECT_FALSE(read[1][1].isNull());
  EXPECT_EQ(read[0][2].getType(), ZRB_TYPE_REAL);
  EXPECT_DOUBLE_EQ(read[0][2].asDouble(), when.asDouble());
  EXPECT_DOUBLE_EQ(read[1][2].asDouble(), 0.5);
  EXPECT_TRUE(read[2][1].isNull());
  EXPECT_TRUE(read[2][2].isNull());
  // A NULL date reads back with the type of the stored column, a real, and not as a date.
  EXPECT_EQ(read[2][2].getType(), ZRB_TYPE_REAL);
}

TEST_P(DacConformanceTest, TableDefinitionRefusesNamesThatAreNotIdentifiers) {
  DacPtr<DacTableDefinition> definition(connection()->getTableDefinition("", schema(), ""));
  ASSERT_NE(definition, nullptr);
  // Each text is tried as a table name and as a column name. The list covers separators, spaces,
  // the empty name, quotes, comment signs and letters outside ASCII.
  for (const char* bad : {"T;DROP", "A B", "", "x\"y", "t--", "na\xC3\xAFve"}) {
    EXPECT_FALSE(definition->setName(bad)) << bad;
    EXPECT_FALSE(definition->getErrorMessage().isEmpty()) << bad;
    EXPECT_EQ(definition->addColumn(bad, ZRB_TYPE_INTEGER, 0), nullptr) << bad;
  }
  // A schema is a single identifier, so a dotted name is refused instead of being split.
  EXPECT_FALSE(definition->setSchema("S.T"));
  // The refused names above must not have been kept, not even in part, or a statement would come
  // out here.
  EXPECT_TRUE(definition->getCreateSql().isNull()) << "no name, no statement";
  // The accepted form: letters of both cases, digits after the first character, the dollar sign
  // and the underscore.
  ASSERT_TRUE(definition->setName("T$3_ok"));
  EXPECT_EQ(definition->addColumn("C", 9, 0), nullptr) << "unknown type";
  DacColumn* column = definition->addColumn("C", ZRB_TYPE_STRING, 5);
  ASSERT_NE(column, nullptr);
  // The type text goes into the generated statement as SQL, so one that holds a second statement
  // has to be refused.
  EXPECT_FALSE(column->setTypeText("VARCHAR(5); DROP TABLE X"));
  EXPECT_TRUE(definition->getCreateIndexSql(0, "I1").isNull()) << "no column is indexed";
  column->setIndexed(true);
  // An index name may have one schema in front of it and no more. Three parts, an empty schema and
  // an empty name are refused, for creating and for dropping alike.
  for (const char* bad : {"I 1", "A.B.C", ".I1", "S.", "S;X.I1"}) {
    EXPECT_TRUE(definition->getCreateIndexSql(0, bad).isNull()) << bad;
    EXPECT_TRUE(definition->getDropIndexSql(0, bad).isNull()) << bad;
  }
}

TEST_P(DacConformanceTest, IndexesAreCreatedListedAndDropped) {
  createSampleTable("T3");
  DacPtr<DacTableDefinition> definition(connection()->getTableDefinition("T3", schema(), ""));
  ASSERT_NE(definition, nullptr);
  definition->getColumn(1)->setIndexed(true);  // R
  definition->getColumn(2)->setIndexed(true);  // S
  // R becomes index 0 and S index 1, as the unmarked ID is not counted.
  ASSERT_EQ(definition->getIndexCount(), 2);
  // Index names may carry the schema of their table; the index is listed under its own name.
  const std::string qualifiedS = schema().empty() ? "IXT3S" : schema() + ".IXT3S";
  const std::pair<int, std::string> singles[] = {{0, "IXT3R"}, {1, qualifiedS}};
  for (const auto& [position, name] : singles) {
    ZrbString sql = definition->getCreateIndexSql(position, name);
    ASSERT_FALSE(sql.isNull()) << definition->getErrorMessage().str();
    execute(sql.str());
  }
  // The same columns may carry a single index and belong to the compound one, which gives three
  // indexes in all.
  definition->getColumn(1)->setCompoundMember(true);
  definition->getColumn(2)->setCompoundMember(true);
  ZrbString compound = definition->getExtraIndexSql("IXT3RS");
  ASSERT_FALSE(compound.isNull()) << definition->getErrorMessage().str();
  execute(compound.str());

  DacPtr<DacCursor> info(connection()->getIndexInfo("T3", schema(), ""));
  ASSERT_NE(info, nullptr) << connection()->getErrorMessage().str();
  // The layout is fixed because indexRows() picks its fields by position, not by name.
  ASSERT_EQ(info->getColumnCount(), 13);
  int statistics = 0;
  auto rows = indexRows(info.get(), &statistics);
  // One row describes the table itself and is not an index.
  EXPECT_EQ(statistics, 1);
  // The primary key's own index is not listed: only indexes made by CREATE INDEX are.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"IXT3R", "R"}, {"IXT3RS", "R"}, {"IXT3RS", "S"}, {"IXT3S", "S"}};
  EXPECT_EQ(rows, expected);

  ZrbString drop = definition->getDropIndexSql(1, qualifiedS);
  ASSERT_FALSE(drop.isNull()) << definition->getErrorMessage().str();
  execute(drop.str());
  // The compound index has no place among the numbered ones and is named by its own constant
  // instead of a position.
  ZrbString dropCompound = definition->getDropIndexSql(kDacCompoundIndex, "IXT3RS");
  ASSERT_FALSE(dropCompound.isNull());
  execute(dropCompound.str());
  // Two columns are marked, so positions 0 and 1 exist and 2 does not, even with a valid name.
  EXPECT_TRUE(definition->getDropIndexSql(2, "IXT3X").isNull()) << "no third index";

  DacPtr<DacCursor> after(connection()->getIndexInfo("T3", schema(), ""));
  ASSERT_NE(after, nullptr);
  rows = indexRows(after.get(), &statistics);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"IXT3R", "R"}}));

  DacPtr<DacCursor> missing(connection()->getIndexInfo("NO_SUCH_TABLE", schema(), ""));
  ASSERT_NE(missing, nullptr);
  // An unknown table gives an empty list, without even the row about the table itself, and not a
  // null cursor.
  EXPECT_EQ(missing->next(), DAC_CURSOR_END);
}

TEST_P(DacConformanceTest, BulkLoaderStoresAtFinishAndDropsBufferedRowsAtRelease) {
  createSampleTable("T4");
  ZrbString quote = connection()->getIdentifierQuote();
  std::string q = quote.str();
  // The quote text comes from the connection, as engines differ in it, and goes around each name
  // separately. With a double quote and no schema the text is SELECT "ID", "S" FROM "T4".
  std::string select = "SELECT " + q + "ID" + q + ", " + q + "S" + q + " FROM " +
                       (schema().empty() ? "" : q + schema() + q + ".") + q + "T4" + q;
  DacPtr<DacBulkLoader> loader(connection()->createBulkLoader(select, 2));
  ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
  ASSERT_EQ(loader->getColumnCount(), 2);
  EXPECT_FALSE(loader->setValue(2, ZrbDatavar(1)));
  EXPECT_FALSE(loader->getErrorMessage().isEmpty());
  for (int id = 1; id <= 5; ++id) {
    ASSERT_TRUE(loader->setValue(0, ZrbDatavar(id)));
    // Row 3 leaves S unset on purpose. It must come out as NULL and not take over the "2" set for
    // the row before it.
    if (id != 3) {
      ASSERT_TRUE(loader->setValue(1, ZrbDatavar(std::to_string(id))));
    }
    ASSERT_TRUE(loader->addRow()) << loader->getErrorMessage().str();
  }
  // Five rows do not divide evenly by the 2 passed at creation, so finish() also has to store what
  // is still waiting.
  ASSERT_TRUE(loader->finish()) << loader->getErrorMessage().str();
  EXPECT_FALSE(loader->addRow()) << "a finished load takes no rows";
  auto rows = queryRows("SELECT ID, S FROM " + table("T4") + " ORDER BY ID");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][1].asString().str(), "2");
  EXPECT_TRUE(rows[2][1].isNull()) << "a column left unset is NULL";

  DacPtr<DacBulkLoader> dropped(connection()->createBulkLoader(select, 100));
  ASSERT_NE(dropped, nullptr);
  ASSERT_TRUE(dropped->setValue(0, ZrbDatavar(6)));
  ASSERT_TRUE(dropped->addRow());
  // Released without finish(), so row 6 must not reach the table and the count stays at five.
  dropped.reset();
  EXPECT_EQ(countRows("T4"), 5);

  // A failing batch stores none of its rows and ends the load.
  DacPtr<DacBulkLoader> failing(connection()->createBulkLoader(select, 0));
  ASSERT_NE(failing, nullptr);
  for (int id : {7, 1}) {  // 1 is taken: the key refuses it
    ASSERT_TRUE(failing->setValue(0, ZrbDatavar(id)));
    ASSERT_TRUE(failing->addRow());
  }
  // Both addRow() calls succeed, and the duplicate key shows up only here. Row 7 would be valid
  // alone but goes with the failed batch, so the count is still five.
  EXPECT_FALSE(failing->finish());
  EXPECT_FALSE(failing->getErrorMessage().isEmpty());
  EXPECT_EQ(countRows("T4"), 5);

  // The loader takes a plain SELECT of columns from one table. Refused are a second statement, an
  // empty column list, another kind of statement and a missing FROM.
  for (const std::string& bad :
       {std::string("SELECT ID FROM ") + "T4; DROP TABLE T4", std::string("SELECT FROM T4"),
        std::string("UPDATE T4 SET ID = 1"), std::string("SELECT ID, S T4")}) {
    EXPECT_EQ(connection()->createBulkLoader(bad, 1), nullptr) << bad;
    EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  }
}

TEST_P(DacConformanceTest, BulkLoadJoinsAnOpenTransaction) {
  createSampleTable("T5");
  std::string select = "SELECT ID FROM " + table("T5");
  ASSERT_TRUE(connection()->beginTransaction());
  DacPtr<DacBulkLoader> loader(connection()->createBulkLoader(select, 1));
  ASSERT_NE(loader, nullptr) << connection()->getErrorMessage().str();
  ASSERT_TRUE(loader->setValue(0, ZrbDatavar(1)));
  ASSERT_TRUE(loader->addRow()) << loader->getErrorMessage().str();
  // Finishing must not commit by itself here, because the transaction belongs to the caller and is
  // rolled back on the next line.
  ASSERT_TRUE(loader->finish());
  ASSERT_TRUE(connection()->endTransaction(false));
  EXPECT_EQ(countRows("T5"), 0) << "the caller's rollback takes the loaded rows with it";
}

TEST_P(DacConformanceTest, FailuresLeaveTheirReason) {
  EXPECT_FALSE(connection()->executeDirect("THIS IS NOT SQL"));
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  // The statement is well formed but names a missing table, so this failure comes from looking up
  // names, not from reading the SQL.
  EXPECT_EQ(connection()->query("SELECT * FROM " + table("NO_SUCH_TABLE")), nullptr);
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
  EXPECT_TRUE(connection()->executeDirect("CREATE TABLE " + table("T6") + " (A INTEGER)"));
  EXPECT_TRUE(connection()->getErrorMessage().isEmpty()) << "success clears the reason";
}

TEST_P(DacConformanceTest, InformationValues) {
  ZrbDatavar value;
  ASSERT_TRUE(connection()->getInfo(DAC_INFO_DBMS_NAME, &value));
  EXPECT_FALSE(value.asString().isEmpty());
  ASSERT_TRUE(connection()->getInfo(DAC_INFO_MAX_TEXT_LENGTH, &value));
  EXPECT_GT(value.asInt(), 0);
  ASSERT_TRUE(connection()->getInfo(DAC_INFO_MAX_NAME_LENGTH, &value));
  // Zero is an accepted answer for the name length, whereas the text length above has to be
  // positive.
  EXPECT_GE(value.asInt(), 0);
  ASSERT_TRUE(connection()->getInfo(DAC_INFO_SECOND_CONNECTION, &value));
  EXPECT_EQ(value.asInt(), 0);
  // Filled beforehand so that a write by the refused request would show: an unknown code must
  // leave the caller's value as it was.
  ZrbDatavar untouched("kept");
  EXPECT_FALSE(connection()->getInfo(99, &untouched));
  EXPECT_EQ(untouched.asString().str(), "kept");
  EXPECT_FALSE(connection()->getErrorMessage().isEmpty());
}
