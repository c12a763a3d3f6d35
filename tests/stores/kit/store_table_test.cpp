// A table's layout for inserts that write every column and copies of a row: the columns come
// from the catalogue or from the table's own description, and each column's value from the
// operation's values, the stamps, the history group, the active flag or NULL.

#include "stores/kit/store_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks how a table description becomes an INSERT and the row bound to it. Three sample
// descriptions feed a table of cases: the layout made from each supplies the statement's text and
// its columns, then turns a list of values and a history group into the row that follows the id.
// Each expected column is looked up by name in the layout, and its position leads to the parameter
// to compare. A second, independent set of cases asks descriptions whether a column is kept as
// text.
constexpr std::string_view kListOwnerValues[] = {"COOPDB", "BUSNAME", "SIGNDATE"};
constexpr std::string_view kCoopDb[] = {"COOPDB"};
// Lists no columns, so the layout takes them from the catalogue. The values come in valueOrder,
// which differs from the INSERT's order: COOPDB is given first, yet BUSNAME directly follows LO_ID
// in the statement.
constexpr StoreTable kListOwners{.key = TableKey{"NCOALO"},
                                 .idColumn = "LO_ID",
                                 .valueOrder = kListOwnerValues,
                                 .stampedColumn = "MODDATE",
                                 .heldToFlag = kCoopDb};

constexpr std::string_view kPafValues[] = {"LISTNAME", "EQUIVALT"};
constexpr std::string_view kEquivalent[] = {"EQUIVALT"};
// Covers the columns the caller gives no value for: the group passed to rowAfterId goes to HISTID,
// ACTIVE becomes 1 and CRDATE takes the current time.
constexpr StoreTable kPafs{.key = TableKey{"NCOAPA"},
                           .idColumn = "PAF_ID",
                           .valueOrder = kPafValues,
                           .historyCounter = "PAF_HIST",
                           .heldToFlag = kEquivalent,
                           .creationColumn = "CRDATE",
                           .activeColumn = "ACTIVE"};

// Neither the id nor the creation stamp is listed here; the layout adds ID in front and CRTDATE at
// the end, making four columns out of two.
constexpr StoreColumn kNoteColumns[] = {{"TITLE", ColumnKind::kText, 12},
                                        {"RANK", ColumnKind::kInteger}};
// Deliberately the reverse of the column list, so that binding values by column position instead
// of by name would put 5 into TITLE.
constexpr std::string_view kNoteValues[] = {"RANK", "TITLE"};
constexpr StoreTable kNotes{.key = TableKey{"NOTES"},
                            .idColumn = "ID",
                            .stampsCreation = true,
                            .columns = kNoteColumns,
                            .valueOrder = kNoteValues};

// What a column of the written row must hold.
struct Expected {
  std::string_view column;
  enum class Is { kValue, kNow, kNull } is;
  // Left at its default for kNow and kNull, where it is not compared.
  StatementParam value{};  // kValue: the value, its type and width
};

struct LayoutCase {
  const char* what;
  const StoreTable* table;
  // One value per name in the table's valueOrder, in that order.
  std::vector<StatementParam> values;
  // Passed to rowAfterId as the history group; 0 in the cases whose table has no history counter.
  int group;
  std::string insertStart;  // the start of the INSERT's text
  // Counts the id column too, so the row is one shorter.
  size_t columnCount;
  std::vector<Expected> expected;
};

// The position counts the id column as 0; nullopt means the layout has no such column.
std::optional<size_t> placeOf(const StoreTableLayout& layout, std::string_view column) {
  for (size_t i = 0; i < layout.columns().size(); ++i) {
    if (layout.columns()[i].name == column) return i;
  }
  return std::nullopt;
}

TEST(StoreTableLayoutTest, EveryColumnTakesItsValueFromTheValuesStampsOrNull) {
  using Is = Expected::Is;
  // Read before any row is built, so a stamp made later cannot be smaller.
  const double now = ZrbDate::currentDate().asDouble();
  const LayoutCase cases[] = {
      {"a catalogue table: values in their order, a flag held, the stamp, the rest NULL",
       &kListOwners,
       {7, ZrbString("Acme"), ZrbDate(45000.0)},
       0,
       "INSERT INTO %s (LO_ID, BUSNAME, ADDR, ",
       21,
       {{"BUSNAME", Is::kValue, StatementParam::text(ZrbString("Acme"), 255)},
        {"COOPDB", Is::kValue, StatementParam(1)},
        {"SIGNDATE", Is::kValue, StatementParam(ZrbDate(45000.0))},
        {"MODDATE", Is::kNow},
        {"ADDR", Is::kNull},
        {"WEBSITE", Is::kNull}}},
      {"a flag below 1 is held to 0, a NULL text stays NULL",
       &kListOwners,
       {-4, StatementParam::null(ZRB_TYPE_STRING), ZrbDate()},
       0,
       "INSERT INTO %s (LO_ID, ",
       21,
       {{"COOPDB", Is::kValue, StatementParam(0)}, {"BUSNAME", Is::kNull}}},
      {"a history group, the active flag and the creation date",
       &kPafs,
       {ZrbString("list"), 3},
       41,
       "INSERT INTO %s (PAF_ID, PAFTYPE, ",
       13,
       {{"HISTID", Is::kValue, StatementParam(41)},
        {"ACTIVE", Is::kValue, StatementParam(1)},
        {"EQUIVALT", Is::kValue, StatementParam(1)},
        {"LISTNAME", Is::kValue, StatementParam::text(ZrbString("list"), 255)},
        {"CRDATE", Is::kNow},
        {"PAFTYPE", Is::kNull}}},
      {"a table the store describes: its widths, CRTDATE last",
       &kNotes,
       {5, ZrbString("title")},
       0,
       "INSERT INTO %s (ID, TITLE, RANK, CRTDATE) VALUES (?, ?, ?, ?)",
       4,
       {{"TITLE", Is::kValue, StatementParam::text(ZrbString("title"), 12)},
        {"RANK", Is::kValue, StatementParam(5)},
        {"CRTDATE", Is::kNow}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const StoreTableLayout& layout = StoreTableLayout::of(*c.table);
    // Compares addresses, not contents: a second request for the same table must return the same
    // layout object.
    EXPECT_EQ(&layout, &StoreTableLayout::of(*c.table)) << "made once per table";
    EXPECT_EQ(layout.insertFormat().substr(0, c.insertStart.size()), c.insertStart);
    ASSERT_EQ(layout.columns().size(), c.columnCount);
    const std::vector<StatementParam> row = layout.rowAfterId(c.values, c.group);
    ASSERT_EQ(row.size(), c.columnCount - 1);
    for (const Expected& e : c.expected) {
      SCOPED_TRACE(std::string(e.column));
      const std::optional<size_t> place = placeOf(layout, e.column);
      // Position 0 is the id, which the row leaves out; without this check, subtracting 1 from an
      // unsigned 0 would wrap and index far outside the row.
      ASSERT_TRUE(place.has_value() && *place > 0);
      // The row starts after the id, so positions shift by one: in the NOTES case RANK is column 2
      // and its value is row[1].
      const StatementParam& written = row[*place - 1];
      // Checked for NULLs as well: an empty column must still carry its column's type.
      EXPECT_EQ(written.type, layout.columns()[*place].type);
      switch (e.is) {
        case Is::kValue:
          EXPECT_EQ(written.value, e.value.value);
          EXPECT_EQ(written.type, e.value.type);
          // For text this is the column's width, not the string's length: "title" has 5 characters
          // but must carry 12.
          EXPECT_EQ(written.length, e.value.length);
          break;
        case Is::kNow:
          // Stops the test on a NULL before its value is read as a date.
          ASSERT_FALSE(written.isNull());
          EXPECT_GE(written.value.asDouble(), now);
          break;
        case Is::kNull:
          EXPECT_TRUE(written.isNull());
          break;
      }
    }
  }
}

// Whether a table keeps a column as text decides how a cascade binds its key: from the columns a
// description lists, else from the catalogue (MMATC5 keeps the project id as a text).
TEST(StoreTableTest, AColumnIsKeptAsTextAsTheDescriptionOrTheCatalogueSays) {
  struct Case {
    const char* what;
    StoreTable table;
    std::string_view column;
    bool text;
  };
  // kNotes lists its columns, so a name outside that list, even its own id, gives false. The
  // tables built from a key alone list none and are answered by the catalogue.
  const Case cases[] = {
      {"a listed text column", kNotes, "TITLE", true},
      {"a listed integer column", kNotes, "RANK", false},
      {"the id column of a listing", kNotes, "ID", false},
      {"a column the listing lacks", kNotes, "PRJ_ID", false},
      {"a catalogue text key", {TableKey{"MMATC5"}}, "PRJ_ID", true},
      {"a catalogue integer key", {TableKey{"MMATC4"}}, "PRJ_ID", false},
      {"a column the catalogue lacks", {TableKey{"MMATC5"}}, "NO_SUCH", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table.keepsAsText(c.column), c.text) << c.what;
}

}  // namespace
