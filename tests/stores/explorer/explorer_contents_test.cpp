// What exploring a project recorded: the inserts of connections, tables, fields, keys, indexes,
// procedures, identification definitions, samplings and match results, and the reads of them, on
// a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/stores/explorer/explorer_store_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using Rows = std::vector<std::string>;

// Stores rows through the explorer store and reads them back in two ways. The table of insert
// cases is checked with plain SQL, so a wrong column shows without relying on the store's own
// reads; the later tests go through the store's cursors and check filters, order and joins. Rows
// are compared as text with the columns joined by "|", and a null column reads as an empty piece.
// The fixture supplies the store, the table names and a forwarding layer whose calls can be made
// to fail.
class ExplorerContentsTest : public ExplorerStoreTest {
 protected:
  // Counts exact matches of the whole text instead of asking whether the row exists, so a row
  // stored twice is noticed. Rows left in the table by another case do not disturb the count as
  // long as their text differs.
  size_t countOf(const char* key, const char* columns, const std::string& row) {
    const Rows all = query(std::string("SELECT ") + columns + " FROM " + table(key));
    return static_cast<size_t>(std::count(all.begin(), all.end(), row));
  }
};

// One insert: what it stores, where "#" stands for the new id of an insert with a counter.
struct InsertCase {
  const char* name;
  // Inserts without a counter ignore the id pointer; the test relies on that and expects the
  // variable behind it to stay -1.
  std::function<bool(ExplorerRDAImpl&, int* id)> insert;
  const char* table;
  const char* columns;
  // A "#" here does double duty: it marks the place of the new id and tells the test that the
  // insert draws on a counter.
  const char* row;
};

// Replaces the first "#" only and returns a row without one unchanged. With id 12,
// "#|4|orders|dbo|TABLE|c" becomes "12|4|orders|dbo|TABLE|c".
std::string withId(const char* row, int id) {
  std::string out(row);
  const size_t at = out.find('#');
  if (at != std::string::npos) out.replace(at, 1, std::to_string(id));
  return out;
}

// Ids such as database 4 or table 5 are made up and have no parent row, so these cases also show
// that the inserts do not require one. Arguments of one call mostly carry different numbers, so
// that two swapped columns change the row text.
const InsertCase kInserts[] = {
    {"database connection",
     [](ExplorerRDAImpl& s, int* id) {
       return s.insertDatabaseConnection("sales", "DSN=s", "R", id);
     },
     "MDBCON", "DB_ID, CON_DBNM, CON_CNSTR, CON_TYPE", "#|sales|DSN=s|R"},
    {"table",
     [](ExplorerRDAImpl& s, int* id) {
       return s.insertTable(4, "orders", "dbo", "TABLE", "c", id);
     },
     "MTABLE", "TBL_ID, DB_ID, TBL_NM, TBL_SCH, TBL_TYPE, TBL_CAT", "#|4|orders|dbo|TABLE|c"},
    {"field",
     [](ExplorerRDAImpl& s, int* id) { return s.insertField(5, 4, "amount", "DEC", 10, 3, id); },
     "MDFLD", "FLD_ID, FLD_NM, FLD_TYP, FLD_LEN, FLD_POS, TBL_ID, DB_ID", "#|amount|DEC|10|3|5|4"},
    {"project database", [](ExplorerRDAImpl& s, int*) { return s.insertProjectDatabase(1, 4, 2); },
     "MPRJDB", "PRJ_ID, DB_ID, DB_VER", "1|4|2"},
    {"project table", [](ExplorerRDAImpl& s, int*) { return s.insertProjectTable(1, 5); }, "MPJTBL",
     "PRJ_ID, TBL_ID", "1|5"},
    {"project field", [](ExplorerRDAImpl& s, int*) { return s.insertProjectField(1, 6); }, "MPJFLD",
     "PRJ_ID, FLD_ID, FLD_CL1, MASN_ID1", "1|6||"},
    {"index", [](ExplorerRDAImpl& s, int* id) { return s.insertIndex(1, 4, "ix", "a,b", id); },
     "MINDEX", "IDX_ID, IDX_NM, IDX_EXPR, PRJ_ID, DB_ID", "#|ix|a,b|1|4"},
    {"primary key", [](ExplorerRDAImpl& s, int*) { return s.insertPrimaryKey(1, 4, 5, "pk"); },
     "MPKEY", "PK_NM, TBL_ID, PRJ_ID, DB_ID", "pk|5|1|4"},
    {"primary-key field",
     [](ExplorerRDAImpl& s, int*) { return s.insertPrimaryKeyField(1, 4, 5, "pk", 6); }, "MPKFLD",
     "FLD_ID, PK_NM, TBL_ID, PRJ_ID, DB_ID", "6|pk|5|1|4"},
    {"foreign key", [](ExplorerRDAImpl& s, int*) { return s.insertForeignKey(1, 4, 5, "fk"); },
     "MFKEY", "FK_NM, TBL_ID, PRJ_ID, DB_ID", "fk|5|1|4"},
    {"foreign-key field refers to this table whatever the unused argument",
     [](ExplorerRDAImpl& s, int*) { return s.insertForeignKeyField(1, "fk", 4, 5, 6, 0, 7, 8); },
     "MFKFLD", "FKISPTBL, PKTBL_ID, PKFLD_ID, FKTBL_ID, FKFLD_ID, FK_NM, PRJ_ID, DB_ID",
     "1|7|8|5|6|fk|1|4"},
    {"stored procedure",
     [](ExplorerRDAImpl& s, int* id) {
       // The type is passed as text although its column holds integers; a numeric text such as "2"
       // reads back the same on both engines.
       return s.insertStoredProcedure(1, 4, "calc", "remarks", "2", id);
     },
     "MSP", "SP_ID, SP_NM, SP_REM, SP_TYPE, PRJ_ID, DB_ID", "#|calc|remarks|2|1|4"},
    {"stored-procedure field",
     [](ExplorerRDAImpl& s, int*) { return s.insertStoredProcedureField(1, 4, 9, "p_in", "1"); },
     "MSPFLD", "SPFLD_NM, SPFLDTYP, SP_ID, PRJ_ID, DB_ID", "p_in|1|9|1|4"},
    {"identification definition of column-name sampling",
     [](ExplorerRDAImpl& s, int* id) {
       // For definitions the flag means column-name sampling, so true is stored as SMPTYP 0 and
       // false as 1. The value and field-sample inserts use the opposite sense, where true is
       // stored as 1.
       return s.insertIdentificationDefinition(1, 11, "Names", true, "en", id);
     },
     "MIDDEF", "ID_UID, IDENT_ID, IDENT_NM, PRJ_ID, SMPTYP, LOCALE", "#|11|Names|1|0|en"},
    {"identification definition of data sampling",
     [](ExplorerRDAImpl& s, int* id) {
       return s.insertIdentificationDefinition(1, 12, "Towns", false, "fr", id);
     },
     "MIDDEF", "ID_UID, IDENT_ID, IDENT_NM, PRJ_ID, SMPTYP, LOCALE", "#|12|Towns|1|1|fr"},
    {"identification value of data sampling",
     [](ExplorerRDAImpl& s, int* id) {
       // Here true means data sampling and is stored as SMPTYP 1, the reverse of the flag of
       // insertIdentificationDefinition.
       return s.insertIdentificationValue(1, 11, 12, "Smith", "surname", true, id);
     },
     "MDEFVL", "IDVALRID, IDENT_ID, IDVAL_ID, IDVAL_VL, IDVALDES, PRJ_ID, SMPTYP",
     "#|11|12|Smith|surname|1|1"},
    {"identification value of column-name sampling",
     [](ExplorerRDAImpl& s, int* id) {
       // IDVALDES is left out of this case's column list, so how the empty description is stored
       // is not checked here.
       return s.insertIdentificationValue(1, 11, 13, "Jones", "", false, id);
     },
     "MDEFVL", "IDVALRID, IDENT_ID, IDVAL_ID, IDVAL_VL, PRJ_ID, SMPTYP", "#|11|13|Jones|1|0"},
    {"sampling",
     [](ExplorerRDAImpl& s, int* id) { return s.insertSampling(1, 6, 13, 2, 100, 500, 42, id); },
     "MSMPLG", "SMP_ID, FLD_ID, IDVALRID, SMP_TYPE, SMP_N, SMP_SIZE, SMP_MATCH, PRJ_ID",
     "#|6|13|2|100|500|42|1"},
    {"field sample of data sampling",
     [](ExplorerRDAImpl& s, int*) { return s.insertProjectFieldSample(1, 6, 13, true, 14); },
     "MPJFL2", "PRJ_ID, FLD_ID, IDVALRID, SMP_ID, SMPTYP", "1|6|13|14|1"},
    {"field sample of column-name sampling",
     [](ExplorerRDAImpl& s, int*) { return s.insertProjectFieldSample(1, 7, 13, false, 14); },
     "MPJFL2", "PRJ_ID, FLD_ID, IDVALRID, SMP_ID, SMPTYP", "1|7|13|14|0"},
    {"match definition",
     [](ExplorerRDAImpl& s, int* id) {
       // The arguments are project 1, user match 3, definition 15, name, locale and sense 85. The
       // column list puts the sense before the locale, which is why 85 comes ahead of "en" in the
       // expected row.
       return s.insertMatchDefinition(1, 3, 15, "Name match", "en", 85, id);
     },
     "MMDEFS", "MASN_ID, PRJ_ID, USERMTC, MMDEFID, MMDEFNM, MMSENSE, MMLOCALE",
     "#|1|3|15|Name match|85|en"},
    {"field matches",
     [](ExplorerRDAImpl& s, int*) {
       // Classes and assignment ids alternate, but the sixth class has no id argument. MASN_ID6
       // therefore stays null, and the expected row ends in a bare "|".
       return s.insertProjectFieldMatches(1, 6, "c1", 21, "c2", 22, "c3", 23, "c4", 24, "c5", 25,
                                          "c6");
     },
     "MPJFLD",
     "PRJ_ID, FLD_ID, FLD_CL1, MASN_ID1, FLD_CL2, MASN_ID2, FLD_CL3, MASN_ID3, FLD_CL4, MASN_ID4, "
     "FLD_CL5, MASN_ID5, FLD_CL6, MASN_ID6",
     "1|6|c1|21|c2|22|c3|23|c4|24|c5|25|c6|"},
};

// Each insert three times: with an id pointer, without one, and again with one. An insert with a
// counter stores the ids it hands out one after the other; a failed id or statement stores
// nothing and says why at level 5.
TEST_P(ExplorerContentsTest, EachInsertStoresItsRow) {
  for (const InsertCase& c : kInserts) {
    SCOPED_TRACE(c.name);
    const bool counted = std::string(c.row).find('#') != std::string::npos;
    // -1 is never a valid id here, so a variable still holding it shows that the insert did not
    // write through the pointer.
    int first = -1, third = -1;
    ASSERT_TRUE(c.insert(store(), &first));
    ASSERT_TRUE(c.insert(store(), nullptr));
    ASSERT_TRUE(c.insert(store(), &third));
    if (counted) {
      ASSERT_GT(first, 0);
      EXPECT_EQ(third, first + 2) << "the call without a pointer takes the id between";
      // With a first id of 7 this looks for rows 7, 8 and 9 and wants each exactly once; row 8
      // comes from the call that had no pointer to report its id.
      for (int id = first; id <= third; ++id)
        EXPECT_EQ(countOf(c.table, c.columns, withId(c.row, id)), 1u) << id;
    } else {
      EXPECT_EQ(first, -1);
      // Nothing in these rows tells the three calls apart, so the same text must appear three
      // times. It also shows that the tables accept repeated rows.
      EXPECT_EQ(countOf(c.table, c.columns, c.row), 3u);
    }

    // Taken before the failures are set up; the total must be the same afterwards, whatever
    // columns a stray row might have filled.
    const size_t stored = query(std::string("SELECT * FROM ") + table(c.table)).size();
    for (const char* call : {"getNextId", "paramExec"}) {
      // An insert without a counter asks for no id, so this failure would not be met: the insert
      // would succeed, and the failure could hit a later case whose inserts must work.
      if (!counted && std::string(call) == "getNextId") continue;
      forwarding().failCall(call);
      LogCapture log;
      int id = -1;
      EXPECT_FALSE(c.insert(store(), &id)) << call;
      // Matters most for paramExec, where an id has already been drawn: the caller's variable may
      // only be set once the row is stored.
      EXPECT_EQ(id, -1) << call;
      EXPECT_EQ(log.atLevel(5).size(), 1u) << call;
    }
    EXPECT_EQ(query(std::string("SELECT * FROM ") + table(c.table)).size(), stored);
  }
}

TEST_P(ExplorerContentsTest, IndexesAndProceduresShareOneCounter) {
  int index = -1, procedure = -1, next = -1;
  ASSERT_TRUE(store().insertIndex(1, 4, "ix", "a", &index));
  ASSERT_TRUE(store().insertStoredProcedure(1, 4, "calc", "", "1", &procedure));
  ASSERT_TRUE(store().insertIndex(1, 4, "ix2", "b", &next));
  // If the first index gets id 7, the procedure gets 8 and the second index 9. With a counter per
  // table the procedure's id would not follow the index's.
  EXPECT_EQ(procedure, index + 1);
  EXPECT_EQ(next, procedure + 1);
}

// A procedure type goes into an integer column as the caller's text: PostgreSQL refuses a text
// other than a number, and the insert then stores nothing.
TEST_P(ExplorerContentsTest, AProcedureTypeOtherThanANumber) {
  const bool stored = store().insertStoredProcedure(1, 4, "calc", "", "function", nullptr);
  const size_t rows = query("SELECT SP_ID FROM " + table("MSP")).size();
  if (dataAccess().isDacBackEnd()) {
    EXPECT_FALSE(stored);
    EXPECT_EQ(rows, 0u);
  } else {
    EXPECT_TRUE(stored);
    // SQLite column types are only a preference: a text that does not look like a number is kept
    // as text even in an integer column.
    EXPECT_EQ(query("SELECT SP_TYPE FROM " + table("MSP")), Rows{"function"});
  }
}

TEST_P(ExplorerContentsTest, ProjectTablesShowAMissingTableAsNulls) {
  int database = -1, known = -1;
  ASSERT_TRUE(store().insertDatabaseConnection("sales", "DSN=s", "R", &database));
  ASSERT_TRUE(store().insertTable(database, "orders", "dbo", "TABLE", "cat", &known));
  ASSERT_TRUE(store().insertProjectTable(1, known));
  // No table has id 999, so this row finds no partner; it must still be listed, with the four
  // table and connection columns empty. Project 2's row below must not appear at all.
  ASSERT_TRUE(store().insertProjectTable(1, 999));
  ASSERT_TRUE(store().insertProjectTable(2, known));
  Rows tables = cursorRows(store().getProjectTables(1));
  // Sorted because the test assumes no order from the read. "1|orders" comes before "1||||" since
  // "o" sorts before "|".
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (Rows{"1|orders|dbo|DSN=s|cat", "1||||"}));
}

TEST_P(ExplorerContentsTest, SampledFieldsComeByFieldName) {
  int database = -1, orders = -1, zeta = -1, alpha = -1;
  ASSERT_TRUE(store().insertDatabaseConnection("sales", "DSN=s", "R", &database));
  ASSERT_TRUE(store().insertTable(database, "orders", "dbo", "TABLE", "", &orders));
  // The field zeta gets the lower id and the earlier position, so a result in order of insertion,
  // id or position would put it first and fail the test.
  ASSERT_TRUE(store().insertField(orders, database, "zeta", "INT", 4, 1, &zeta));
  ASSERT_TRUE(store().insertField(orders, database, "alpha", "CHAR", 8, 2, &alpha));
  ASSERT_TRUE(store().insertSampling(1, zeta, 13, 1, 10, 100, 7, nullptr));
  ASSERT_TRUE(store().insertSampling(1, alpha, 13, 1, 10, 200, 9, nullptr));
  // This sampling and the next differ from the wanted ones only in the identification value (14)
  // or the project (2); their sizes 300 and 400 would give them away in the result.
  ASSERT_TRUE(store().insertSampling(1, alpha, 14, 1, 10, 300, 1, nullptr));
  ASSERT_TRUE(store().insertSampling(2, alpha, 13, 1, 10, 400, 1, nullptr));
  const std::string db = std::to_string(database), table = std::to_string(orders);
  // Type and length appear twice in each row, and the last two pieces are the sample size and the
  // match count, 200 and 9 for alpha. The 10 passed as SMP_N does not appear.
  EXPECT_EQ(cursorRows(store().getSampledFields(1, 13)),
            (Rows{std::to_string(alpha) + "|alpha|" + db + "|" + table +
                      "|CHAR|8|sales|orders|dbo|CHAR|8|200|9",
                  std::to_string(zeta) + "|zeta|" + db + "|" + table +
                      "|INT|4|sales|orders|dbo|INT|4|100|7"}));
}

TEST_P(ExplorerContentsTest, DefinitionsAreReadBySampleType) {
  int names = -1, towns = -1, value = -1, match = -1;
  ASSERT_TRUE(store().insertIdentificationDefinition(1, 11, "Names", true, "en", &names));
  ASSERT_TRUE(store().insertIdentificationDefinition(1, 12, "Towns", false, "en", &towns));
  // The same definition in project 2, to show that the reads below keep to project 1.
  ASSERT_TRUE(store().insertIdentificationDefinition(2, 11, "Names", true, "en", nullptr));
  ASSERT_TRUE(store().insertIdentificationValue(1, 11, 1, "Smith", "", true, &value));
  ASSERT_TRUE(store().insertIdentificationValue(1, 12, 1, "Paris", "", true, nullptr));
  ASSERT_TRUE(store().insertMatchDefinition(1, 1, 15, "exact", "en", 90, &match));
  ASSERT_TRUE(store().insertMatchDefinition(2, 1, 15, "exact", "en", 90, nullptr));

  // A definition row: IDENT_ID, IDENT_NM, the three versions, PRJ_ID, SMPTYP, GC_ID, LOCALE,
  // ID_UID.
  const auto idOf = [](ReposDataAccessCursor* cursor) {
    // The id is the last column, so the text after the last "|" is enough: a row ending in "|en|5"
    // gives "5".
    Rows ids;
    for (const std::string& row : cursorRows(cursor)) ids.push_back(row.substr(row.rfind('|') + 1));
    return ids;
  };
  EXPECT_EQ(idOf(store().getIdentificationDefinitions(1, true)), Rows{std::to_string(names)});
  EXPECT_EQ(idOf(store().getIdentificationDefinitions(1, false)), Rows{std::to_string(towns)});
  EXPECT_EQ(idOf(store().getIdentificationDefinition(1, "Names", "en", 11, true)),
            Rows{std::to_string(names)});
  // This call and the next each change one argument of the successful call above, first the sample
  // type and then the locale, so each is shown to filter by itself.
  EXPECT_TRUE(cursorRows(store().getIdentificationDefinition(1, "Names", "en", 11, false)).empty());
  EXPECT_TRUE(cursorRows(store().getIdentificationDefinition(1, "Names", "fr", 11, true)).empty());

  const Rows values = cursorRows(store().getIdentificationValues(1, 11));
  // The value "Paris" belongs to identification 12 and must not be counted here.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NE(values[0].find("Smith"), std::string::npos);
  const Rows matches = cursorRows(store().getMatchDefinitions(1));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0], std::to_string(match) + "|1|1|15|exact|90|en");
}

ZR_STORE_TEST_ENGINES(ExplorerContentsTest);

}  // namespace
