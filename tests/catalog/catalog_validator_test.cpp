// The catalogue validator on the shipped catalogues and on small synthetic ones.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "catalog/repos_catalog.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"

namespace {

// Runs the catalogue validator and judges it by two results: the verdict it returns and the
// records it writes to this logger. One test takes the shipped catalogues; the parameterized one
// feeds small catalogues built from col() rows and kEnd. Both set the log level through a
// ScopedConfig and start a LogCapture before they validate, then keep only the records of this
// logger, so that messages from elsewhere do not disturb the counts.
constexpr const char* kTablesLogger = "ZR.Repos.ReposAdmin.Tables";

// Returns copies in the order of capture. The logger name must match in full, so records of any
// other logger are left out.
std::vector<LogRecord> validatorRecords(const LogCapture& capture) {
  std::vector<LogRecord> found;
  for (const LogRecord& record : capture.records())
    if (record.logger == kTablesLogger) found.push_back(record);
  return found;
}

TEST(CatalogValidator, ShippedCataloguesGiveExactlyTheLongColumnNameWarning) {
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture capture;
  EXPECT_TRUE(validateTableDefinitions());
  const std::vector<LogRecord> records = validatorRecords(capture);
  // Asserts the size before reading the first record. The single finding is a warning: the column
  // name has ten characters where nine are allowed, yet the verdict above stays true.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, 4);
  EXPECT_EQ(records[0].file, "repos_tables");
  EXPECT_EQ(records[0].text,
            "The column \"AL_SRC_UID\" on table \"ALERT\" has a name longer than 9 chars.");
}

// The parameters are not in the order of the row's fields: flags and index come before type and
// length here, so that most cases can leave the last ones out. In col("A", "S1", 0, 0, 4, 0) the
// first two zeros are flags and index, and 4 is the type. The defaults describe a plain column
// that gives no finding.
ReposColumnDef col(const char* table, const char* column, int flags = 0, int index = 0,
                   int type = 2, int length = 0, const char* description = "d") {
  return {table, column, type, length, flags, -1, PART_CORE, index, description};
}
// All fields are empty, so its null table pointer makes it an end row. One closes a table and a
// second one the list; a catalogue without tables is written {kEnd, kEnd}.
const ReposColumnDef kEnd{};

// The finding names one record that must appear, while findings counts all of them, so a case may
// write more records than it spells out. The verdict is stated apart from the level, because a
// level 4 finding can go with either: an index flag without a number rejects the catalogue, a
// number without the flag does not.
struct ValidatorCase {
  const char* name;
  std::vector<ReposColumnDef> main;
  std::vector<ReposColumnDef> ncoa;
  bool valid;
  int level;            // level of the one expected finding (0: none expected)
  std::string finding;  // the expected text
  size_t findings;      // how many records the validation writes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValidatorCase. Failure output then shows the case name instead of the raw bytes of the struct.
void PrintTo(const ValidatorCase& c, std::ostream* out) { *out << c.name; }

class CatalogValidatorCases : public testing::TestWithParam<ValidatorCase> {};

TEST_P(CatalogValidatorCases, ReportsAndDecides) {
  const ValidatorCase& c = GetParam();
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  LogCapture capture;
  EXPECT_EQ(validateTableDefinitions(c.main, c.ncoa), c.valid);
  const std::vector<LogRecord> records = validatorRecords(capture);
  // Does not stop the test on a wrong count, so the search below can still tell whether the
  // expected text was among the records.
  EXPECT_EQ(records.size(), c.findings);
  if (c.level != 0) {
    ASSERT_FALSE(records.empty());
    bool found = false;
    for (const LogRecord& record : records)
      if (record.level == c.level && record.text == c.finding) found = true;
    EXPECT_TRUE(found) << "missing level-" << c.level << " finding: " << c.finding;
  }
}

constexpr int IX = RCF_INDEXED;
constexpr int PK = RCF_PRIMARY_KEY;

// Each case breaks one rule, apart from Clean. Clashes are reported at the later use: with 120 on
// A.C1 and then on N.X, the text names N.X and gives A.C1 as the holder, so the main catalogue
// counts as the earlier one. Two cases expect two records: an empty and a null description each
// give one, and the seven-letter table name gives one for each of its two rows. The case names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Synthetic, CatalogValidatorCases,
    testing::Values(
        ValidatorCase{"Clean",
                      {col("A", "K", PK | IX, 100), col("A", "C"), kEnd, col("B", "C"), kEnd, kEnd},
                      {col("N", "X", IX, 101), kEnd, kEnd},
                      true,
                      0,
                      "",
                      0},
        ValidatorCase{"IndexNumberReusedInOneCatalogue",
                      {col("A", "C1", IX, 120), col("A", "C2", IX, 120), kEnd, kEnd},
                      {kEnd, kEnd},
                      false,
                      5,
                      "Index \"120\" assigned to \"A.C2\" already in use: A.C1",
                      1},
        ValidatorCase{"IndexNumberReusedAcrossCatalogues",
                      {col("A", "C1", IX, 120), kEnd, kEnd},
                      {col("N", "X", IX, 120), kEnd, kEnd},
                      false,
                      5,
                      "Index \"120\" assigned to \"N.X\" already in use: A.C1",
                      1},
        ValidatorCase{"TableInTwoBlocks",
                      {col("A", "C1"), kEnd, col("B", "C1"), kEnd, col("A", "C2"), kEnd, kEnd},
                      {kEnd, kEnd},
                      false,
                      5,
                      "The table \"A\" has already been processed.",
                      1},
        ValidatorCase{"TableRestartedRightAfterItsEndRow",
                      {col("A", "C1"), kEnd, col("A", "C2"), kEnd, kEnd},
                      {kEnd, kEnd},
                      false,
                      5,
                      "The table \"A\" has already been processed.",
                      1},
        ValidatorCase{"TableInBothCatalogues",
                      {col("A", "C1"), kEnd, kEnd},
                      {col("A", "C1"), kEnd, kEnd},
                      false,
                      5,
                      "The table \"A\" has already been processed.",
                      1},
        ValidatorCase{"DuplicateColumn",
                      {col("A", "C1"), col("A", "C2"), col("A", "C1"), kEnd, kEnd},
                      {kEnd, kEnd},
                      false,
                      5,
                      "The table \"A\" has duplicate columns named \"C1\".",
                      1},
        ValidatorCase{"IndexFlagWithoutNumber",
                      {col("A", "C1", IX, 0), kEnd, kEnd},
                      {kEnd, kEnd},
                      false,
                      4,
                      "Table \"A\" has index flag set on column \"C1\" with number of 0. This is "
                      "invalid.",
                      1},
        ValidatorCase{"IndexNumberWithoutFlagOnlyWarns",
                      {col("A", "C1", 0, 150), kEnd, kEnd},
                      {kEnd, kEnd},
                      true,
                      4,
                      "Table \"A\" has a index number of \"150\" on column \"C1\" without index "
                      "creation flag set.  This will not be created.",
                      1},
        ValidatorCase{
            "StringWithoutLengthOnlyWarns",
            {col("A", "S1", 0, 0, 4, 0), col("A", "S2", RCF_UNLIMITED_TEXT, 0, 4, 0), kEnd, kEnd},
            {kEnd, kEnd},
            true,
            4,
            "Field \"S1\" on table \"A\" does not appear to have text length setting "
            "with flag or value.",
            1},
        ValidatorCase{
            "MissingDescriptionOnlyWarns",
            {col("A", "C1", 0, 0, 2, 0, ""), col("A", "C2", 0, 0, 2, 0, nullptr), kEnd, kEnd},
            {kEnd, kEnd},
            true,
            4,
            "Field \"C2\" on table \"A\" does not appear to have a description set.",
            2},
        ValidatorCase{"SecondPrimaryKeyOnlyWarns",
                      {col("A", "K1", PK | IX, 110), col("A", "K2", PK | IX, 111), kEnd, kEnd},
                      {kEnd, kEnd},
                      true,
                      4,
                      "A primary key is being assigned to field \"K2\", a primary key was also "
                      "found for field \"K1\" on table \"A\".",
                      1},
        ValidatorCase{"LongTableNameWarnsForEveryRow",
                      {col("ABCDEFG", "C1"), col("ABCDEFG", "C2"), kEnd, kEnd},
                      {kEnd, kEnd},
                      true,
                      4,
                      "Table name length is longer than 6 chars for table \"ABCDEFG\"",
                      2}),
    [](const testing::TestParamInfo<ValidatorCase>& info) { return std::string(info.param.name); });

}  // namespace
