// Report groups, dimensions, dimension groups and thresholds of the monitoring store, and the
// execution history of a report group, on a SQLite file and on PostgreSQL made by the library's
// create (with the default objects, id 1, in place).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/stores/monitor/monitor_fresh_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_probe.h"

namespace {

using Rows = std::vector<std::string>;
using M = MonitorRDAImpl;

// Nine bands to hand over: "b<i>", starts 10 i, ends 10 i + 5, colours i.
struct Bands {
  // Nine entries are two more than the band columns NAME_0 to NAME_6 of a threshold, so a count of
  // nine shows that the surplus is dropped. Entry i of the four arrays together describes one
  // band.
  ZrbString names[9];
  double starts[9];
  double ends[9];
  int colors[9];
  Bands() {
    // Entry 2, for example, is "b2" from 20 to 25 with colour 2. Each value follows from its
    // index, so a band written to the wrong column is visible.
    for (int i = 0; i < 9; ++i) {
      names[i] = ZrbString("b" + std::to_string(i));
      starts[i] = 10.0 * i;
      ends[i] = 10.0 * i + 5;
      colors[i] = i;
    }
  }
};

// Creates objects through the store with fixed field values and checks the result in the tables
// themselves. Id 1 is the default object of each kind, made by the library's create; new groups
// point at it and deletes fall back on it. Expected counts are therefore taken relative to what
// was there before. Failures are provoked through the forwarding data access or by refusing one
// kind of statement on one table.
class MonitorDashboardsTest : public MonitorFreshTest {
 protected:
  // The fixed values come back in the expected rows below: a group "G" reads "G|d|4|24|1|alice|3".
  // The default-constructed end date is stored as NULL.
  int newGroup(const char* name, int threshold = 1) {
    int id = -1;
    EXPECT_TRUE(store().insertReportGroup(name, "d", 4, 24, threshold, ZrbDate(), "alice",
                                          std::string("U-") + name, 3, &id))
        << name;
    return id;
  }
  int newDimension(const char* name) {
    int id = -1;
    EXPECT_TRUE(store().insertDimension(name, "d", "alice", std::string("U-") + name, 3, &id));
    return id;
  }
  // The arrays are handed over even for a count of 0, where they are ignored and the band columns
  // stay NULL.
  int newThreshold(const char* name, int bandCount = 0) {
    int id = -1;
    EXPECT_TRUE(store().insertThreshold(name, "d", "alice", std::string("U-") + name, 3, bandCount,
                                        bands_.names, bands_.starts, bands_.ends, bands_.colors,
                                        &id));
    return id;
  }
  // NAME_0 ... NAME_6 of a threshold.
  std::string bandNames(int threshold) {
    const Rows found = rowsOf("THRHLD", "NAME_0, NAME_1, NAME_2, NAME_3, NAME_4, NAME_5, NAME_6",
                              "THR_ID=?", {threshold});
    // Anything but exactly one row turns into a text such as "rows: 0", which matches no expected
    // band list and says why.
    return found.size() == 1 ? found[0] : "rows: " + std::to_string(found.size());
  }
  // Every row the deletes touch.
  std::map<std::string, Rows> dashboardRows() {
    // A snapshot to compare before and after a failed delete: the three object tables in full, the
    // referring tables by the columns that hold the references.
    std::map<std::string, Rows> all;
    for (const char* key : {"RPTGRP", "DIMENS", "THRHLD"}) all[key] = rowsOf(key, "*");
    all["JBRUME"] = rowsOf("JBRUME", "JB_ID, RU_ID, DIM_ID, THR_ID");
    all["DIMGRP"] = rowsOf("DIMGRP", "DIM_ID, GRP_ID, THR_ID");
    all["EXEC"] = rowsOf("EXEC", "EX_ID, GRP_ID");
    // The reads give no order, and an update that was rolled back may change the one the engine
    // returns; sorting leaves the content alone to be compared.
    for (auto& [key, rows] : all) std::sort(rows.begin(), rows.end());
    return all;
  }

  Bands bands_;
};

// A name stored already is refused before an id is drawn, also a name kept as a long-text
// reference on PostgreSQL; a stored dimension-group pair is a warning and keeps its row.
TEST_P(MonitorDashboardsTest, AUsedNameIsRefusedWithoutDrawingAnId) {
  struct Case {
    const char* name;
    const char* table;
    std::function<bool(M&, const ZrbString&, int*)> insert;
  };
  const Bands bands;
  // The wrappers bring three different insert signatures down to name and id, so one loop can test
  // them all.
  const Case cases[] = {
      {"report group", "RPTGRP",
       [](M& s, const ZrbString& n, int* id) {
         return s.insertReportGroup(n, "", 1, 1, 1, ZrbDate(), "a", "", 0, id);
       }},
      {"dimension", "DIMENS",
       [](M& s, const ZrbString& n, int* id) { return s.insertDimension(n, "", "a", "", 0, id); }},
      {"threshold", "THRHLD",
       [&](M& s, const ZrbString& n, int* id) {
         return s.insertThreshold(n, "", "a", "", 0, 1, bands.names, bands.starts, bands.ends,
                                  bands.colors, id);
       }},
  };
  // The variant stored next is this name with a "2" at the end, so the two differ in character 301
  // alone and the check has to compare the whole text.
  const ZrbString longName(std::string(300, 'n'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The created repository already holds rows here, so the final count is taken relative to
    // them.
    const size_t seeded = rowsOf(c.table, "*").size();
    for (const ZrbString& name : {ZrbString("Sales"), longName}) {
      int first = -1, refused = -1, next = -1;
      ASSERT_TRUE(c.insert(store(), name, &first));
      LogCapture log;
      EXPECT_FALSE(c.insert(store(), name, &refused));
      EXPECT_EQ(refused, -1);
      EXPECT_TRUE(log.hasPrefix("MR1211:", 5));
      ASSERT_TRUE(c.insert(store(), name.str() + "2", &next));
      // If the first insert drew 7, the next accepted one must draw 8; a gap would show that the
      // refused insert had used up an id.
      EXPECT_EQ(next, first + 1) << "the refused row drew no id";
    }
    // Two names, each stored once as it is and once with the "2", make four rows; the refused
    // inserts add none.
    EXPECT_EQ(rowsOf(c.table, "*").size(), seeded + 4);
  }

  // The arguments are group, dimension, threshold, weight, so this is dimension 2 in group 99.
  // Neither is created by this test: the link is written without them.
  ASSERT_TRUE(store().insertDimensionGroup(99, 2, 3, 0.5));
  LogCapture log;
  // Unlike a used name this counts as success, with a warning at level 4. The threshold stays 3
  // and does not become 9.
  ASSERT_TRUE(store().insertDimensionGroup(99, 2, 9, 7.0));
  EXPECT_TRUE(log.hasPrefix("MR1211:", 4));
  EXPECT_TRUE(log.atLevel(5).empty());
  EXPECT_EQ(rowsOf("DIMGRP", "DIM_ID, GRP_ID, THR_ID", "GRP_ID=99"), Rows{"2|99|3"});
}

// Bands below the count come from the arrays, the others are NULL; an update without a band count
// leaves the bands alone; a count without arrays is refused.
TEST_P(MonitorDashboardsTest, BandsAreWrittenOnlyWhenCounted) {
  const int two = newThreshold("Two", 2);
  EXPECT_EQ(bandNames(two), "b0|b1|NULL|NULL|NULL|NULL|NULL");
  // Bands count from 0, so with two of them COLOR_1 is the last one filled and START_2 the first
  // left NULL.
  EXPECT_EQ(rowsOf("THRHLD", "COLOR_1, START_2", "THR_ID=?", {two}), Rows{"1|NULL"});
  const int nine = newThreshold("Nine", 9);
  EXPECT_EQ(bandNames(nine), "b0|b1|b2|b3|b4|b5|b6");

  struct Case {
    const char* name;
    int bandCount;
    const char* newName;  // null: not given
    const char* bands;    // after the update
  };
  // The cases run in this order on the same threshold, each from the state the one before left.
  // The last count, 12, fills again what the three bands cleared; it is larger than the nine array
  // entries, so it has to be cut to seven before the arrays are read.
  const Case cases[] = {
      {"a rename keeps the bands", 0, "Renamed", "b0|b1|b2|b3|b4|b5|b6"},
      {"a negative count keeps them too", -1, nullptr, "b0|b1|b2|b3|b4|b5|b6"},
      {"three bands clear the rest", 3, nullptr, "b0|b1|b2|NULL|NULL|NULL|NULL"},
      {"a count above seven", 12, nullptr, "b0|b1|b2|b3|b4|b5|b6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A default-constructed string means "not given", so the later cases keep the name the first
    // one set.
    const ZrbString newName = c.newName != nullptr ? ZrbString(c.newName) : ZrbString();
    ASSERT_TRUE(store().updateThreshold(nine, newName, ZrbString(), ZrbString(), -1, c.bandCount,
                                        bands_.names, bands_.starts, bands_.ends, bands_.colors));
    EXPECT_EQ(bandNames(nine), c.bands);
  }
  EXPECT_EQ(rowsOf("THRHLD", "THR_NAME", "THR_ID=?", {nine}), Rows{"Renamed"});

  const Rows before = rowsOf("THRHLD", "*");
  LogCapture log;
  int id = -1;
  EXPECT_FALSE(store().insertThreshold("NoArrays", "", "a", "", 0, 2, nullptr, nullptr, nullptr,
                                       nullptr, &id));
  // One missing array is enough for a refusal, and it stops the whole update: the new name "X" is
  // not written either.
  EXPECT_FALSE(store().updateThreshold(nine, "X", ZrbString(), ZrbString(), -1, 1, bands_.names,
                                       nullptr, bands_.ends, bands_.colors));
  // One line for each refused call, the insert and the update.
  EXPECT_EQ(log.withPrefix("RL1745:", 5).size(), 2u);
  EXPECT_EQ(rowsOf("THRHLD", "*"), before);
  EXPECT_EQ(id, -1);
  // A count of 0 reads no array, so null pointers are accepted here.
  ASSERT_TRUE(store().insertThreshold("NoBands", "", "a", "", 0, 0, nullptr, nullptr, nullptr,
                                      nullptr, &id));
  EXPECT_EQ(bandNames(id), "NULL|NULL|NULL|NULL|NULL|NULL|NULL");
}

// Each value given changes its column and stamps the edit date; nothing given changes nothing and
// runs no statement.
TEST_P(MonitorDashboardsTest, PartialUpdatesChangeWhatIsGiven) {
  const ZrbString none;
  const int group = newGroup("G");
  const int dimension = newDimension("D");
  const int threshold = newThreshold("T", 1);
  ASSERT_TRUE(store().insertDimensionGroup(group, dimension, 1, 1.0));
  EXPECT_EQ(rowsOf("RPTGRP", "ENDDATE", "GRP_ID=?", {group}), Rows{"NULL"});
  // The clock moves on after the inserts, so an edit date of kNow + 1 can come from an update
  // alone.
  clock_.set(kNow + 1);

  struct Case {
    const char* name;
    std::function<bool(M&)> update;
    const char* table;
    const char* columns;
    std::string row;  // the row after the update
    bool runs;        // whether a statement runs
  };
  // What "not given" looks like depends on the type: -1 for ids and counts, a default-constructed
  // string, date or real otherwise. The cases build on each other: folder 9 set by one is still
  // expected in the next.
  const Case cases[] = {
      {"report group: nothing given",
       [&](M& s) {
         return s.updateReportGroup(group, none, none, -1, -1, -1, ZrbDate(), none, -1);
       },
       "RPTGRP", "GRP_NAME, GRP_DESC, INTNUM, INTLEN, THR_ID, EDUSR, FLDR_ID", "G|d|4|24|1|alice|3",
       false},
      {"report group: folder only",
       [&](M& s) { return s.updateReportGroup(group, none, none, -1, -1, -1, ZrbDate(), none, 9); },
       "RPTGRP", "GRP_NAME, GRP_DESC, INTNUM, INTLEN, THR_ID, EDUSR, FLDR_ID", "G|d|4|24|1|alice|9",
       true},
      {"report group: threshold only",
       [&](M& s) {
         return s.updateReportGroup(group, none, none, -1, -1, threshold, ZrbDate(), none, -1);
       },
       "RPTGRP", "GRP_NAME, GRP_DESC, INTNUM, INTLEN, THR_ID, EDUSR, FLDR_ID",
       "G|d|4|24|" + std::to_string(threshold) + "|alice|9", true},
      {"report group: user only",
       [&](M& s) {
         // The user given is the editor; the creator in CRUSR stays alice.
         return s.updateReportGroup(group, none, none, -1, -1, -1, ZrbDate(), "bob", -1);
       },
       "RPTGRP", "EDUSR, CRUSR", "bob|alice", true},
      {"report group: name, intervals and end date",
       [&](M& s) {
         // An interval number of 0 is a value like another and is written, as -1 is what stands
         // for "not given".
         return s.updateReportGroup(group, "G2", "", 0, 12, -1, ZrbDate(46200.0), none, -1);
       },
       "RPTGRP", "GRP_NAME, INTNUM, INTLEN, ENDDATE", "G2|0|12|46200", true},
      {"report group: id -1",
       [&](M& s) { return s.updateReportGroup(-1, "x", "x", 1, 1, 1, ZrbDate(1.0), "x", 1); },
       "RPTGRP", "GRP_NAME", "G2", false},
      {"dimension: nothing given",
       [&](M& s) { return s.updateDimension(dimension, none, none, none, -1); }, "DIMENS",
       "DIM_NAME, DIM_DESC, EDUSR, FLDR_ID", "D|d|alice|3", false},
      {"dimension: user only",
       [&](M& s) { return s.updateDimension(dimension, none, none, "bob", -1); }, "DIMENS",
       "DIM_NAME, DIM_DESC, EDUSR, FLDR_ID", "D|d|bob|3", true},
      {"dimension: folder only",
       [&](M& s) { return s.updateDimension(dimension, none, none, none, 5); }, "DIMENS",
       "DIM_NAME, DIM_DESC, EDUSR, FLDR_ID", "D|d|bob|5", true},
      {"dimension: id -1", [&](M& s) { return s.updateDimension(-1, "x", "x", "x", 1); }, "DIMENS",
       "DIM_NAME", "D", false},
      {"dimension group: weight only",
       [&](M& s) { return s.updateDimensionGroup(dimension, group, -1, 2.5); }, "DIMGRP",
       "THR_ID, WGHT", "1|2.5", true},
      {"dimension group: threshold only",
       [&](M& s) { return s.updateDimensionGroup(dimension, group, 7, ZrbReal()); }, "DIMGRP",
       "THR_ID, WGHT", "7|2.5", true},
      {"dimension group: nothing given",
       [&](M& s) { return s.updateDimensionGroup(dimension, group, -1, ZrbReal()); }, "DIMGRP",
       "THR_ID, WGHT", "7|2.5", false},
      {"dimension group: no dimension",
       [&](M& s) { return s.updateDimensionGroup(-1, group, 3, 1.0); }, "DIMGRP", "THR_ID, WGHT",
       "7|2.5", false},
      {"threshold: user only",
       [&](M& s) {
         return s.updateThreshold(threshold, none, none, "bob", -1, 0, nullptr, nullptr, nullptr,
                                  nullptr);
       },
       "THRHLD", "THR_NAME, EDUSR, FLDR_ID, NAME_0", "T|bob|3|b0", true},
      {"threshold: folder only",
       [&](M& s) {
         return s.updateThreshold(threshold, none, none, none, 8, 0, nullptr, nullptr, nullptr,
                                  nullptr);
       },
       "THRHLD", "THR_NAME, EDUSR, FLDR_ID, NAME_0", "T|bob|8|b0", true},
      {"threshold: nothing given",
       [&](M& s) {
         return s.updateThreshold(threshold, none, none, none, -1, 0, nullptr, nullptr, nullptr,
                                  nullptr);
       },
       "THRHLD", "THR_NAME, EDUSR, FLDR_ID, NAME_0", "T|bob|8|b0", false},
      {"threshold: id -1",
       [&](M& s) {
         return s.updateThreshold(-1, "x", "x", "x", 1, 0, nullptr, nullptr, nullptr, nullptr);
       },
       "THRHLD", "THR_NAME, EDUSR, FLDR_ID, NAME_0", "T|bob|8|b0", false},
  };
  // A link has no id of its own. Its row is found by the dimension, which is enough because this
  // test links the new dimension once.
  const std::map<std::string, std::pair<const char*, int>> idOf = {
      {"RPTGRP", {"GRP_ID", group}},
      {"DIMENS", {"DIM_ID", dimension}},
      {"THRHLD", {"THR_ID", threshold}},
      {"DIMGRP", {"DIM_ID", dimension}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each case, so the statements and transactions counted next are those of this
    // one update.
    forwarding().clear();
    // An update with nothing to do, or with id -1, still succeeds.
    ASSERT_TRUE(c.update(store()));
    EXPECT_EQ(forwarding().statements().empty(), !c.runs);
    // Threshold updates run in a transaction of their own, the others as a single statement. The
    // bool adds 1 to the expected count for a threshold case that runs, otherwise 0.
    EXPECT_EQ(forwarding().calls("beginTransaction"),
              0 + (c.runs && c.table == std::string("THRHLD")));
    EXPECT_FALSE(dataAccess().inTransaction());
    const auto& [column, id] = idOf.at(c.table);
    Rows row = rowsOf(c.table, c.columns, std::string(column) + "=?", {id});
    if (std::string(c.columns).find("WGHT") != std::string::npos && row.size() == 1) {
      // A weight is compared as a number: the engines print reals their own way.
      const size_t bar = row[0].find('|');
      // In "7|2.5" the bar is at 1; the text after it is read as a number and printed again, so
      // "2.50" would also become "2.5".
      std::ostringstream weight;
      weight << std::stod(row[0].substr(bar + 1));
      row[0] = row[0].substr(0, bar + 1) + weight.str();
    }
    if (std::string(c.columns).find("ENDDATE") != std::string::npos && row.size() == 1) {
      // The end date is the last of four columns, hence the search from the right. The stream
      // prints six significant digits, enough for 46200.
      const size_t bar = row[0].rfind('|');
      std::ostringstream date;
      date << std::stod(row[0].substr(bar + 1));
      row[0] = row[0].substr(0, bar + 1) + date.str();
    }
    EXPECT_EQ(row, Rows{c.row});
  }
  for (const char* key : {"RPTGRP", "DIMENS", "THRHLD"}) {
    const auto& [column, id] = idOf.at(key);
    // The clock stood at kNow + 1 for every update, so the last edit of each object carries
    // exactly this date.
    EXPECT_EQ(std::stod(rowsOf(key, "EDDAT", std::string(column) + "=?", {id})[0]), kNow + 1)
        << key;
  }

  forwarding().failCall("prepareStatement");
  LogCapture log;
  EXPECT_FALSE(store().updateDimension(dimension, "lost", none, none, -1));
  EXPECT_EQ(log.atLevel(5).size(), 1u);
  // The new name has been sent by then, but the commit fails; the old name read below shows that
  // it was rolled back.
  forwarding().failCall("endTransaction(commit)");
  EXPECT_FALSE(store().updateThreshold(threshold, "lost", none, none, -1, 0, nullptr, nullptr,
                                       nullptr, nullptr))
      << "a failed commit is a failure";
  EXPECT_EQ(rowsOf("THRHLD", "THR_NAME", "THR_ID=?", {threshold}), Rows{"T"});
  EXPECT_EQ(rowsOf("DIMENS", "DIM_NAME", "DIM_ID=?", {dimension}), Rows{"D"});
}

TEST_P(MonitorDashboardsTest, ReadsTakeTheFiltersGiven) {
  const int a = newGroup("A");
  const int b = newGroup("B");
  const int d = newDimension("D");
  const int t = newThreshold("T");
  ASSERT_TRUE(store().insertDimensionGroup(a, d, 1, 1.0));
  ASSERT_TRUE(store().insertDimensionGroup(b, d, 1, 1.0));
  ASSERT_TRUE(store().insertDimensionGroup(b, 1, 1, 1.0));
  struct Case {
    const char* name;
    std::function<ReposDataAccessCursor*(M&)> read;
    size_t found;
  };
  // Counted from the tables, since the created repository brings groups and links of its own.
  const size_t groups = rowsOf("RPTGRP", "GRP_ID").size();
  const size_t links = rowsOf("DIMGRP", "GRP_ID").size();
  // In the get calls -1 leaves the id out, in the find calls 0 does. Filters given together must
  // both match: group a with the name "B" finds nothing. The find calls go by the first key given
  // instead, so an id without a row ends the search although the name "T" would match.
  const Case cases[] = {
      {"groups: neither", [&](M& s) { return s.getReportGroups(-1, ""); }, groups},
      {"groups: id", [&](M& s) { return s.getReportGroups(a, ""); }, 1},
      {"groups: name", [&](M& s) { return s.getReportGroups(-1, "B"); }, 1},
      {"groups: both, apart", [&](M& s) { return s.getReportGroups(a, "B"); }, 0},
      {"groups: both", [&](M& s) { return s.getReportGroups(b, "B"); }, 1},
      {"groups by threshold", [&](M& s) { return s.getReportGroupsByThreshold(1); }, groups},
      {"dimensions: name", [&](M& s) { return s.getDimensions(-1, "D"); }, 1},
      {"dimensions: id", [&](M& s) { return s.getDimensions(d, ""); }, 1},
      {"dimension groups: dimension", [&](M& s) { return s.getDimensionGroups(d, -1); }, 2},
      {"dimension groups: group", [&](M& s) { return s.getDimensionGroups(-1, b); }, 2},
      {"dimension groups: both", [&](M& s) { return s.getDimensionGroups(d, b); }, 1},
      {"dimension groups: neither", [&](M& s) { return s.getDimensionGroups(-1, -1); }, links},
      {"thresholds: name", [&](M& s) { return s.getThresholds(-1, "T"); }, 1},
      {"thresholds: id and name", [&](M& s) { return s.getThresholds(t, "T"); }, 1},
      {"find a threshold by uuid", [&](M& s) { return s.findThreshold(0, "", "U-T"); }, 1},
      {"find a threshold by an id of no row before the name",
       [&](M& s) { return s.findThreshold(t + 100, "T", ""); }, 0},
      {"find a dimension by name", [&](M& s) { return s.findDimension(0, "D", ""); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cursorRows(c.read(store())).size(), c.found);
  }
  LogCapture log;
  // With no key at all there is nothing to look for: the result is null as after a failure, but
  // nothing is logged.
  EXPECT_EQ(store().findDimension(0, "", ""), nullptr);
  EXPECT_EQ(store().findThreshold(0, "", ""), nullptr);
  EXPECT_TRUE(log.records().empty());
  forwarding().failCall("prepareStatement");
  EXPECT_EQ(store().getReportGroups(-1, ""), nullptr);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

// A delete removes the object and points what referred to it at the default object, all or
// nothing; the default object itself and -1 are left alone.
TEST_P(MonitorDashboardsTest, DeletesRepointReferencesAllOrNothing) {
  std::map<std::string, Rows> defaults;
  for (const char* key : {"RPTGRP", "DIMENS", "THRHLD"}) defaults[key] = rowsOf(key, "COUNT(*)");
  const int t = newThreshold("T", 2);
  const int d = newDimension("D");
  const int g = newGroup("G", t);
  const int task = newTask("T1");
  ASSERT_TRUE(store().insertTaskRule(task, 1, d, t, 1.0));
  ASSERT_TRUE(store().insertDimensionGroup(g, d, t, 1.0));
  // Belongs to dimension 1, so it outlives the delete of dimension d and shows what becomes of its
  // threshold.
  ASSERT_TRUE(store().insertDimensionGroup(77, 1, t, 1.0));
  // Written directly to give the report group an execution that refers to it.
  run("INSERT INTO " + table("EXEC") + " (EX_ID, JB_ID, EX_NROWS, GRP_ID) VALUES (1, ?, 1, ?)",
      {task, g});

  struct Case {
    const char* name;
    std::function<bool(M&, int)> remove;
    int id;
    std::vector<std::pair<const char*, StoreStatementKind>> statements;
  };
  // Each case names every statement its delete is made of, so that each can be refused in turn. A
  // step added to a delete needs an entry here, or its rollback goes untested.
  const Case cases[] = {
      {"threshold",
       [](M& s, int id) { return s.deleteThreshold(id); },
       t,
       {{"THRHLD", StoreStatementKind::kDelete},
        {"JBRUME", StoreStatementKind::kUpdate},
        {"DIMGRP", StoreStatementKind::kUpdate},
        {"RPTGRP", StoreStatementKind::kUpdate}}},
      {"dimension",
       [](M& s, int id) { return s.deleteDimension(id); },
       d,
       {{"DIMENS", StoreStatementKind::kDelete},
        {"JBRUME", StoreStatementKind::kUpdate},
        {"DIMGRP", StoreStatementKind::kDelete}}},
      {"report group",
       [](M& s, int id) { return s.deleteReportGroup(id); },
       g,
       {{"RPTGRP", StoreStatementKind::kDelete}, {"EXEC", StoreStatementKind::kUpdate}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = dashboardRows();
    forwarding().clear();
    // Id 1 is the default object that references fall back on. Asking to delete it succeeds
    // without running a statement, and so does -1.
    EXPECT_TRUE(c.remove(store(), 1));
    EXPECT_TRUE(c.remove(store(), -1));
    EXPECT_TRUE(forwarding().statements().empty());
    // Refusing the last statement matters most: the object and earlier references have been
    // changed by then, and the snapshot shows them restored.
    for (const auto& [key, kind] : c.statements) {
      refuse(key, kind);
      EXPECT_FALSE(c.remove(store(), c.id)) << key;
      allow(key, kind);
      EXPECT_EQ(dashboardRows(), before) << key;
    }
    // Both ends of the transaction can fail too: at the commit every change has to be undone, at
    // the beginning none may have been made.
    forwarding().failCall("endTransaction(commit)");
    EXPECT_FALSE(c.remove(store(), c.id));
    forwarding().failCall("beginTransaction");
    EXPECT_FALSE(c.remove(store(), c.id));
    EXPECT_EQ(dashboardRows(), before);
    EXPECT_FALSE(dataAccess().inTransaction());
    // The same call succeeds once nothing is refused, so no failed attempt left a transaction open
    // or a row half changed.
    ASSERT_TRUE(c.remove(store(), c.id));
  }
  // The task's rule survives both deletes; its dimension and threshold now point at the default
  // objects.
  EXPECT_EQ(rowsOf("JBRUME", "DIM_ID, THR_ID"), Rows{"1|1"});
  EXPECT_EQ(rowsOf("DIMGRP", "DIM_ID, GRP_ID, THR_ID", "GRP_ID<>1"), Rows{"1|77|1"})
      << "the dimension's links are gone, the threshold re-pointed";
  // The execution is kept as history and moves to the default group.
  EXPECT_EQ(rowsOf("EXEC", "GRP_ID"), Rows{"1"});
  for (const char* key : {"RPTGRP", "DIMENS", "THRHLD"})
    EXPECT_EQ(rowsOf(key, "COUNT(*)"), defaults[key]) << key << ": the default objects stay";
  EXPECT_TRUE(store().deleteThreshold(t)) << "an id without a row";
}

TEST_P(MonitorDashboardsTest, DimensionGroupsAreDeletedByGroupDimensionOrAll) {
  const int a = newGroup("A");
  const int b = newGroup("B");
  // Two groups with two dimensions each make four links. Dimensions 2 and 3 are used by id,
  // without being created here.
  for (int group : {a, b})
    for (int dimension : {2, 3})
      ASSERT_TRUE(store().insertDimensionGroup(group, dimension, 1, 1.0));
  ASSERT_TRUE(store().deleteReportGroup(a));
  const std::string ours = "GRP_ID<>1";
  // The condition leaves out the links of the default group, which come with the created
  // repository.
  EXPECT_EQ(rowsOf("DIMGRP", "COUNT(*)", ours), Rows{"4"}) << "a deleted group keeps its links";
  // A -1 means "any": here every dimension of group a, further down dimension 3 in every group,
  // and with two of them every link there is.
  ASSERT_TRUE(store().deleteDimensionGroups(a, -1));
  EXPECT_EQ(rowsOf("DIMGRP", "COUNT(*)", ours), Rows{"2"});
  // Makes sure the default group has a link to dimension 3, as otherwise the check after the next
  // delete would prove nothing about it.
  ASSERT_FALSE(rowsOf("DIMGRP", "GRP_ID", "DIM_ID=3 AND GRP_ID=1").empty());
  ASSERT_TRUE(store().deleteDimensionGroups(-1, 3));
  // Of the four links, dimension 2 in group b is left.
  EXPECT_EQ(rowsOf("DIMGRP", "DIM_ID, GRP_ID", ours), Rows{"2|" + std::to_string(b)});
  EXPECT_TRUE(rowsOf("DIMGRP", "GRP_ID", "DIM_ID=3").empty()) << "of every group";
  ASSERT_TRUE(store().insertDimensionGroup(a, 3, 1, 1.0));
  ASSERT_TRUE(store().deleteDimensionGroups(-1, -1));
  EXPECT_TRUE(rowsOf("DIMGRP", "DIM_ID").empty());
}

// Executions of the group strictly between the dates, newest first, once per rule of the task (a
// task without rules once, with NULL rule columns), with the rule's triggers in that execution.
TEST_P(MonitorDashboardsTest, TheHistoryListsEachExecutionPerRule) {
  const int g = newGroup("G");
  const int withRules = newTask("R");
  const int without = newTask("N");
  ASSERT_TRUE(store().insertTaskRuleWithDefaults(withRules, 11));
  ASSERT_TRUE(store().insertTaskRuleWithDefaults(withRules, 12));
  // The rules are written with id and description alone, as the history takes just their name from
  // here.
  run("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (11, 'Eleven')");
  run("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC) VALUES (12, 'Twelve')");
  const std::string exec = "INSERT INTO " + table("EXEC") +
                           " (EX_ID, JB_ID, EX_DATE, EX_NROWS, GRP_ID) VALUES (?,?,?,?,?)";
  run(exec, {1, withRules, 100.0, 5, g});
  run(exec, {2, without, 200.0, 3, g});
  run(exec, {3, withRules, 150.0, -1, g});                                  // left out
  run(exec, {4, withRules, 50.0, 5, g});                                    // at the from date
  run(exec, {5, withRules, 300.0, 5, g});                                   // at the to date
  run(exec, {6, withRules, 120.0, 5, 1});                                   // another group
  run(exec, {7, without, 250.0, ZrbDatavar::nullOf(ZRB_TYPE_INTEGER), g});  // NULL: left out too
  // Rule 11 alone has triggers in execution 1, so rule 12 has to come back with a NULL count
  // rather than 0.
  run("INSERT INTO " + table("TRIG") + " (EX_ID, RU_ID, TR_CNT) VALUES (1, 11, 7)");

  ReposCursorPtr cursor(store().getReportGroupExecutions(g, ZrbDate(50.0), ZrbDate(300.0)));
  ASSERT_NE(cursor, nullptr);
  // The columns are read by position below, so a change in their number or order has to be
  // followed here.
  ASSERT_EQ(cursor->getNumCols(), 16);
  Rows found;
  while (cursor->next() == kReposCursorRow) {
    std::string row;
    // In this order: row count, trigger count, rule id, rule description and task id; column 15 is
    // the execution date.
    for (int column : {0, 1, 5, 6, 9}) {
      row += cursor->isNull(column) ? std::string("NULL") : cursor->getString(column).str();
      row += '|';
    }
    // The date is read as a number and cut to whole days, so "100" and "100.0" give the same text.
    found.push_back(row + std::to_string(static_cast<int>(std::stod(cursor->getString(15).str()))));
  }
  // Execution 1 counts twice, for rules 11 and 12, and execution 2 once; the other five are
  // filtered out.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "3|NULL|NULL|NULL|" + std::to_string(without) + "|200");
  // Both rows of execution 1 have the date 100, so their order is open. The first row is left out
  // of the sort because its place, as the newest, is part of the test.
  std::sort(found.begin() + 1, found.end());
  EXPECT_EQ(found[1], "5|7|11|Eleven|" + std::to_string(withRules) + "|100");
  EXPECT_EQ(found[2], "5|NULL|12|Twelve|" + std::to_string(withRules) + "|100");

  forwarding().failCall("paramSelect");
  LogCapture log;
  EXPECT_EQ(store().getReportGroupExecutions(g, ZrbDate(50.0), ZrbDate(300.0)), nullptr);
  EXPECT_EQ(log.atLevel(5).size(), 1u);
}

ZR_MONITOR_FRESH_ENGINES(MonitorDashboardsTest);

}  // namespace
