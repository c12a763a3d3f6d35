// The schema report: layout, grouping, sorting, wrapping and the exported writer.
#include "admin/schema_report.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalog/repos_catalog.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zr_fio_codes.h"
#include "zorvanex/zr_schema_report.h"

namespace {

// Checks the text of the schema report and the function that writes it to a file. The three flags
// of buildRepositorySchemaReport ask for sorting, descriptions and one list without grouping, in
// that order. The helpers take a report apart into lines, headings and table blocks, while fields
// and plainLine build the column text it should hold. Expected headings are derived from the
// catalogue rows, and kGroupRuns fixes the order and size of the groups. The wrapping rule is also
// tested alone with small limits, and the writer is called both directly and through the shared
// library.
constexpr const char* kBanner = "ZORVANEX REPOSITORY SCHEMA - VERSION 6\r\n\r\n";

// Splits at each CR LF and drops the separators, so a blank line comes back as an empty string.
// Text after the last CR LF fails the expectation and is not returned.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

struct Heading {
  std::string name;
  std::string group;
  bool operator==(const Heading&) const = default;
};

std::vector<Heading> headingsOf(const std::string& report) {
  std::vector<Heading> headings;
  for (const std::string& line : linesOf(report)) {
    if (line.rfind("TABLE: ", 0) != 0) continue;
    const size_t open = line.find(" (");
    // For "TABLE: INFO (Repository)" open is 11: the name is the 4 characters from 7, and the
    // group the 24 - 11 - 3 = 10 characters from 13, without the closing bracket.
    headings.push_back({line.substr(7, open - 7), line.substr(open + 2, line.size() - open - 3)});
  }
  return headings;
}

// The block of one table: its heading up to and including the blank line after its rows.
std::string blockOf(const std::string& report, const std::string& table) {
  // The " (" ends the name, so that looking for FLD does not stop at a longer name such as FLDNOT.
  // A table that is not in the report gives an empty block.
  const size_t start = report.find("TABLE: " + table + " (");
  if (start == std::string::npos) return "";
  const size_t end = report.find("\r\n\r\n", start);
  // The 4 takes in both CR LF pairs, the end of the last row and the blank line.
  return report.substr(start, end + 4 - start);
}

std::string pad(const std::string& text, size_t width) {
  // Text that already fills the width is kept whole, never cut; the test also keeps the unsigned
  // subtraction from wrapping around.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string fields(const std::string& name, const std::string& type, const std::string& length,
                   const std::string& key, const std::string& index) {
  // The widths 15, 10, 12, 12 and 25 with four single blanks make 78 characters, as long as no
  // value exceeds its width. The wrapping expectations below count on these positions.
  return pad(name, 15) + " " + pad(type, 10) + " " + pad(length, 12) + " " + pad(key, 12) + " " +
         pad(index, 25);
}

std::string plainLine(const std::string& name, const std::string& type, const std::string& length,
                      const std::string& key = "", const std::string& index = "") {
  return "  " + fields(name, type, length, key, index) + "\r\n";
}

// The catalogue's tables with their groups, in catalogue order.
std::vector<Heading> catalogueHeadings() {
  std::vector<Heading> headings;
  auto collect = [&headings](std::span<const ReposColumnDef> rows, bool ncoa) {
    // A row without a table name separates two tables, so a heading is taken only from the first
    // named row after such a row or at the start of the span. Comparing names is not needed.
    const char* previous = nullptr;
    for (const ReposColumnDef& row : rows) {
      if (row.table != nullptr && previous == nullptr) {
        std::string group = "Repository";
        // Rows of the second catalogue are NCOA whatever their part says; rows of the first go by
        // their part, and any part not named here stays Repository.
        if (ncoa || row.part == PART_NCOA) group = "NCOA";
        if (!ncoa && row.part == PART_PROFILE) group = "Profile";
        if (!ncoa && row.part == PART_MONITOR) group = "Monitor";
        if (!ncoa && row.part == PART_EXPLORER) group = "Explorer";
        headings.push_back({row.table, group});
      }
      previous = row.table;
    }
  };
  collect(reposTableDefRows(), false);
  collect(ncoaTableDefRows(), true);
  return headings;
}

// Counts neighbouring headings of the same group. A group that came back later would start a
// second run, so equality with kGroupRuns also proves that no group is split.
std::vector<std::pair<std::string, int>> groupRuns(const std::vector<Heading>& headings) {
  std::vector<std::pair<std::string, int>> runs;
  for (const Heading& heading : headings) {
    if (runs.empty() || runs.back().first != heading.group) runs.push_back({heading.group, 0});
    ++runs.back().second;
  }
  return runs;
}

// The counts add up to 136, the table total the single-list test expects; a table added to the
// catalogue changes both.
const std::vector<std::pair<std::string, int>> kGroupRuns = {
    {"Profile", 53}, {"Monitor", 29}, {"Explorer", 28}, {"NCOA", 9}, {"Repository", 17}};

TEST(SchemaReport, GroupsFollowEachOtherInCatalogueOrder) {
  const std::string report = buildRepositorySchemaReport(false, false, false);
  EXPECT_EQ(report.rfind(kBanner, 0), 0u);
  const std::vector<Heading> headings = headingsOf(report);
  EXPECT_EQ(groupRuns(headings), kGroupRuns);

  // Filtering the catalogue once per group keeps catalogue order inside each group, which is what
  // the unsorted report must show.
  std::vector<Heading> expected;
  for (const auto& [group, count] : kGroupRuns)
    for (const Heading& heading : catalogueHeadings())
      if (heading.group == group) expected.push_back(heading);
  EXPECT_EQ(headings, expected);
  EXPECT_NE(report.find("TABLE: INFO (Repository)\r\n"), std::string::npos);
  EXPECT_NE(report.find("TABLE: NCOAED (NCOA)\r\n"), std::string::npos);
}

TEST(SchemaReport, ColumnLinesShowTypeLengthKeyAndIndex) {
  const std::string report = buildRepositorySchemaReport(false, false, false);
  EXPECT_EQ(blockOf(report, "INFO"),
            "TABLE: INFO (Repository)\r\n" + plainLine("I_TYPE", "string", "(32)") +
                plainLine("I_VERS", "integer", "") + plainLine("I_DESC", "string", "(unlimited)") +
                plainLine("I_UUID", "string", "(255)", "", "indexed") +
                plainLine("I_MVER", "integer", "") + "\r\n");
  const std::string job = blockOf(report, "JOB");
  EXPECT_NE(job.find(plainLine("JOB_ID", "integer", "", "primary key", "indexed")),
            std::string::npos);
  EXPECT_NE(job.find(plainLine("JOB_DATE", "real", "")), std::string::npos);
  const std::string fld = blockOf(report, "FLD");
  // The numbered MET_ columns stand as one placeholder line between their neighbours, so no single
  // one such as MET_0 may appear.
  EXPECT_NE(
      fld.find(plainLine("FLD_NAME", "string", "(255)") + plainLine("MET_<number>", "none", "") +
               plainLine("DOM_ID", "integer", "", "", "indexed")),
      std::string::npos);
  EXPECT_EQ(fld.find("MET_0"), std::string::npos);
}

TEST(SchemaReport, SortedReportOrdersTablesWithinGroupsAndColumnsWithinTables) {
  const std::string report = buildRepositorySchemaReport(true, false, false);
  const std::vector<Heading> headings = headingsOf(report);
  EXPECT_EQ(groupRuns(headings), kGroupRuns);
  size_t start = 0;
  // The runs cut the headings into slices: Profile is 0 to 52, Monitor 53 to 81, and so on. Names
  // need to ascend only inside a slice.
  for (const auto& [group, count] : kGroupRuns) {
    SCOPED_TRACE(group);
    auto first = headings.begin() + static_cast<long>(start);
    EXPECT_TRUE(std::is_sorted(first, first + count,
                               [](const Heading& a, const Heading& b) { return a.name < b.name; }));
    start += static_cast<size_t>(count);
  }
  EXPECT_EQ(blockOf(report, "INFO"),
            "TABLE: INFO (Repository)\r\n" + plainLine("I_DESC", "string", "(unlimited)") +
                plainLine("I_MVER", "integer", "") + plainLine("I_TYPE", "string", "(32)") +
                plainLine("I_UUID", "string", "(255)", "", "indexed") +
                plainLine("I_VERS", "integer", "") + "\r\n");
}

TEST(SchemaReport, SingleListKeepsCatalogueOrderOrSortsAllTables) {
  const std::vector<Heading> headings = headingsOf(buildRepositorySchemaReport(false, false, true));
  EXPECT_EQ(headings.size(), 136u);
  EXPECT_EQ(headings, catalogueHeadings());
  EXPECT_EQ(headings.front(), (Heading{"INFO", "Repository"}));
  EXPECT_EQ(headings.back(), (Heading{"NCOAED", "NCOA"}));

  const std::vector<Heading> sorted = headingsOf(buildRepositorySchemaReport(true, false, true));
  ASSERT_EQ(sorted.size(), 136u);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                             [](const Heading& a, const Heading& b) { return a.name < b.name; }));
  // A heading still names its group when the tables are sorted across groups.
  EXPECT_NE(std::find(sorted.begin(), sorted.end(), Heading{"NCOALO", "NCOA"}), sorted.end());
}

// Rebuilds the unwrapped column text of a described table block.
std::string unwrapColumns(const std::vector<std::string>& lines, size_t from) {
  std::string text;
  for (size_t i = from; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
    text += lines[i].substr(2);
  }
  return text;
}

TEST(SchemaReport, DescriptionsGiveTheTableTextThenWrappedColumnLines) {
  const std::string report = buildRepositorySchemaReport(false, true, false);
  EXPECT_EQ(report.find('\t'), std::string::npos);
  for (const std::string& line : linesOf(report)) {
    if (line.rfind("  ", 0) == 0) {
      // A column line holds at most 78 characters with its CR LF, written after a 2-blank indent.
      EXPECT_LE(line.size(), 78u) << line;
    } else {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }

  std::vector<std::string> lines = linesOf(blockOf(report, "INFO"));
  ASSERT_GE(lines.size(), 4u);
  lines.pop_back();  // the blank line after the table
  EXPECT_EQ(lines[0], "TABLE: INFO (Repository)");
  EXPECT_EQ(lines[1], "Identity and version rows of the repository and of each XML table set");
  // A column line breaks after the first blank from position 60: the attributes, then the text.
  EXPECT_EQ(lines[2], "  " + fields("I_TYPE", "string", "(32)", "", "").substr(0, 61));
  EXPECT_EQ(unwrapColumns(lines, 2),
            fields("I_TYPE", "string", "(32)", "", "") +
                " - Kind of the row: the repository itself or the name of an XML table set" +
                fields("I_VERS", "integer", "", "", "") +
                " - Major version of the repository or table set" +
                fields("I_DESC", "string", "(unlimited)", "", "") +
                " - Description of the repository or table set" +
                fields("I_UUID", "string", "(255)", "", "indexed") +
                " - Unique identifier of the repository" + fields("I_MVER", "integer", "", "", "") +
                " - Minor version of the repository or table set");

  // A long table description is cut after the first blank from position 60.
  const std::vector<std::string> gcfld = linesOf(blockOf(report, "GCFLD"));
  // The blank after "assigned" is at position 60 itself, so this piece has 61 characters and keeps
  // that blank.
  EXPECT_EQ(gcfld[1], "Fields (data source, catalog, schema, table, field) assigned ");
  EXPECT_EQ(gcfld[2], "to a global category");
}

TEST(SchemaReport, SortedDescriptionsStillTakeTheTableTextFromItsFirstCatalogueRow) {
  const std::string report = buildRepositorySchemaReport(true, true, false);
  std::vector<std::string> lines = linesOf(blockOf(report, "INFO"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Identity and version rows of the repository and of each XML table set");
  // I_DESC now comes first among the columns, yet the table text above it still belongs to the row
  // of I_TYPE, the first in the catalogue.
  EXPECT_EQ(lines[2], "  " + fields("I_DESC", "string", "(unlimited)", "", "").substr(0, 61));
  EXPECT_EQ(lines[3],
            "  " + std::string(17, ' ') + " - Description of the repository or table set");
}

struct WrapCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class WrapReportText : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapReportText, CutsAfterABlankOrAtTheLimit) {
  // The limit is 10 bytes and the break position 4. Text within the limit stays whole; longer text
  // is cut after the first blank at positions 4 to 9, or else at the limit.
  EXPECT_EQ(wrapReportText(GetParam().text, 10, 4), GetParam().pieces);
}

// In SeveralPieces the last 9 characters fit and keep their blank. In the last case byte 10 would
// fall inside the two-byte character, so the cut moves back to 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapReportText,
    testing::Values(
        WrapCase{"Empty", "", {""}}, WrapCase{"Short", "short", {"short"}},
        WrapCase{"ExactlyTheLimit", "abcdefghij", {"abcdefghij"}},
        WrapCase{"BlankAtBreakPosition", "abcd efghijk", {"abcd ", "efghijk"}},
        WrapCase{"BlankBeforeBreakPositionIgnored", "ab cdefghijkl", {"ab cdefghi", "jkl"}},
        WrapCase{"BlankJustInsideLimit", "abcdefghi jk", {"abcdefghi ", "jk"}},
        WrapCase{"BlankAtLimitTooLate", "abcdefghij kl", {"abcdefghij", " kl"}},
        WrapCase{"SeveralPieces", "aaaa bbbb cccc dddd", {"aaaa ", "bbbb ", "cccc dddd"}},
        WrapCase{"NeverSplitsACharacter", "abcdefghi\xC3\xA9xy", {"abcdefghi", "\xC3\xA9xy"}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(SchemaReportFile, WritesTheReportAndReplacesAnOlderFile) {
  TempDir dir;
  // The old content must be longer than the report, or leftovers of a file that was not truncated
  // would go unnoticed.
  const std::string path = dir.write("schema.txt", std::string(400000, 'x'));
  EXPECT_EQ(writeRepositorySchemaInfo(path.c_str(), true, true, false), 0);
  EXPECT_EQ(TempDir::read(path), buildRepositorySchemaReport(true, true, false));
}

TEST(SchemaReportFile, FailuresGiveTheFileCode) {
  TempDir dir;
  const std::string missing = dir.file("no-such-folder/schema.txt");
  EXPECT_EQ(writeRepositorySchemaInfo(missing.c_str(), false, false, false), ZR_FIO_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(writeRepositorySchemaInfo(nullptr, false, false, false), ZR_FIO_INVALID_ARGUMENT);
  EXPECT_EQ(writeRepositorySchemaInfo(dir.path().c_str(), false, false, false),
            ZR_FIO_IS_A_DIRECTORY);
  // On Linux this device opens normally but refuses written data for lack of space, so the error
  // shows only while writing or flushing.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(writeRepositorySchemaInfo("/dev/full", false, false, false), ZR_FIO_NO_SPACE)
        << "a failed write is not reported as success";
  }
}

TEST(SchemaReportFile, SharedLibraryExportsTheWriter) {
  // RTLD_NOW makes unresolved symbols fail here rather than at the call, RTLD_LOCAL keeps the
  // library's symbols out of later lookups, and RTLD_NODELETE leaves it loaded after dlclose.
  void* library = dlopen(ZR_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(library, nullptr) << dlerror();
  using Writer = int (*)(const char*, bool, bool, bool);
  // The lookup by plain name works only while the function is exported with C linkage. The cast
  // checks nothing, so Writer must be kept equal to the real signature by hand.
  auto writer = reinterpret_cast<Writer>(dlsym(library, "writeRepositorySchemaInfo"));
  ASSERT_NE(writer, nullptr) << dlerror();
  TempDir dir;
  const std::string path = dir.file("schema.txt");
  EXPECT_EQ(writer(path.c_str(), false, false, true), 0);
  EXPECT_EQ(TempDir::read(path), buildRepositorySchemaReport(false, false, true));
  dlclose(library);
}

}  // namespace
