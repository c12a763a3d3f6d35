// The deletes: each removes from its own table the rows its given filters match, and empties the
// table when no filter is given.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stores/refdata/refdata_tables.h"
#include "tests/stores/refdata/refdata_store_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fault_injection.h"

namespace {

// Lets a test see the effect of a delete on the whole store. The seeding puts a sentinel row into
// each table, and counts takes a snapshot of all row counts, so comparing two snapshots shows
// which tables a delete touched.
class RefDataDeletesTest : public RefDataStoreTest {
 protected:
  // One row in every table of the store, with nothing but its id (99) where it has one and
  // a 99 in its first integer column otherwise, so that a delete reaching a wrong table shows.
  void seedEveryTable() {
    for (const StoreTable* each : kRefDataTables) seedSentinel(*each);
  }
  // Needs a table with an id column or at least one integer column; with neither there would be no
  // column name to put into the insert.
  void seedSentinel(const StoreTable& t) {
    std::string column(t.idColumn);
    if (column.empty()) {
      for (const StoreColumn& c : t.columns) {
        if (c.kind == ColumnKind::kInteger) {
          column = c.name;
          break;
        }
      }
    }
    // 99 lies outside the numbers used by the delete cases and the ids 1 and 2 of their rows, so
    // no filter matches the sentinel and no id collides with it.
    run("INSERT INTO " + table(t.key.key) + " (" + column + ") VALUES (99)");
  }
  // Walks the store's own table list, so a table added there is counted without a change here.
  std::map<std::string, int> counts() {
    std::map<std::string, int> result;
    for (const StoreTable* each : kRefDataTables) {
      result[std::string(each->key.key)] = count(each->key.key);
    }
    return result;
  }
  // The value is bound and not written into the text, which lets one helper serve texts, integers
  // and dates. It must not be NULL, as "=" matches no NULL.
  int countWhere(std::string_view key, const std::string& column, const StatementParam& value) {
    const std::vector<std::string> n =
        rows("SELECT COUNT(*) FROM " + table(key) + " WHERE " + column + "=?", {value});
    // A count gives one row even when nothing matches, so an empty result means that the query
    // itself failed. The -1 then differs from both the 0 and the 1 that the callers expect.
    return n.empty() ? -1 : std::stoi(n[0]);
  }
};

using S = RefDataRDAImpl;

// A delete by one filter: rows holding kept and removed in that column are seeded; the call with
// byFilter deletes by removed, without it gives no filter at all.
struct DeleteCase {
  const char* operation;
  const StoreTable* table;
  std::string column;
  // Must differ from kept in a way the filter has to notice, and both must fit the column named
  // above.
  StatementParam removed;
  StatementParam kept;
  // With false the call still passes every argument, each holding the value that stands for no
  // filter.
  std::function<bool(S&, bool byFilter)> remove;
};

// Stands for a text filter that is not given. A text of one blank is something else: it is a
// filter and is compared.
const ZrbString kNo;
const ZrbDate kNull;
// The fraction matters, because the rows to be kept use 45000.75. A comparison that dropped the
// fraction would see 45000 in both and remove both rows.
const ZrbDate kOn(45000.5);
ZrbString k(const char* text) { return ZrbString(text); }

// One entry for each delete, with a single filter set and the others not given. The filter's place
// in the argument list is what ties it to the column: if the two did not belong together, the row
// holding the removed value would survive and the test would fail.
std::vector<DeleteCase> deleteCases() {
  const StatementParam onDate(kOn);
  const StatementParam otherDate(ZrbDate(45000.75));
  return {
      {"deleteAccounts", &kRDACTS, "EMAIL", k(" "), k("b@x"),
       [](S& s, bool f) {
         // Filters on a single blank, which must not be trimmed away. If it were taken as not
         // given, the delete would empty the table and the row with b@x would be lost too.
         return s.deleteAccounts(-1, kNo, kNo, kNo, f ? k(" ") : kNo, kNo, kNo);
       }},
      {"deleteAttributes", &kRDATRS, "ATTRNAME", k("Colour"), k("Size"),
       [](S& s, bool f) { return s.deleteAttributes(-1, f ? k("Colour") : kNo); }},
      {"deleteAttributeContentTypes", &kRDATRC, "DESCRPTN", k("a"), k("b"),
       [](S& s, bool f) { return s.deleteAttributeContentTypes(-1, kNo, f ? k("a") : kNo); }},
      {"deleteAttributeTypes", &kRDATTY, "ATTTYPE", k("LIST"), k("TEXT"),
       [](S& s, bool f) { return s.deleteAttributeTypes(-1, f ? k("LIST") : kNo, kNo); }},
      {"deleteLanguages", &kRDLANS, "CODE", k("EN"), k("DE"),
       [](S& s, bool f) { return s.deleteLanguages(-1, kNo, f ? k("EN") : kNo); }},
      {"deletePermissions", &kRDOPRS, "POSITION", 0, 1,
       [](S& s, bool f) { return s.deletePermissions(-1, kNo, kNo, f ? 0 : -1); }},
      {"deleteRoles", &kRDROLS, "ROLETYPE", k("A"), k("U"),
       [](S& s, bool f) { return s.deleteRoles(-1, kNo, kNo, f ? k("A") : kNo); }},
      {"deleteItems", &kRDDOIT, "ACCTID", -2, 3,
       [](S& s, bool f) { return s.deleteItems(-1, kNo, kNo, kNo, kNo, kNo, f ? -2 : -1); }},
      {"deleteItemAttributeValues", &kRDITAV, "LANGID", 1, 2,
       [](S& s, bool f) { return s.deleteItemAttributeValues(-1, kNo, f ? 1 : -1); }},
      {"deleteDomains", &kRDDOMS, "LOCKDATE", onDate, otherDate,
       [](S& s, bool f) {
         // This call takes two dates. The lock date is set here, and the last argument, the
         // creation date, stays not given.
         return s.deleteDomains(-1, kNo, kNo, kNo, kNo, kNo, kNo, -1, kNo, -1, -1, f ? kOn : kNull,
                                kNo, kNull);
       }},
      {"deleteDomainPermissions", &kRDDOPR, "PERMSID", 1, 2,
       [](S& s, bool f) { return s.deleteDomainPermissions(-1, -1, f ? 1 : -1); }},
      {"deleteDomainVersions", &kRDDOVR, "CRTDATE", onDate, otherDate,
       [](S& s, bool f) {
         // Here the creation date is the one that is set, again as the last argument, while the
         // date before it stays not given.
         return s.deleteDomainVersions(-1, -1, -1, kNo, kNo, kNo, kNo, -1, kNo, -1, kNull,
                                       f ? kOn : kNull);
       }},
      {"deleteDomainVersionPermissions", &kRDDVPR, "ACCTID", 0, 7,
       [](S& s, bool f) { return s.deleteDomainVersionPermissions(-1, f ? 0 : -1, -1); }},
      {"deleteNotes", &kRDNOTS, "TABLNAME", k("RDDOIT"), k("RDDOMS"),
       [](S& s, bool f) {
         // The table name is plain data in this call: it selects notes whose TABLNAME holds that
         // text, and the RDDOIT table itself must keep its rows.
         return s.deleteNotes(-1, -1, kNo, -1, f ? k("RDDOIT") : kNo, kNo, -1, -1);
       }},
      {"deleteDomainAccess", &kRDDACC, "ROLEID", 4, 5,
       [](S& s, bool f) { return s.deleteDomainAccess(-1, -1, f ? 4 : -1); }},
      {"deleteDomainAssociations", &kRDDOAS, "ASSNAME", k("a"), k("b"),
       [](S& s, bool f) { return s.deleteDomainAssociations(-1, -1, f ? k("a") : kNo); }},
      {"deleteDomainLanguages", &kRDDOLG, "LANGID", 1, 2,
       [](S& s, bool f) { return s.deleteDomainLanguages(-1, -1, f ? 1 : -1); }},
      {"deleteDomainLanguageVersions", &kRDDOLV, "DOMLANID", 1, 2,
       [](S& s, bool f) { return s.deleteDomainLanguageVersions(-1, f ? 1 : -1); }},
      {"deleteDomainAttributes", &kRDDOAT, "ATTRIBID", 1, 2,
       [](S& s, bool f) { return s.deleteDomainAttributes(-1, -1, f ? 1 : -1); }},
      {"deleteDomainAttributePermissions", &kRDDATP, "ACCTID", 1, 2,
       [](S& s, bool f) { return s.deleteDomainAttributePermissions(-1, f ? 1 : -1, -1); }},
      {"deleteDomainAttributeVersions", &kRDDATV, "ISDEFALT", k("Y"), k("N"),
       [](S& s, bool f) { return s.deleteDomainAttributeVersions(-1, -1, -1, f ? k("Y") : kNo); }},
      {"deleteDomainAttributeValues", &kRDDOAV, "ISDFAULT", k("Y"), k("N"),
       [](S& s, bool f) {
         return s.deleteDomainAttributeValues(-1, -1, kNo, f ? k("Y") : kNo, -1);
       }},
      {"deleteDomainAttributeValueVersions", &kRDDAVV, "DOATVLID", 1, 2,
       [](S& s, bool f) { return s.deleteDomainAttributeValueVersions(-1, f ? 1 : -1); }},
      {"deleteItemPermissions", &kRDITPR, "ITEMID", 1, 2,
       [](S& s, bool f) { return s.deleteItemPermissions(f ? 1 : -1, -1, -1); }},
      {"deleteItemVersions", &kRDITVR, "LINEAGE", k("/1/"), k("/2/"),
       [](S& s, bool f) {
         return s.deleteItemVersions(-1, -1, -1, kNull, -1, f ? k("/1/") : kNo, -1);
       }},
      {"deleteItemAttributes", &kRDDOIA, "ITVERID", 1, 2,
       [](S& s, bool f) { return s.deleteItemAttributes(-1, f ? 1 : -1, -1); }},
      {"deleteItemAttributePermissions", &kRDITAP, "PERMSID", 1, 2,
       [](S& s, bool f) { return s.deleteItemAttributePermissions(-1, -1, f ? 1 : -1); }},
      {"deleteItemAttributeVersions", &kRDIAVR, "ITEATTID", 1, 2,
       [](S& s, bool f) { return s.deleteItemAttributeVersions(-1, f ? 1 : -1); }},
      {"deleteItemAttributeValueVersions", &kRDITVV, "ITATVLID", 1, 2,
       [](S& s, bool f) { return s.deleteItemAttributeValueVersions(-1, f ? 1 : -1, -1); }},
      {"deletePublications", &kRDPUBS, "DSN", k("ds1"), k("ds2"),
       [](S& s, bool f) {
         return s.deletePublications(-1, kNo, kNo, -1, -1, f ? k("ds1") : kNo, kNo);
       }},
      {"deleteImportStagingItems", &kRDIMSG, "PARKYCOL", k("p1"), k("p2"),
       [](S& s, bool f) {
         // This delete and the next two work on the same table, RDIMSG, with different argument
         // lists. Each is tried on a column of its own, and the table gets its sentinel back
         // between them.
         return s.deleteImportStagingItems(-1, -1, kNo, kNo, kNo, -1, -1, -1, kNo, kNo,
                                           f ? k("p1") : kNo, kNo, -1, -1, kNull);
       }},
      {"deleteImportStagingValues", &kRDIMSG, "VALUEKEY", 1, 2,
       [](S& s, bool f) {
         // VALUEKEY is the thirteenth of seventeen arguments. Many of its neighbours are integers
         // too, so a shifted argument would still compile and would show only in the rows removed.
         return s.deleteImportStagingValues(-1, -1, -1, -1, -1, kNo, -1, kNo, kNo, kNo, kNo, -1,
                                            f ? 1 : -1, -1, -1, -1, kNull);
       }},
      {"deleteImportStagingTree", &kRDIMSG, "ITEMLVL", 1, 2,
       [](S& s, bool f) {
         return s.deleteImportStagingTree(-1, -1, kNull, f ? 1 : -1, kNo, -1, -1);
       }},
      {"deleteImportTempItems", &kRDTMPI, "DOMVERID", 1, 2,
       [](S& s, bool f) { return s.deleteImportTempItems(-1, f ? 1 : -1); }},
      {"deleteImportAttributes", &kRDIMAT, "DOMVERID", 1, 2,
       [](S& s, bool f) { return s.deleteImportAttributes(-1, -1, -1, f ? 1 : -1); }},
      {"deleteImportColumns", &kRDIMCL, "ISATTRIB", 0, 1,
       [](S& s, bool f) { return s.deleteImportColumns(-1, -1, -1, -1, f ? 0 : -1); }},
  };
}

// Every delete: by its filter exactly the matching row goes and every other table keeps its rows;
// with no filter its table is emptied. Text filters of one blank, integers of 0 and -2 and an
// exact date are compared like any other value.
TEST_P(RefDataDeletesTest, EachDeleteRemovesTheMatchingRowsOfItsOwnTable) {
  // Done once before the loop, so the first delete already finds a row in each table that it could
  // remove by mistake.
  seedEveryTable();
  for (const DeleteCase& c : deleteCases()) {
    SCOPED_TRACE(c.operation);
    const std::string key(c.table->key.key);
    const std::string physical = table(key);
    // Without an id column the filtered column is the only one filled. Otherwise the rows get the
    // ids 1 and 2, which leave the sentinel's 99 free.
    if (c.table->idColumn.empty()) {
      run("INSERT INTO " + physical + " (" + c.column + ") VALUES (?)", {c.removed});
      run("INSERT INTO " + physical + " (" + c.column + ") VALUES (?)", {c.kept});
    } else {
      const std::string id(c.table->idColumn);
      run("INSERT INTO " + physical + " (" + id + ", " + c.column + ") VALUES (1, ?)", {c.removed});
      run("INSERT INTO " + physical + " (" + id + ", " + c.column + ") VALUES (2, ?)", {c.kept});
    }
    // Taken after the two inserts, so the table under test stands at three rows: the sentinel, the
    // one to remove and the one to keep.
    std::map<std::string, int> before = counts();

    ASSERT_TRUE(c.remove(store(), true)) << dataAccess().getLastError().str();
    EXPECT_EQ(countWhere(key, c.column, c.removed), 0);
    EXPECT_EQ(countWhere(key, c.column, c.kept), 1);
    // Only this entry may change, for instance from 3 to 2. Comparing the whole map then also
    // catches a delete that reached into another table.
    before[key] -= 1;
    EXPECT_EQ(counts(), before);

    // With no filter the kept row and the sentinel both have to go, which leaves the table empty.
    ASSERT_TRUE(c.remove(store(), false));
    EXPECT_EQ(count(key), 0);
    EXPECT_TRUE(noTransactionOpen());
    // Without its sentinel this table would be empty for the rest of the loop, and a later delete
    // that wrongly emptied it would change no count.
    seedSentinel(*c.table);
  }
}

// Needs no engine, so it is a plain test. It has a suite name of its own because GoogleTest does
// not allow tests with different fixture classes in one suite.
TEST(RefDataDeletesNullTest, EachDeleteFailsWithoutADataAccess) {
  // The store is given up through ZrRelease and not through a plain delete.
  std::unique_ptr<RefDataRDAImpl, ZrRelease> store(new RefDataRDAImpl(nullptr));
  for (const DeleteCase& c : deleteCases()) {
    SCOPED_TRACE(c.operation);
    // A new capture for each delete, so that exactly one level-5 line can be asked of each.
    LogCapture log;
    EXPECT_FALSE(c.remove(*store, true));
    const std::vector<LogRecord> lines = log.atLevel(5);
    // Has to be an ASSERT, since the next checks read lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.starts_with("Repository Data Access object is null"));
    EXPECT_EQ(lines[0].file, "refdata_deletes.cpp");
  }
}

// Given filters join in argument order with WHERE then AND, each text declared with its width;
// the attribute delete compares its name before its id.
TEST_P(RefDataDeletesTest, FiltersBindInClauseOrder) {
  // Both rows share the name, so only the id separates them. If the id filter were lost, row 2
  // would go as well and the last select would come back empty.
  run("INSERT INTO " + table("RDATRS") + " (ID, ATTRNAME) VALUES (1, 'Colour'), (2, 'Colour')");
  forwarding().clear();
  ASSERT_TRUE(store().deleteAttributes(1, "Colour"));
  ASSERT_FALSE(forwarding().statements().empty());
  // Refers to the recorded call, so its text and values are checked before the recording is
  // cleared for the second delete.
  const ForwardingDataAccess::Call& call = forwarding().statements().back();
  EXPECT_NE(call.sql.find(" WHERE ATTRNAME=? AND ID=?"), std::string::npos) << call.sql;
  EXPECT_EQ(call.values, (std::vector<std::string>{"s:Colour", "i:1"}));
  EXPECT_EQ(rows("SELECT ID FROM " + table("RDATRS")), std::vector<std::string>{"2"});

  forwarding().clear();
  // Three filters that are far apart in the argument list must come out next to each other, with
  // nothing in the clause for those not given. The delete has to answer true even though this test
  // has written no domain.
  ASSERT_TRUE(store().deleteDomains(7, kNo, kNo, kNo, "Y", kNo, kNo, -1, kNo, -1, -1, kNull, kNo,
                                    ZrbDate(45000.5)));
  const ForwardingDataAccess::Call& domains = forwarding().statements().back();
  EXPECT_NE(domains.sql.find(" WHERE ID=? AND ENABLED=? AND CRTDATE=?"), std::string::npos)
      << domains.sql;
  EXPECT_EQ(domains.values.size(), 3u);
}

// A text longer than its column is compared whole: "YES" on a one-character flag matches no 'Y',
// and a filter beyond the inline text limit writes no long-text chunk.
TEST_P(RefDataDeletesTest, TextFiltersAreNeitherCutNorStoredAsLongText) {
  run("INSERT INTO " + table("RDDOIT") + " (ID, ENABLED) VALUES (1, 'Y')");
  // The stored text has 255 characters and the filter below has 300 of the same letter. A filter
  // cut to 255 would match this row and remove it.
  run("INSERT INTO " + table("RDITAV") + " (ID, VALUE) VALUES (1, ?)",
      {ZrbString(std::string(255, 'v'))});
  // Counted after the seeding, so anything the insert above may have written is already included
  // and only the deletes can change the number.
  const int chunks = count("BIGSTR");
  // Matching no row is a success, so the answer is true and the row count has to show that nothing
  // went. Cut to one character, "YES" would become 'Y' and hit the row.
  EXPECT_TRUE(store().deleteItems(-1, kNo, kNo, "YES", kNo, kNo, -1));
  EXPECT_EQ(count("RDDOIT"), 1);
  EXPECT_TRUE(store().deleteItemAttributeValues(-1, ZrbString(std::string(300, 'v')), -1));
  EXPECT_EQ(count("RDITAV"), 1);
  EXPECT_EQ(count("BIGSTR"), chunks);
}

// A failing prepare, bind or run answers false with a level-5 line and removes nothing; so does a
// table that is not there.
TEST_P(RefDataDeletesTest, AFailedDeleteRemovesNothing) {
  run("INSERT INTO " + table("RDLANS") + " (ID, CODE) VALUES (1, 'EN')");
  for (const char* call : {"prepareStatement", "bind", "execute"}) {
    SCOPED_TRACE(call);
    forwarding().clear();
    forwarding().failCall(call);
    LogCapture log;
    // Both filters fit the seeded row, so its survival is due to the failed call and not to a
    // filter that matches nothing.
    EXPECT_FALSE(store().deleteLanguages(1, kNo, "EN"));
    EXPECT_FALSE(log.atLevel(5).empty());
    EXPECT_EQ(count("RDLANS"), 1);
  }
  forwarding().clear();
  // This time the error comes from the engine itself and not from an injected failure.
  run("DROP TABLE " + table("RDPUBS"));
  LogCapture log;
  EXPECT_FALSE(store().deletePublications(-1, kNo, kNo, -1, -1, kNo, kNo));
  EXPECT_FALSE(log.atLevel(5).empty());
}

// Deletes begin no transaction of their own: a host transaction holding a failing delete is
// rolled back whole.
TEST_P(RefDataDeletesTest, AHostTransactionRollsBackDeletesTogether) {
  run("INSERT INTO " + table("RDDOIT") + " (ID, ITEMKEY) VALUES (1, 'k')");
  run("INSERT INTO " + table("RDITVR") + " (ID, ITEMID) VALUES (1, 1)");
  std::string error;
  // Only deletes on RDDOIT are refused. The delete on RDITVR can therefore succeed first, which
  // leaves the transaction with something to roll back.
  ASSERT_TRUE(refuseStatements(dataAccess(), "RDDOIT", StoreStatementKind::kDelete, &error))
      << error;
  ASSERT_TRUE(store().beginTransaction(false, nullptr));
  EXPECT_TRUE(store().deleteItemVersions(-1, -1, 1, kNull, -1, kNo, -1));
  EXPECT_FALSE(store().deleteItems(1, kNo, kNo, kNo, kNo, kNo, -1));
  // The failed delete does not close the transaction; the caller that began it ends it, and false
  // asks for the rollback.
  store().endTransaction(false);
  EXPECT_TRUE(noTransactionOpen());
  EXPECT_EQ(count("RDDOIT"), 1);
  // The version row is the telling one: it would be missing if its delete had been committed on
  // its own.
  EXPECT_EQ(count("RDITVR"), 1);
}

// Runs the parameterised cases once per engine; the test without a data access is a plain one and
// does not depend on this line.
ZR_REFDATA_TEST_ENGINES(RefDataDeletesTest);

}  // namespace
