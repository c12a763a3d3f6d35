// Field mappings as a host gets them from a repository (a SQLite file or PostgreSQL), writing into
// an external table of a SQLite file (and, with ZR_TEST_PG, of PostgreSQL).

#include "stores/common/field_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "platform/conncache/conn_cache_singleton.h"
#include "platform/dac/dac.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/store_probe.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using Rows = std::vector<std::string>;

// Every row of a query on a connection, values joined by '|'.
Rows externalRows(DacConnection& connection, const std::string& sql) {
  // The function returns a value, so it cannot use ASSERT, which needs a void function. It records
  // a failed query with EXPECT and then returns no rows instead of reading a null cursor.
  Rows out;
  const DacPtr<DacCursor> cursor(connection.query(sql));
  EXPECT_NE(cursor, nullptr) << sql << ": " << connection.getErrorMessage().str();
  if (cursor == nullptr) return out;
  while (cursor->next() == DAC_CURSOR_ROW) {
    std::string row;
    for (int c = 0; c < cursor->getColumnCount(); ++c) {
      if (c > 0) row += '|';
      const ZrbDatavar value = cursor->getValue(c);
      // SQL NULL becomes the word "null", which keeps it apart from an empty text: a row of 1, 'a'
      // and NULL reads "1|a|null".
      row += value.isNull() ? "null" : value.asString().str();
    }
    out.push_back(row);
  }
  return out;
}

// Each test has a repository that stores the mappings and a separate SQLite file, "ext", that the
// mappings write into. A test calls newMapping first, then add or mapOrders, then apply, because
// the last three work on mapping_. The members are public so that the lambdas of RefusalCase can
// call them on the fixture from outside the class.
class FieldMappingTest : public FreshRepositoryTest {
 public:
  void SetUp() override {
    FreshRepositoryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The external database: a SQLite file with an ORDERS table and a table whose names need
    // quoting.
    config_.set("FIELDMAP/DSN/ext",
                "ZRXTYPE=SQLITE;FILE=" + folder_.file("ext.db") + ";CREATE=TRUE");
    // A data source that must never be reached: connecting to it would create its file.
    config_.set("FIELDMAP/DSN/never",
                "ZRXTYPE=SQLITE;FILE=" + folder_.file("never.db") + ";CREATE=TRUE");
    // The test's own connection to the file. It creates the tables and reads the results, apart
    // from the connection that a mapping opens through the DSN "ext".
    external_.reset(connectTo("ZRXTYPE=SQLITE;FILE=" + folder_.file("ext.db") + ";CREATE=TRUE"));
    ASSERT_NE(external_, nullptr);
    // The trigger on LOCKED lets an UPDATE prepare but aborts it when it reaches a row, which
    // gives a statement that fails in its run and not before.
    for (const char* sql :
         {"CREATE TABLE ORDERS (K1 INTEGER, K2 TEXT, V TEXT)",
          "INSERT INTO ORDERS VALUES (1, 'a', NULL), (1, 'b', NULL), (2, 'a', 'old')",
          "CREATE TABLE \"Order Lines\" (\"Line No\" INTEGER, \"Unit Price\" TEXT)",
          "INSERT INTO \"Order Lines\" VALUES (1, 'x'), (2, 'y')",
          "CREATE TABLE LOCKED (K INTEGER, V TEXT)", "INSERT INTO LOCKED VALUES (1, 'a')",
          "CREATE TRIGGER NO_UPDATE BEFORE UPDATE ON LOCKED BEGIN SELECT RAISE(ABORT, "
          "'locked by the test'); END"}) {
      ASSERT_TRUE(external_->executeDirect(sql)) << sql << external_->getErrorMessage().str();
    }
    admin_.reset(repository().getFieldMappingAdmin());
    ASSERT_NE(admin_, nullptr);
  }
  void TearDown() override {
    // The mapping and the administrator come from the repository, so they are given back before
    // the base class takes the repository down.
    mapping_.reset();
    admin_.reset();
    external_.reset();
    // The clock is shared by the whole process. An empty function takes the test clock away, so
    // that a time set in one test does not reach the next.
    ZrbDate::setClockForTesting({});
    FreshRepositoryTest::TearDown();
  }

  // Connecting fills in a name, under which the source hands out its connection. The source is
  // released on return while the connection lives on in the caller's hands, so the caller has to
  // own the result, as external_ does.
  static DacConnection* connectTo(const std::string& text) {
    const DacPtr<DacDataSource> source(dacCreateDataSource());
    ZrbString name;
    if (source == nullptr || !source->connect(text, &name)) return nullptr;
    return source->getConnection(name.view());
  }
  // A new mapping, opened.
  FieldMappingObject& newMapping(const char* name = "orders") {
    // Creating and opening are two steps: createMapping stores the mapping and gives its id, and
    // getMapping makes the object from what was stored. The description "desc", the user "ann" and
    // folder 3 are fixed, and tests compare against them.
    int id = -1;
    ZrbString error;
    EXPECT_TRUE(admin_->createMapping(&error, name, "desc", "ann", 3, &id)) << error.str();
    // Releases the mapping opened before, so a reference from an earlier newMapping must not be
    // used after this call.
    mapping_.reset(admin_->getMapping(&error, id));
    EXPECT_NE(mapping_, nullptr) << error.str();
    return *mapping_;
  }
  void add(const char* dsn, const char* catalog, const char* schema, const char* table,
           const char* field, bool key, int type = 1) {
    ZrbString error;
    // An ASSERT here leaves this helper alone; the calling test goes on with the column missing.
    ASSERT_TRUE(mapping_->addMappedColumn(&error, dsn, catalog, schema, table, field, key, type))
        << error.str();
  }
  // ORDERS of "ext" mapped with keys K1 and K2 and the value column V, under a schema or not.
  void mapOrders(const char* dsn = "ext", const char* catalog = "", const char* schema = "") {
    // K1 and K2 together pick one row of ORDERS, and V is the column that gets the value. The
    // catalog and schema must be repeated in apply for the call to name the same table.
    add(dsn, catalog, schema, "ORDERS", "K1", true);
    add(dsn, catalog, schema, "ORDERS", "K2", true);
    add(dsn, catalog, schema, "ORDERS", "V", false);
  }
  // The keys are taken by value, so the helper has an array of its own to pass on as pointer and
  // count for the length of the call. The type and the value come last because most calls leave
  // them at 1 and "new".
  bool apply(ZrbString* error, const char* dsn, const char* catalog, const char* schema,
             const char* table, std::vector<MappedKeyValue> keys, int type = 1,
             ZrbDatavar value = ZrbDatavar("new")) {
    return mapping_->applyMapping(error, value, dsn, catalog, schema, table, type,
                                  static_cast<int>(keys.size()), keys.data());
  }
  Rows orders() { return externalRows(*external_, "SELECT K1, K2, V FROM ORDERS ORDER BY K1, K2"); }
  // Counts the columns of every mapping in the repository, not just the open one. Tests that make
  // several mappings therefore compare the difference between two counts.
  int mappedColumns() {
    return static_cast<int>(rows("SELECT MAP_FLD FROM " + table("MAPCON")).size());
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlasts the connection
  // to the file inside it.
  TempDir folder_;
  ScopedConfig config_;
  DacPtr<DacConnection> external_;
  ZrReleasePtr<FieldMappingAdminObject> admin_;
  ZrReleasePtr<FieldMappingObject> mapping_;
};

TEST_P(FieldMappingTest, MappingsAreCreatedListedAndOpened) {
  ZrReleasePtr<FieldMappingAdminObject> other(repository().getFieldMappingAdmin());
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other.get(), admin_.get()) << "each call hands out an administrator of its own";

  // Set before the mapping is created, as that is when both dates are stamped.
  ZrbDate::setClockForTesting([] { return 45500.25; });
  FieldMappingObject& mapping = newMapping("orders");
  EXPECT_EQ(mapping.getMappingName().str(), "orders");
  EXPECT_EQ(mapping.getMappingDescription().str(), "desc");
  EXPECT_EQ(mapping.getFolderId(), 3);
  EXPECT_EQ(mapping.getCreateUser().str(), "ann");
  EXPECT_EQ(mapping.getEditUser().str(), "ann");
  EXPECT_DOUBLE_EQ(mapping.getCreationDate().asDouble(), 45500.25);
  EXPECT_DOUBLE_EQ(mapping.getEditDate().asDouble(), 45500.25);
  // The text form of a UUID has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
  EXPECT_EQ(mapping.getMappingUUID().str().size(), 36u);
  ZrbString error;
  EXPECT_TRUE(cursorRows(mapping.listAllMappedColumns(&error)).empty());
  EXPECT_TRUE(cursorRows(mapping.listMappedTables(&error)).empty());

  // Made through one administrator and listed through the other: the mappings live in the
  // repository, so both see the same two.
  int second = -1;
  ASSERT_TRUE(other->createMapping(&error, "second", "d", "bob", 0, &second));
  EXPECT_EQ(cursorRows(admin_->listMappings(&error)).size(), 2u);

  LogCapture log;
  // An id with no row. The null result comes with a message, both in the error text and once in
  // the log.
  EXPECT_EQ(admin_->getMapping(&error, second + 100), nullptr);
  EXPECT_TRUE(error.startsWith("RL1532:")) << error.str();
  EXPECT_EQ(log.withPrefix("RL1532:", 5).size(), 1u);
}

TEST_P(FieldMappingTest, SettersChangeTheObjectOnly) {
  FieldMappingObject& mapping = newMapping("orders");
  ZrbString error;
  ASSERT_TRUE(mapping.setMappingName(&error, "renamed", "eve"));
  ASSERT_TRUE(mapping.setMappingDescription(&error, "changed", "eve"));
  ASSERT_TRUE(mapping.setMappingFolder(&error, 9, "eve"));
  EXPECT_EQ(mapping.getMappingName().str(), "renamed");
  EXPECT_EQ(mapping.getEditUser().str(), "eve");
  EXPECT_EQ(mapping.getFolderId(), 9);
  // Opened from the repository beside the changed object. It still shows the values given at
  // creation, so the setters wrote nothing, not even the editing user.
  ZrReleasePtr<FieldMappingObject> again(admin_->getMapping(&error, mapping.getMappingId()));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getMappingName().str(), "orders");
  EXPECT_EQ(again->getMappingDescription().str(), "desc");
  EXPECT_EQ(again->getEditUser().str(), "ann");
  EXPECT_EQ(again->getFolderId(), 3);
}

// addMappedColumn: one call after the seeded columns -> result, message and columns stored.
struct AddColumnCase {
  const char* name;
  const char* catalog;
  const char* schema;
  const char* field;
  bool key;
  bool result;
  const char* message;  // "" for none
  // Counts the two seeded columns too: 2 means that nothing was added and 3 that one row was.
  int columnsAfter;
};

TEST_P(FieldMappingTest, AColumnIsAddedOnceAndATableHasOneValueColumn) {
  // The limit of one value column holds per table, and catalog and schema are part of what makes a
  // table. W is refused under C and S, where V already is, but accepted with either of them
  // changed or both empty. Adding a column that is already there is a success without a new row.
  const AddColumnCase cases[] = {
      {"a key column again", "C", "S", "K", true, true, "", 2},
      {"a new key column", "C", "S", "K2", true, true, "", 3},
      {"the value column again", "C", "S", "V", false, true, "", 2},
      {"a second value column", "C", "S", "W", false, false, "RL1433:", 2},
      {"a value column of the table without catalog and schema", "", "", "W", false, true, "", 3},
      {"a value column under another catalog", "D", "S", "W", false, true, "", 3},
      {"a value column under another schema", "C", "T", "W", false, true, "", 3},
  };
  for (const AddColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    newMapping(c.name);
    add("ext", "C", "S", "ORDERS", "K", true);
    add("ext", "C", "S", "ORDERS", "V", false);
    const int before = mappedColumns();
    ZrbString error;
    LogCapture log;
    EXPECT_EQ(
        mapping_->addMappedColumn(&error, "ext", c.catalog, c.schema, "ORDERS", c.field, c.key, 1),
        c.result);
    // before includes the columns of the earlier passes, so just the growth is compared: an
    // expected 3 stands for one new row, 3 - 2 = 1.
    EXPECT_EQ(mappedColumns() - before, c.columnsAfter - 2);
    if (*c.message != '\0') {
      EXPECT_TRUE(error.startsWith(c.message)) << error.str();
      // The message has to name the column, so that the caller can tell which one was refused.
      EXPECT_NE(error.find(c.field), std::string::npos) << error.str();
      EXPECT_EQ(log.withPrefix(c.message, 5).size(), 1u);
    }
  }
}

TEST_P(FieldMappingTest, AMappingOpensWithItsStoredColumnsWithoutWriting) {
  FieldMappingObject& mapping = newMapping("orders");
  mapOrders("ext", "main", "");
  const int id = mapping.getMappingId();
  // Opening reads the stored columns into the new object. The count is compared afterwards because
  // loading them through the path that adds columns could store them a second time.
  const int stored = mappedColumns();
  ZrbString error;
  ZrReleasePtr<FieldMappingObject> again(admin_->getMapping(&error, id));
  ASSERT_NE(again, nullptr) << error.str();
  EXPECT_EQ(mappedColumns(), stored);
  EXPECT_EQ(cursorRows(again->listAllMappedColumns(&error)).size(), 3u);
  // The three columns belong to one table, so the list has one row: id, DSN, catalog, schema,
  // table and type.
  EXPECT_EQ(cursorRows(again->listMappedTables(&error)),
            Rows{std::to_string(id) + "|ext|main||ORDERS|1"});
  // The columns were stored under the catalog "main", and the search leaves it empty, so an empty
  // catalog does not narrow the search. The result is 2 because V is not a key.
  EXPECT_EQ(cursorRows(again->findMappedKeyColumns(&error, "ext", "", "", "ORDERS", 1)).size(), 2u);
}

// applyMapping against the external SQLite file: the mapping, the call -> the rows after it.
struct ApplyCase {
  const char* name;
  const char* catalog;
  const char* schema;
  std::vector<MappedKeyValue> keys;
  Rows orders;
};

TEST_P(FieldMappingTest, AValueIsWrittenIntoTheRowsItsKeysFind) {
  // Keys are matched by name and not by position: the second case gives K2 before K1. "main" is
  // the name SQLite has for the database file itself, so it can serve as a schema in front of the
  // table. Keys that find no row still give success.
  const ApplyCase cases[] = {
      {"without schema", "", "", {{"K1", 1}, {"K2", "b"}}, {"1|a|null", "1|b|new", "2|a|old"}},
      {"under a schema", "", "main", {{"K2", "a"}, {"K1", 2}}, {"1|a|null", "1|b|null", "2|a|new"}},
      {"with a catalog set on the connection",
       "main",
       "",
       {{"K1", 1}, {"K2", "a"}},
       {"1|a|new", "1|b|null", "2|a|old"}},
      {"no row found: nothing changes, and no failure",
       "",
       "",
       {{"K1", 9}, {"K2", "a"}},
       {"1|a|null", "1|b|null", "2|a|old"}},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts V back to what SetUp stored, because each case changes one row: NULL for both rows with
    // K1 = 1 and 'old' for the one with K1 = 2.
    ASSERT_TRUE(external_->executeDirect("UPDATE ORDERS SET V=NULL WHERE K1=1"));
    ASSERT_TRUE(external_->executeDirect("UPDATE ORDERS SET V='old' WHERE K1=2"));
    newMapping(c.name);
    mapOrders("ext", c.catalog, c.schema);
    ZrbString error;
    EXPECT_TRUE(apply(&error, "ext", c.catalog, c.schema, "ORDERS", c.keys)) << error.str();
    // Compares the whole table, so a write that ignored one of the keys and hit too many rows
    // would be seen as well.
    EXPECT_EQ(orders(), c.orders);
  }

  // Names that need quoting are enclosed in the connection's identifier quote.
  newMapping("quoted");
  add("ext", "", "", "Order Lines", "Line No", true);
  add("ext", "", "", "Order Lines", "Unit Price", false);
  ZrbString error;
  // The column is TEXT, so "9.50" must arrive with its last zero and not as the number 9.5.
  ASSERT_TRUE(apply(&error, "ext", "", "", "Order Lines", {{"Line No", 2}}, 1, "9.50"))
      << error.str();
  EXPECT_EQ(externalRows(*external_,
                         "SELECT \"Line No\", \"Unit Price\" FROM \"Order Lines\" ORDER BY 1"),
            (Rows{"1|x", "2|9.50"}));
}

// Calls refused before any connection opens: "never" would be created by a connection.
struct RefusalCase {
  const char* name;
  // Adds the columns of the case to the mapping just opened. It gets the fixture as an argument
  // because the struct stands outside the class.
  std::function<void(FieldMappingTest&)> map;
  const char* dsn;
  const char* table;
  int type;
  std::vector<MappedKeyValue> keys;
  const char* message;
};

TEST_P(FieldMappingTest, WhatCannotBeWrittenIsRefusedBeforeConnecting) {
  // K1 and K2 as keys and V as value, with type 1, under the DSN "never". Each case that uses it
  // then differs from a valid call in one thing.
  const auto ordersOfNever = [](FieldMappingTest& t) { t.mapOrders("never"); };
  // The keys of a call must match the mapped key columns exactly, neither one missing nor one too
  // many, and the table needs a value column and at least one key. A missing key matters most:
  // without it the statement would reach more rows than meant, such as both rows with K1 = 1.
  const RefusalCase cases[] = {
      {"a DSN not mapped", ordersOfNever, "other", "ORDERS", 1, {{"K1", 1}, {"K2", "a"}}, "RL678:"},
      {"a type not mapped",
       ordersOfNever,
       "never",
       "ORDERS",
       2,
       {{"K1", 1}, {"K2", "a"}},
       "RL678:"},
      {"a table not mapped",
       ordersOfNever,
       "never",
       "ITEMS",
       1,
       {{"K1", 1}, {"K2", "a"}},
       "RL678:"},
      {"a key not mapped", ordersOfNever, "never", "ORDERS", 1, {{"K1", 1}, {"K3", "a"}}, "RL678:"},
      {"a key without a value", ordersOfNever, "never", "ORDERS", 1, {{"K1", 1}}, "RL678:"},
      {"an entry naming the value column",
       ordersOfNever,
       "never",
       "ORDERS",
       1,
       {{"K1", 1}, {"K2", "a"}, {"V", "x"}},
       "RL678:"},
      {"no value column",
       [](FieldMappingTest& t) { t.add("never", "", "", "ORDERS", "K1", true); },
       "never",
       "ORDERS",
       1,
       {{"K1", 1}},
       "RL678:"},
      {"no key column",
       [](FieldMappingTest& t) { t.add("never", "", "", "ORDERS", "V", false); },
       "never",
       "ORDERS",
       1,
       {},
       "RL678:"},
      {"a quote in a name",
       [](FieldMappingTest& t) {
         t.add("never", "", "", "ORDERS", "K1", true);
         // Written between quotes as it stands, this name would end the identifier at its own
         // quote, and the rest would be read as SQL. It is therefore refused with RL1741 and not
         // escaped.
         t.add("never", "", "", "ORDERS", "V\" = 'x', \"V", false);
       },
       "never",
       "ORDERS",
       1,
       {{"K1", 1}},
       "RL1741:"},
      {"a control character in a name",
       [](FieldMappingTest& t) {
         // The line break is in the table name here, so the check covers tables as well as
         // columns.
         t.add("never", "", "", "ORD\nERS", "K1", true);
         t.add("never", "", "", "ORD\nERS", "V", false);
       },
       "never",
       "ORD\nERS",
       1,
       {{"K1", 1}},
       "RL1741:"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    newMapping(c.name);
    // Runs after newMapping, since add works on the mapping that is open.
    c.map(*this);
    ZrbString error;
    LogCapture log;
    EXPECT_FALSE(apply(&error, c.dsn, "", "", c.table, c.keys, c.type));
    EXPECT_TRUE(error.startsWith(c.message)) << error.str();
    EXPECT_EQ(log.withPrefix(c.message, 5).size(), 1u);
    // The connection text of "never" has CREATE=TRUE, so a mere connection would leave the file
    // behind. Its absence shows that the refusal came first.
    EXPECT_FALSE(std::filesystem::exists(folder_.file("never.db"))) << "no connection was opened";
  }
  EXPECT_EQ(orders(), (Rows{"1|a|null", "1|b|null", "2|a|old"}));
}

// Failures of the connection, the statement and its run reach the caller's error text.
struct WriteFailureCase {
  const char* name;
  const char* dsn;
  const char* catalog;
  const char* table;
  // A part of the text that must reach the caller. It is the name the database complains about or
  // the trigger's own message, and so shows that the cause is passed on.
  const char* fragment;  // of the error text
};

TEST_P(FieldMappingTest, FailuresOfTheExternalDatabaseReachTheError) {
  // The folder "gone" does not exist and the text does not ask for creation, so opening the file
  // has to fail.
  config_.set("FIELDMAP/DSN/gone", "ZRXTYPE=SQLITE;FILE=" + folder_.file("gone/none.db"));
  // The cases go through the write in order: finding the connection text, connecting, setting the
  // catalog, preparing the statement and running it. Each one passes the steps before its own.
  const WriteFailureCase cases[] = {
      {"a DSN without a connection text", "unknown", "", "ORDERS", "RL1740:"},
      {"a connection that fails", "gone", "", "ORDERS", "none.db"},
      {"a catalog the connection refuses", "ext", "elsewhere", "ORDERS", "elsewhere"},
      {"a statement that does not prepare", "ext", "", "ITEMS", "ITEMS"},
      {"a statement whose run fails", "ext", "", "LOCKED", "locked by the test"},
  };
  for (const WriteFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    newMapping(c.name);
    // LOCKED has the key column K. Its value 1 must match the stored row, because the trigger
    // fires for each row updated and an UPDATE that finds none would succeed.
    const char* key = std::string(c.table) == "LOCKED" ? "K" : "K1";
    add(c.dsn, c.catalog, "", c.table, key, true);
    add(c.dsn, c.catalog, "", c.table, "V", false);
    ZrbString error;
    LogCapture log;
    EXPECT_FALSE(apply(&error, c.dsn, c.catalog, "", c.table, {{key, 1}}));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error.str();
    EXPECT_FALSE(log.atLevel(5).empty());
  }
}

// A PostgreSQL repository's server serves as the external database.
class FieldMappingServerTest : public FieldMappingTest {};

// PostgreSQL writes names unquoted: only letters, digits, '_' and '$' are written into its SQL.
TEST_P(FieldMappingServerTest, OnAConnectionWithoutQuotesOnlyPlainNamesAreWritten) {
  // The suite runs for PostgreSQL alone, whose server is named by this variable; the same text is
  // used below as the connection text of the DSN "pg".
  const char* server = std::getenv("ZR_TEST_PG");
  ASSERT_NE(server, nullptr);
  const std::string schema = dataAccess().getSchema().str();
  ASSERT_FALSE(schema.empty());
  // Created through the repository's connection, in the schema of the repository. The names are in
  // small letters, which is how PostgreSQL keeps unquoted names, and the mapping below spells them
  // the same way.
  ASSERT_TRUE(dataAccess().paramExec(
      ZrbString("CREATE TABLE " + schema + ".fm_target (k INTEGER, v VARCHAR(20))"), nullptr));
  ASSERT_TRUE(dataAccess().paramExec(
      ZrbString("INSERT INTO " + schema + ".fm_target (k, v) VALUES (1, 'a'), (2, 'b')"), nullptr));
  config_.set("FIELDMAP/DSN/pg", server);
  newMapping("pg");
  add("pg", "", schema.c_str(), "fm_target", "k", true);
  add("pg", "", schema.c_str(), "fm_target", "v", false);
  ZrbString error;
  ASSERT_TRUE(apply(&error, "pg", "", schema.c_str(), "fm_target", {{"k", 2}})) << error.str();
  // Read back over the repository's connection, so the value was committed by the mapping's
  // connection and not just visible there. The row with k = 1 keeps 'a'.
  EXPECT_EQ(rows("SELECT k, v FROM " + schema + ".fm_target ORDER BY k"), (Rows{"1|a", "2|new"}));

  newMapping("spaced");
  // The blank would need quotes, so the name can be mapped but not written. On SQLite the like
  // name "Order Lines" is accepted, because that connection has a quote character.
  add("pg", "", schema.c_str(), "fm target", "k", true);
  add("pg", "", schema.c_str(), "fm target", "v", false);
  LogCapture log;
  EXPECT_FALSE(apply(&error, "pg", "", schema.c_str(), "fm target", {{"k", 1}}));
  EXPECT_TRUE(error.startsWith("RL1741:")) << error.str();
  EXPECT_NE(error.find("fm target"), std::string::npos) << error.str();
}

TEST_P(FieldMappingTest, AnAdministratorWhoseInitFailsIsNotHandedOut) {
  // The switch works for the whole process and not for one object, so it has to be turned off
  // again before the test ends.
  fieldMappingFailInitAllocationsForTesting(true);
  EXPECT_EQ(repository().getFieldMappingAdmin(), nullptr);
  ZrbString error;
  int id = -1;
  // admin_ was set up before the switch was turned on, so it still works and can store the mapping
  // that getMapping then fails to open.
  ASSERT_TRUE(admin_->createMapping(&error, "m", "d", "u", 0, &id));
  LogCapture log;
  EXPECT_EQ(admin_->getMapping(&error, id), nullptr);
  fieldMappingFailInitAllocationsForTesting(false);
  EXPECT_TRUE(error.startsWith("RL530:")) << error.str();
  EXPECT_EQ(log.withPrefix("RL530:", 5).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, FieldMappingTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);
// Deriving from FieldMappingTest passes on the fixture but not its tests, so this runs just the
// tests written for FieldMappingServerTest.
INSTANTIATE_TEST_SUITE_P(Server, FieldMappingServerTest,
                         ::testing::Values(RepositoryEngine::kPostgres), freshRepositoryName);

// Objects without a store: every operation fails with RL3, into the error and the log.
struct NoStoreCase {
  const char* name;
  // True when the operation reports failure. It is called twice, once with an error text and once
  // with null.
  std::function<bool(ZrbString*)> fails;
};

TEST(FieldMappingNoStoreTest, EveryOperationFailsAndSaysSo) {
  // The objects are made directly and not by a repository. The mapping is not initialised at all,
  // while the administrator is initialised with null.
  ZrReleasePtr<FieldMappingAdminImpl> admin(new FieldMappingAdminImpl());
  ASSERT_TRUE(admin->init(nullptr, nullptr)) << "a null repository leaves it unbound";
  ZrReleasePtr<FieldMappingImpl> mapping(new FieldMappingImpl());
  int id = -1;
  const MappedKeyValue key{"K", 1};
  const NoStoreCase cases[] = {
      {"createMapping",
       [&](ZrbString* e) { return !admin->createMapping(e, "n", "d", "u", 0, &id); }},
      {"listMappings",
       [&](ZrbString* e) { return ReposCursorPtr(admin->listMappings(e)) == nullptr; }},
      {"getMapping", [&](ZrbString* e) { return admin->getMapping(e, 1) == nullptr; }},
      {"addMappedColumn",
       [&](ZrbString* e) { return !mapping->addMappedColumn(e, "d", "", "", "t", "f", true, 1); }},
      {"listMappedTables",
       [&](ZrbString* e) { return ReposCursorPtr(mapping->listMappedTables(e)) == nullptr; }},
      {"findMappedKeyColumns",
       [&](ZrbString* e) {
         // The pointer takes over a cursor if one should come back after all, so it is released
         // even when the case fails.
         return ReposCursorPtr(mapping->findMappedKeyColumns(e, "d", "", "", "t", 1)) == nullptr;
       }},
      {"listAllMappedColumns",
       [&](ZrbString* e) { return ReposCursorPtr(mapping->listAllMappedColumns(e)) == nullptr; }},
      {"setMappingName", [&](ZrbString* e) { return !mapping->setMappingName(e, "n", "u"); }},
      {"setMappingDescription",
       [&](ZrbString* e) { return !mapping->setMappingDescription(e, "d", "u"); }},
      {"setMappingFolder", [&](ZrbString* e) { return !mapping->setMappingFolder(e, 1, "u"); }},
      {"applyMapping",
       [&](ZrbString* e) { return !mapping->applyMapping(e, "v", "d", "", "", "t", 1, 1, &key); }},
  };
  for (const NoStoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZrbString error;
    LogCapture log;
    EXPECT_TRUE(c.fails(&error));
    EXPECT_TRUE(error.startsWith("RL3:")) << error.str();
    // Taken before the second call, which runs inside the same capture and may log its own line.
    // The count of one thus belongs to the first call.
    const std::vector<LogRecord> lines = log.atLevel(5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].logger, "ZR.Repos.ReposAdmin");
    EXPECT_TRUE(c.fails(nullptr)) << "the error argument may be null";
  }
  // The setters in the list tried to store "n". An empty name shows that the store is checked
  // before the object is changed.
  EXPECT_EQ(mapping->getMappingName().str(), "") << "a failed setter changes nothing";
}

// The connection cache: one connection per DSN and type, shared while the cache is held.
TEST(ConnCacheTest, ConnectionsAreSharedByDsnAndType) {
  TempDir folder;
  ScopedConfig config{
      {"FIELDMAP/DSN/a", "ZRXTYPE=SQLITE;FILE=" + folder.file("a.db") + ";CREATE=TRUE"}};
  // Two objects on the same cache. Each has to acquire it before it may connect, and the first
  // check below shows a connect without that giving null.
  ConnCacheSingleton first, second;
  EXPECT_EQ(first.connect("a", 0), nullptr) << "the cache is not held yet";
  ASSERT_TRUE(first.acquire(0));
  ASSERT_TRUE(second.acquire(0));
  const DacPtr<DacConnection> one(first.connect("a", 0));
  // The same DSN and type give the same connection, even through the other object. Each DacPtr
  // releases what it was handed, so the shared connection is counted once per call.
  const DacPtr<DacConnection> same(second.connect("a", 0));
  const DacPtr<DacConnection> otherType(second.connect("a", 1));
  ASSERT_NE(one, nullptr) << first.getErrorMessage().str();
  EXPECT_EQ(one.get(), same.get());
  ASSERT_NE(otherType, nullptr);
  EXPECT_NE(one.get(), otherType.get());
  // No connection text is configured for "b", so the failure is told by the object that was asked,
  // with the DSN's name in the message.
  EXPECT_EQ(first.connect("b", 0), nullptr);
  EXPECT_TRUE(first.getErrorMessage().startsWith("RL1740:")) << first.getErrorMessage().str();
  EXPECT_NE(first.getErrorMessage().find("b"), std::string::npos);
  first.release();
  // The connection handed out stays usable after the cache lets it go.
  EXPECT_TRUE(one->executeDirect("CREATE TABLE T (A INTEGER)")) << one->getErrorMessage().str();
}

}  // namespace
