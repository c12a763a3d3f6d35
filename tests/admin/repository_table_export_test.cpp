// Distribution tables written to zrTable files and read back, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "admin/distribution_tables.h"
#include "platform/base/zrb_format.h"
#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_stream.h"
#include "tests/admin/distribution_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_bytes.h"

namespace {

struct Engine {
  const char* name;
  RdaEngine engine;
};
void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }
std::string exportEngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param.name;
}

constexpr Engine kEngines[] = {{"File", RdaEngine::kSqliteFile},
                               {"Postgres", RdaEngine::kDacPostgres}};

std::set<std::string> filesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The children of an element: name and text.
std::vector<std::string> childNames(const ZrDomNode& node) {
  std::vector<std::string> names;
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    names.push_back(child.getName().str());
  }
  return names;
}

ZrDomNode child(const ZrDomNode& node, std::string_view name) {
  for (ZrDomNode c = node.getFirstChild(); !c.null(); c = c.getNextSibling()) {
    if (c.getName() == ZrbString(name)) return c;
  }
  return ZrDomNode();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts the process's peak resident size (VmHWM) again from its present size; false when the
// system does not let it.
bool restartPeakMemory() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool written = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && written;
}

const int64_t kBig = 5'000'000'001;
const int64_t kSmall = -7;
const double kTenth = 0.1;
const double kTiny = 1.0e-300;
const double kPrecise = 123456.78901234567;

class TableExportTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    // A password in the connection text must not reach the file.
    here_ = DistributionRepository::open(GetParam().engine, &skipReason, "PWD=hidden-secret");
    if (here_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no repository";
    }
  }

  RepositoryImpl& repository() { return here_->repository(); }
  std::string error() { return repository().getErrorMessage().str(); }
  std::string file(std::string_view key) { return here_->bare(key) + ".xml"; }

  // Writes a zrTable document around the given parts for the import tests.
  std::string writeDocument(const std::string& name, const std::string& body) {
    return folder_.write(name, "<?xml version=\"1.0\"?>\n<zrTable>" + body + "</zrTable>\n");
  }

  std::unique_ptr<DistributionRepository> here_;
  TempDir folder_;
};

TEST_P(TableExportTest, ARangeWritesOneFilePerTableThatExists) {
  for (int n : {1, 2, 4, 5}) {
    here_->createFrequencyTable(n, {{"value", &kBig, &kTenth}});
  }
  ASSERT_TRUE(repository().exportFrequencyTables(1, 6, ZrbString(folder_.path().string()), false))
      << error();
  EXPECT_EQ(filesIn(folder_.path()), (std::set<std::string>{file("FRQDST1"), file("FRQDST2"),
                                                            file("FRQDST4"), file("FRQDST5")}));
  EXPECT_TRUE(here_->tableExists("FRQDST1"));

  ZrDom dom;
  ASSERT_TRUE(dom.loadFile(folder_.file(file("FRQDST4")))) << dom.getErrorMessage().str();
  const ZrDomNode root = dom.getRoot();
  EXPECT_EQ(root.getName().str(), "zrTable");
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"repos_name", "repos_version", "table_name",
                                                        "fields", "data", "indexes"}));
  const std::string reposName = child(root, "repos_name").getValue().str();
  EXPECT_EQ(reposName.find("hidden-secret"), std::string::npos) << reposName;
  if (!here_->isDatabase()) {
    EXPECT_EQ(reposName, here_->place().file());
  }
  EXPECT_EQ(child(root, "table_name").getValue().str(), "FRQDST4");
  std::vector<std::string> fields;
  for (ZrDomNode f = child(root, "fields").getFirstChild(); !f.null(); f = f.getNextSibling()) {
    fields.push_back(f.getAttribute("name").uppercase().str() + " " + f.getAttribute("type").str());
  }
  EXPECT_EQ(fields,
            (std::vector<std::string>{"FR_VALUE string", "FR_COUNT integer", "FR_PCT real"}));
  EXPECT_EQ(childNames(child(root, "data")), std::vector<std::string>{"row"});
  EXPECT_EQ(childNames(child(root, "indexes")).size(), 2u);

  // An empty range writes nothing; a range past every table writes nothing either.
  TempDir other;
  EXPECT_TRUE(repository().exportFrequencyTables(5, 5, ZrbString(other.path().string()), false));
  EXPECT_TRUE(repository().exportHistogramCounts(0, 3, ZrbString(other.path().string()), false));
  EXPECT_TRUE(filesIn(other.path()).empty());
}

// What a table holds comes back exactly: NULLs anywhere, reals to the last digit, texts XML must
// escape, 64-bit counts and the indexes; here and on the other engine, and back again.
TEST_P(TableExportTest, ATableComesBackExactlyOnEitherEngine) {
  here_->createFrequencyTable(7, {
                                     {"<&\"'> text", &kBig, &kTenth},
                                     {"  line\r\nbreaks\tand blanks  ", &kSmall, &kTenth},
                                     {" ", nullptr, &kPrecise},
                                     {nullptr, &kSmall, nullptr},
                                     {"tiny", nullptr, &kTiny},
                                     {"", &kBig, &kPrecise},
                                     {nullptr, nullptr, nullptr},
                                 });
  const std::string select = "SELECT FR_VALUE, FR_COUNT, FR_PCT FROM ";
  const std::vector<std::string> original = here_->rows(select + here_->qualified("FRQDST7"));
  const std::vector<std::string> originalIndexes = here_->indexes("FRQDST7");
  ASSERT_EQ(original.size(), 7u);
  ASSERT_EQ(originalIndexes.size(), 2u);
  ASSERT_TRUE(
      repository().exportTableAsXml(ZrbString("FRQDST7"), ZrbString(folder_.path().string()), true))
      << error();
  EXPECT_FALSE(here_->tableExists("FRQDST7"));

  // Into this repository again.
  const std::string path = folder_.file(file("FRQDST7"));
  ASSERT_TRUE(repository().importTable(ZrbString(path))) << error();
  EXPECT_EQ(here_->rows(select + here_->qualified("FRQDST7")), original);
  EXPECT_EQ(here_->indexes("FRQDST7"), originalIndexes);

  // Into a repository on the other engine, out of it, and back here over the table.
  std::string skipReason;
  auto there = DistributionRepository::open(GetParam().engine == RdaEngine::kSqliteFile
                                                ? RdaEngine::kDacPostgres
                                                : RdaEngine::kSqliteFile,
                                            &skipReason);
  if (there == nullptr) {
    if (skipReason.empty()) FAIL() << "no second repository";
    return;
  }
  ASSERT_TRUE(there->repository().importTable(ZrbString(path)))
      << there->repository().getErrorMessage().str();
  EXPECT_EQ(there->rows(select + there->qualified("FRQDST7")), original);
  EXPECT_EQ(there->indexes("FRQDST7").size(), 2u);
  TempDir back;
  ASSERT_TRUE(
      there->repository().exportFrequencyTables(7, 8, ZrbString(back.path().string()), false));
  ASSERT_TRUE(repository().importTable(ZrbString(back.file(there->bare("FRQDST7") + ".xml"))))
      << error();
  EXPECT_EQ(here_->rows(select + here_->qualified("FRQDST7")), original);
  EXPECT_EQ(here_->indexes("FRQDST7"), originalIndexes);
}

// A file that is not right changes nothing: the table of its name keeps its rows.
TEST_P(TableExportTest, AMalformedFileLeavesTheTableAlone) {
  here_->createFrequencyTable(3, {{"kept", &kBig, &kTenth}});
  const std::string select = "SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST3");
  const std::vector<std::string> before = here_->rows(select);
  const std::string fields =
      "<fields><field name=\"FR_VALUE\" type=\"string\" len=\"255\"/>"
      "<field name=\"FR_COUNT\" type=\"integer\" len=\"0\"/></fields>";
  const std::string row =
      "<data><row><value is_null=\"0\">new</value><value is_null=\"0\">1</value>"
      "</row></data>";
  struct Case {
    const char* name;
    std::string body;
    const char* messageId;
  } cases[] = {
      {"no fields", "<table_name>FRQDST3</table_name>" + row, "RL1395:"},
      {"a stranger among the fields",
       "<table_name>FRQDST3</table_name><fields><column name=\"A\" type=\"string\" len=\"9\"/>"
       "</fields>",
       "RL1396:"},
      {"a catalogue table", "<table_name>JOB</table_name>" + fields + row, "RL1396:"},
      {"a name that is no name", "<table_name>HSM1;x</table_name>" + fields + row, "RL1396:"},
      {"letters without a number", "<table_name>FRQDST</table_name>" + fields + row, "RL1396:"},
      {"a number with a leading zero", "<table_name>FRQDST03</table_name>" + fields + row,
       "RL1396:"},
      {"a number beyond an int", "<table_name>FRQDST99999999999</table_name>" + fields + row,
       "RL1396:"},
      {"a field name that is no name",
       "<table_name>FRQDST3</table_name><fields><field name=\"FR VALUE\" type=\"string\" "
       "len=\"9\"/></fields>",
       "RL1361:"},
      {"an unknown type",
       "<table_name>FRQDST3</table_name><fields><field name=\"FR_VALUE\" type=\"blob\" "
       "len=\"9\"/></fields>",
       "RL1415:"},
      {"a length that is no number",
       "<table_name>FRQDST3</table_name><fields><field name=\"FR_VALUE\" type=\"string\" "
       "len=\"wide\"/></fields>",
       "RL1415:"},
      {"an extra value",
       "<table_name>FRQDST3</table_name>" + fields +
           "<data><row><value>a</value><value>1</value><value>2</value></row></data>",
       "RL1373:"},
      {"a missing value",
       "<table_name>FRQDST3</table_name>" + fields + "<data><row><value>a</value></row></data>",
       "RL1373:"},
      {"a value that is no number",
       "<table_name>FRQDST3</table_name>" + fields +
           "<data><row><value>a</value><value>many</value></row></data>",
       "RL1370:"},
      {"an index over a field the file lacks",
       "<table_name>FRQDST3</table_name>" + fields + row +
           "<indexes><index name=\"PXF3X\" field=\"FR_OTHER\"/></indexes>",
       "RL244:"},
      {"an index name that is no name",
       "<table_name>FRQDST3</table_name>" + fields + row +
           "<indexes><index name=\"X; DROP\" field=\"FR_VALUE\"/></indexes>",
       "RL1361:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeDocument("bad.xml", c.body);
    EXPECT_FALSE(repository().importTable(ZrbString(path)));
    EXPECT_TRUE(error().starts_with(c.messageId)) << error();
    EXPECT_EQ(here_->rows(select), before);
  }
  EXPECT_FALSE(repository().importTable(ZrbString(folder_.file("missing.xml"))));
  EXPECT_EQ(here_->rows(select), before);

  // A file that fails only after the old table was dropped: its index name belongs to another
  // table. The old table comes back whole.
  here_->createFrequencyTable(9, {});
  const std::string taken = here_->indexes("FRQDST9").front();
  const std::string takenName = taken.substr(0, taken.find(':'));
  const std::string path = writeDocument(
      "late.xml", "<table_name>FRQDST3</table_name>" + fields + row + "<indexes><index name=\"" +
                      takenName + "\" field=\"FR_VALUE\"/></indexes>");
  EXPECT_FALSE(repository().importTable(ZrbString(path)));
  EXPECT_FALSE(error().empty());
  EXPECT_EQ(here_->rows(select), before);
  EXPECT_EQ(here_->indexes("FRQDST3").size(), 2u);
}

// A table file with an element past the attribute bound is refused whatever its bytes and its
// declaration say, the shapes an earlier look-through let through among them; at the bound each
// one whose declaration names the encoding of its bytes reads, and the others are refused.
TEST_P(TableExportTest, TheAttributeBoundHoldsInEveryEncoding) {
  here_->createFrequencyTable(3, {{"kept", &kBig, &kTenth}});
  const std::string select = "SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST3");
  const std::vector<std::string> before = here_->rows(select);
  const auto table = [](const std::string& declaration, size_t attributes) {
    return declaration + "\n<zrTable" + xmlAttributes(attributes) +
           "><table_name>FRQDST3</table_name><fields>"
           "<field name=\"FR_VALUE\" type=\"string\" len=\"255\"/>"
           "<field name=\"FR_COUNT\" type=\"integer\" len=\"0\"/></fields><data><row>"
           "<value is_null=\"0\">new</value><value is_null=\"0\">1</value></row></data>"
           "</zrTable>\n";
  };
  std::vector<std::string> expected = before;
  for (const XmlShape& shape : xmlOutsideShapes()) {
    SCOPED_TRACE(shape.label);
    const std::string over = folder_.write(
        "over.xml", shape.write(table(shape.declaration, kXmlMaxAttributesPerElement + 1)));
    EXPECT_FALSE(repository().importTable(ZrbString(over)));
    if (shape.reads) {
      EXPECT_NE(error().find("more than 1000 attributes"), std::string::npos) << error();
    }
    EXPECT_EQ(here_->rows(select), expected);
    const std::string at =
        folder_.write("at.xml", shape.write(table(shape.declaration, kXmlMaxAttributesPerElement)));
    EXPECT_EQ(repository().importTable(ZrbString(at)), shape.reads) << error();
    if (shape.reads) expected = {"new|1"};
    EXPECT_EQ(here_->rows(select), expected);
  }
}

// A file above the bound is refused before it is read: a sparse file one byte past it leaves the
// process's memory where it was, and the table as it was.
TEST_P(TableExportTest, AFileAboveTheBoundIsRefusedBeforeItIsRead) {
  here_->createFrequencyTable(3, {{"kept", &kBig, &kTenth}});
  const std::string select = "SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST3");
  const std::vector<std::string> before = here_->rows(select);
  const std::string path = folder_.file("FRQDST3.xml");
  std::ofstream(path).close();
  ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(kTableFileMaxBytes) + 1));
  if (!restartPeakMemory()) GTEST_SKIP() << "the peak resident size cannot be restarted";
  const long start = statusKilobytes("VmRSS");
  EXPECT_FALSE(repository().importTable(ZrbString(path)));
  const long peak = statusKilobytes("VmHWM");
  EXPECT_TRUE(error().starts_with("RL1374:")) << error();
  EXPECT_NE(error().find(path), std::string::npos) << error();
  ASSERT_GT(start, 0);
  EXPECT_LT(peak - start, 32 * 1024) << "kB grown while refusing the file";
  EXPECT_EQ(here_->rows(select), before);
}

TEST_P(TableExportTest, ATableIsDroppedOnlyOnceItsFileIsWritten) {
  here_->createFrequencyTable(2, {{"stays", &kBig, &kTenth}});
  const std::string missingFolder = folder_.file("no-such-folder");
  EXPECT_FALSE(repository().exportFrequencyTables(2, 3, ZrbString(missingFolder), true));
  EXPECT_FALSE(error().empty());
  EXPECT_TRUE(here_->tableExists("FRQDST2"));

  ASSERT_TRUE(repository().exportFrequencyTables(2, 3, ZrbString(folder_.path().string()), true))
      << error();
  EXPECT_FALSE(here_->tableExists("FRQDST2"));
  EXPECT_EQ(filesIn(folder_.path()), std::set<std::string>{file("FRQDST2")});
}

// The date exports pick the fields of the jobs in the range, bounds included to ten decimals.
TEST_P(TableExportTest, ADateRangePicksTheJobsItHolds) {
  ReposDataAccess& data = here_->data();
  auto make = [&](const char* key, std::vector<ReposColumnInfo> columns) {
    ASSERT_TRUE(data.createTable(ZrbString(key), columns)) << data.getLastError().str();
  };
  auto column = [](const char* name, int type) {
    return ReposColumnInfo{ZrbString(name), type, 0, false};
  };
  make("JOB", {column("JOB_ID", ZRB_TYPE_INTEGER), column("JOB_DATE", ZRB_TYPE_REAL)});
  make("DSN", {column("DSN_ID", ZRB_TYPE_INTEGER), column("JOB_ID", ZRB_TYPE_INTEGER)});
  make("TBL", {column("TBL_ID", ZRB_TYPE_INTEGER), column("DSN_ID", ZRB_TYPE_INTEGER)});
  make("FLD", {column("FLD_ID", ZRB_TYPE_INTEGER), column("TBL_ID", ZRB_TYPE_INTEGER),
               column("DSN_ID", ZRB_TYPE_INTEGER)});
  // Jobs 1 to 3 at these dates, each with one data source, table and field of the same number.
  const double dates[] = {45000.1234567890123, 45010.5, 45020.25};
  for (int n = 1; n <= 3; ++n) {
    const ZrbDatavar number(n), date(dates[n - 1]);
    here_->exec("INSERT INTO " + here_->qualified("JOB") + " (JOB_ID, JOB_DATE) VALUES (?,?)",
                {number, date});
    here_->exec("INSERT INTO " + here_->qualified("DSN") + " (DSN_ID, JOB_ID) VALUES (?,?)",
                {number, number});
    here_->exec("INSERT INTO " + here_->qualified("TBL") + " (TBL_ID, DSN_ID) VALUES (?,?)",
                {number, number});
    here_->exec(
        "INSERT INTO " + here_->qualified("FLD") + " (FLD_ID, TBL_ID, DSN_ID) VALUES (?,?,?)",
        {number, number, number});
    here_->createFrequencyTable(n, {{"v", &kBig, &kTenth}});
  }
  // The lower bound is job 1's date to ten decimals only; the upper one stops before job 3.
  ASSERT_TRUE(repository().exportFrequencyTablesByDate(ZrbDate(45000.1234567890), ZrbDate(45015.0),
                                                       ZrbString(folder_.path().string()), true))
      << error();
  EXPECT_EQ(filesIn(folder_.path()), (std::set<std::string>{file("FRQDST1"), file("FRQDST2")}));
  EXPECT_FALSE(here_->tableExists("FRQDST1"));
  EXPECT_FALSE(here_->tableExists("FRQDST2"));
  EXPECT_TRUE(here_->tableExists("FRQDST3"));

  // The exact date as a bound includes the job as well.
  ReposCursorPtr ids(repository().selectFieldIdsByJobDate(ZrbDate(dates[0]), ZrbDate(dates[0])));
  ASSERT_NE(ids, nullptr) << error();
  ASSERT_EQ(ids->next(), kReposCursorRow);
  EXPECT_EQ(ids->getInt(0), 1);
  EXPECT_EQ(ids->next(), kReposCursorEnd);
  ids.reset();

  // Histograms by the date of their execution: 1 and 2 at the two ends of the range, 3 after it.
  make("EXEC", {column("EX_ID", ZRB_TYPE_INTEGER), column("EX_DATE", ZRB_TYPE_REAL)});
  make("HGMETA", {column("HGM_ID", ZRB_TYPE_INTEGER), column("EX_ID", ZRB_TYPE_INTEGER)});
  const double executions[] = {45100.0000000000004, 45110.75, 45120.5};
  for (int n = 1; n <= 3; ++n) {
    here_->exec("INSERT INTO " + here_->qualified("EXEC") + " (EX_ID, EX_DATE) VALUES (?,?)",
                {n, executions[n - 1]});
    here_->exec("INSERT INTO " + here_->qualified("HGMETA") + " (HGM_ID, EX_ID) VALUES (?,?)",
                {n, n});
    for (const char* letters : {"HSM", "HCM"}) {
      make(zrbFormat("%s%d", letters, n).c_str(),
           {column("GRPFLD1", ZRB_TYPE_STRING), column("CNT", ZRB_TYPE_INTEGER)});
    }
  }
  TempDir histograms;
  const ZrbString folder(histograms.path().string());
  ASSERT_TRUE(repository().exportHistogramSummariesByDate(ZrbDate(45100.0), ZrbDate(45110.75),
                                                          folder, false))
      << error();
  ASSERT_TRUE(
      repository().exportHistogramCountsByDate(ZrbDate(45100.0), ZrbDate(45110.75), folder, false))
      << error();
  EXPECT_EQ(filesIn(histograms.path()),
            (std::set<std::string>{file("HSM1"), file("HSM2"), file("HCM1"), file("HCM2")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, TableExportTest, ::testing::ValuesIn(kEngines), exportEngineName);

}  // namespace
