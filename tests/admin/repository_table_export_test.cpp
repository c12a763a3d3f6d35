// Distribution tables written to zrTable files and read back, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "admin/distribution_tables.h"
#include "platform/base/zrb_format.h"
#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_stream.h"
#include "tests/admin/distribution_fixture.h"
#include "tests/support/peak_memory.h"
#include "tests/support/small_disk.h"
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

  // Adds rows 1..count to FRQDST<n>: values "customer-<i>", counts i, percentages i / 7.
  void fillFrequencyTable(int n, int64_t count) {
    const std::string table = here_->qualified("FRQDST" + std::to_string(n));
    const std::string numbers =
        here_->isDatabase()
            ? "SELECT 'customer-' || i, i, i / 7.0 FROM generate_series(1, " +
                  std::to_string(count) + ") AS i"
            : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(count) + ") SELECT 'customer-' || i, i, i / 7.0 FROM n";
    here_->exec("INSERT INTO " + table + " (FR_VALUE, FR_COUNT, FR_PCT) " + numbers);
  }

  std::string ownIndex(int n, std::string_view kind);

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

  // A file that fails only after the old table was dropped and its first row written: the
  // second row's count is no number. The old table comes back whole.
  const std::string path =
      writeDocument("late.xml", "<table_name>FRQDST3</table_name>" + fields +
                                    "<data><row><value>new</value><value>1</value></row>"
                                    "<row><value>x</value><value>many</value></row></data>");
  EXPECT_FALSE(repository().importTable(ZrbString(path)));
  EXPECT_TRUE(error().starts_with("RL1370:")) << error();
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

// A file is read a slice at a time whatever its size: a sparse file of 300 MB is refused as not
// XML without the process's memory growing with it. What is no regular file is refused without
// a byte read from it (a pipe without a writer would block, a device never ends).
TEST_P(TableExportTest, AFileOfAnySizeIsReadInSlicesAndOnlyARegularFileIsRead) {
  here_->createFrequencyTable(3, {{"kept", &kBig, &kTenth}});
  const std::string select = "SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST3");
  const std::vector<std::string> before = here_->rows(select);
  const std::string path = folder_.file("FRQDST3.xml");
  std::ofstream(path).close();
  ASSERT_EQ(0, truncate(path.c_str(), off_t{300} << 20));
  if (!restartPeakMemory()) GTEST_SKIP() << "the peak resident size cannot be restarted";
  const long long start = procField("status", "VmRSS");
  EXPECT_FALSE(repository().importTable(ZrbString(path)));
  const long long peak = procField("status", "VmHWM");
  EXPECT_NE(error().find(path), std::string::npos) << error();
  ASSERT_GT(start, 0);
  EXPECT_LT(peak - start, 32 * 1024) << "kB grown while reading the file";
  EXPECT_EQ(here_->rows(select), before);

  const std::string pipe = folder_.file("pipe.xml");
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
  for (const std::string& special : {pipe, std::string("/dev/zero"), folder_.path().string()}) {
    SCOPED_TRACE(special);
    EXPECT_FALSE(repository().importTable(ZrbString(special)));
    EXPECT_NE(error().find(special), std::string::npos) << error();
    EXPECT_EQ(here_->rows(select), before);
  }
}

// Every kind of text comes back as it was, through a file written and read a row at a time:
// markup, lone carriage returns and CRLF, tabs, characters beyond U+FFFF, blanks at both ends,
// NULLs between values, and a text longer than a slice of the reader. The file an imported table
// writes is the file it was read from, byte for byte.
TEST_P(TableExportTest, EveryKindOfTextComesBackThroughAFile) {
  // A long text goes to the long-text table on a server.
  here_->makeCurrent("7a1c0e52-52a4-4f0e-9d47-3f3c2b7b9e11");
  const std::vector<ReposColumnInfo> columns = {
      {ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 0, false},
      {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false},
      {ZrbString("FR_PCT"), ZRB_TYPE_REAL, 0, false},
  };
  ASSERT_TRUE(here_->data().createTable(ZrbString("FRQDST6"), columns))
      << here_->data().getLastError().str();
  std::string longText;
  for (int i = 0; longText.size() < 400'000; ++i) longText += "<row " + std::to_string(i) + "> & ";
  const std::vector<const char*> texts = {
      "a<b>&amp;\"'</value>]]>",
      "cr\ralone",
      "crlf\r\nend",
      "\ttabs\tinside\t",
      "beyond \xF0\x9F\x98\x80 U+FFFF \xF0\x90\x8D\x88",
      "  blanks at both ends  ",
      "",
      nullptr,
      longText.c_str(),
  };
  int64_t count = 0;
  for (const char* text : texts) {
    ++count;
    const ZrbDatavar value =
        text == nullptr ? ZrbDatavar::nullOf(ZRB_TYPE_STRING) : ZrbDatavar(ZrbString(text));
    const ZrbDatavar number = count % 3 == 0 ? ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)
                                             : ZrbDatavar(static_cast<long long>(count));
    here_->exec("INSERT INTO " + here_->qualified("FRQDST6") +
                    " (FR_VALUE, FR_COUNT, FR_PCT) VALUES (?,?,?)",
                {value, number, ZrbDatavar(kPrecise * static_cast<double>(count))});
  }
  const std::string select =
      "SELECT FR_VALUE, FR_COUNT, FR_PCT FROM " + here_->qualified("FRQDST6");
  const std::vector<std::string> original = here_->rows(select);
  ASSERT_EQ(original.size(), texts.size());

  TempDir first, second;
  ASSERT_TRUE(repository().exportFrequencyTables(6, 7, ZrbString(first.path().string()), true))
      << error();
  EXPECT_FALSE(here_->tableExists("FRQDST6"));
  const std::string written = first.file(file("FRQDST6"));
  ASSERT_TRUE(repository().importTable(ZrbString(written))) << error();
  EXPECT_EQ(here_->rows(select), original);
  ASSERT_TRUE(repository().exportFrequencyTables(6, 7, ZrbString(second.path().string()), false))
      << error();
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(bytesOf(second.file(file("FRQDST6"))), bytesOf(written));
  // The tree reader reads the same file the same way.
  ZrDom dom;
  EXPECT_TRUE(dom.loadFile(written)) << dom.getErrorMessage().str();
}

// The parts of a file may come in any order: rows before the table's name and fields are read in
// a second pass over the file, once the table is known.
TEST_P(TableExportTest, RowsBeforeTheirFieldsAreReadOnceTheTableIsKnown) {
  const std::string path = writeDocument(
      "late-fields.xml",
      "<indexes><index name=\"PXF5X\" field=\"FR_VALUE\"/></indexes>"
      "<data><row><value is_null=\"0\">first</value><value is_null=\"0\">1</value></row>"
      "<row><value is_null=\"1\"/><value>2</value></row></data>"
      "<fields><field name=\"FR_VALUE\" type=\"string\" len=\"20\"/>"
      "<field name=\"FR_COUNT\" type=\"integer\" len=\"0\"/></fields>"
      "<table_name>FRQDST5</table_name>");
  ASSERT_TRUE(repository().importTable(ZrbString(path))) << error();
  EXPECT_EQ(here_->rows("SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST5")),
            (std::vector<std::string>{"NULL|2", "first|1"}));
  EXPECT_EQ(here_->indexes("FRQDST5"), std::vector<std::string>{ownIndex(5, "V")});
}

// The name of an index the library makes on a frequency table of its own, as "name:field":
// kind V for FR_VALUE, C for FR_COUNT.
std::string TableExportTest::ownIndex(int n, std::string_view kind) {
  const bool value = kind == "V";
  const std::string number = std::to_string(n);
  if (here_->isDatabase()) {
    return "PXF" + number + std::string(kind) + (value ? ":FR_VALUE" : ":FR_COUNT");
  }
  return (value ? "FK_FRQDIST_FR_VAL" : "FK_FRQDIST_FR_COUNT") + number +
         (value ? ":FR_VALUE" : ":FR_COUNT");
}

// An index is named for the table it is made on, whatever name the file gives it: a file cannot
// take the names of another table's indexes (here those FRQDST4 will have), so the library still
// makes that table's own; indexes the library makes itself get its own names, the others one of
// the table and a number.
TEST_P(TableExportTest, IndexesAreNamedForTheTableTheyAreMadeOn) {
  const std::string fields =
      "<fields><field name=\"FR_VALUE\" type=\"string\" len=\"255\"/>"
      "<field name=\"FR_COUNT\" type=\"integer\" len=\"0\"/></fields>"
      "<data><row><value>a</value><value>1</value></row></data>";
  const auto nameOf = [](const std::string& line) { return line.substr(0, line.find(':')); };
  const std::string path = writeDocument(
      "named.xml", "<table_name>FRQDST3</table_name>" + fields + "<indexes><index name=\"" +
                       nameOf(ownIndex(4, "V")) + "\" field=\"FR_VALUE\"/><index name=\"" +
                       nameOf(ownIndex(4, "C")) + "\" field=\"fr_count\"/></indexes>");
  ASSERT_TRUE(repository().importTable(ZrbString(path))) << error();
  EXPECT_EQ(here_->indexes("FRQDST3"),
            (std::vector<std::string>{ownIndex(3, "C"), ownIndex(3, "V")}));
  here_->createFrequencyTable(4, {});
  EXPECT_EQ(here_->indexes("FRQDST4"),
            (std::vector<std::string>{ownIndex(4, "C"), ownIndex(4, "V")}));

  // An index over two columns, given as two entries of one name (as an export lists it) or as
  // one entry naming both, is one index on either engine; an export writes it back as two
  // entries of one name, which read back to the same index.
  for (const std::string& entries :
       {std::string("<index name=\"TWO\" field=\"FR_VALUE\"/><index name=\"TWO\" "
                    "field=\"FR_COUNT\"/>"),
        std::string("<index name=\"TWO\" field=\"FR_VALUE, FR_COUNT\"/>")}) {
    SCOPED_TRACE(entries);
    const std::string two = writeDocument("two.xml", "<table_name>FRQDST3</table_name>" + fields +
                                                         "<indexes>" + entries + "</indexes>");
    ASSERT_TRUE(repository().importTable(ZrbString(two))) << error();
    // A server lists an index a line per column, a file a line naming its columns.
    std::map<std::string, std::set<std::string>> columnsByName;
    for (const std::string& line : here_->indexes("FRQDST3")) {
      std::string_view rest = std::string_view(line).substr(line.find(':') + 1);
      while (true) {
        const size_t comma = rest.find(", ");
        columnsByName[nameOf(line)].insert(std::string(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 2);
      }
    }
    ASSERT_EQ(columnsByName.size(), 1u);
    EXPECT_NE(columnsByName.begin()->first.find("FRQDST3"), std::string::npos);
    EXPECT_EQ(columnsByName.begin()->second, (std::set<std::string>{"FR_COUNT", "FR_VALUE"}));
    const std::vector<std::string> made = here_->indexes("FRQDST3");
    TempDir out;
    ASSERT_TRUE(repository().exportFrequencyTables(3, 4, ZrbString(out.path().string()), false));
    ASSERT_TRUE(repository().importTable(ZrbString(out.file(file("FRQDST3"))))) << error();
    EXPECT_EQ(here_->indexes("FRQDST3"), made);
  }

  // Another repository in the same schema (a database: a file holds one) takes the same file.
  if (!here_->isDatabase()) return;
  RepositoryPtr other(here_->admin().openRepository(ZrbString(here_->place().connectionText()),
                                                    ZrbString(here_->place().prefix("QY")), false));
  ASSERT_NE(other, nullptr) << here_->admin().getErrorMessage().str();
  auto& otherImpl = *static_cast<RepositoryImpl*>(other.get());
  ASSERT_TRUE(otherImpl.importTable(ZrbString(path))) << otherImpl.getErrorMessage().str();
  const std::string otherTable = otherImpl.dataAccess()->getTableName("FRQDST3", true).str();
  EXPECT_EQ(here_->rows("SELECT FR_VALUE, FR_COUNT FROM " + otherTable),
            std::vector<std::string>{"a|1"});
  otherImpl.dataAccess()->dropTable(
      ZrbString(otherImpl.dataAccess()->getTableName("FRQDST3", false)));
}

// Shapes a stored file may hold that the reader of whole documents took: fields and indexes in a
// default namespace, a table name between more blanks than a key is long. A prefixed element is
// still another element, and a long name still no key.
TEST_P(TableExportTest, StoredShapesOfTableFilesAreRead) {
  const std::string blanks = std::string(1500, ' ') + "\n\t" + std::string(1500, ' ');
  const std::string path = writeDocument(
      "shapes.xml",
      "<table_name>" + blanks + "FRQDST8" + blanks +
          "</table_name>"
          "<fields><field xmlns=\"urn:x\" name=\"FR_VALUE\" type=\"string\" len=\"20\"/>"
          "<field name=\"FR_COUNT\" type=\"integer\" len=\"0\"/></fields>"
          "<data><row><value>kept</value><value>8</value></row></data>"
          "<indexes><index xmlns=\"urn:x\" name=\"ANY\" field=\"FR_VALUE\"/></indexes>");
  ASSERT_TRUE(repository().importTable(ZrbString(path))) << error();
  EXPECT_EQ(here_->rows("SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST8")),
            std::vector<std::string>{"kept|8"});
  EXPECT_EQ(here_->indexes("FRQDST8"), std::vector<std::string>{ownIndex(8, "V")});

  struct Case {
    const char* name;
    std::string body;
  } refused[] = {
      {"a prefixed field",
       "<table_name>FRQDST8</table_name><fields><x:field xmlns:x=\"urn:x\" name=\"A\" "
       "type=\"integer\" len=\"0\"/></fields>"},
      {"a long name between blanks",
       "<table_name>" + blanks + "FRQDST8" + std::string(1100, '1') + blanks +
           "</table_name><fields><field name=\"A\" type=\"integer\" len=\"0\"/></fields>"},
      {"blanks inside the name", "<table_name>FRQDST" + blanks +
                                     "8</table_name><fields><field name=\"A\" "
                                     "type=\"integer\" len=\"0\"/></fields>"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(repository().importTable(ZrbString(writeDocument("refused.xml", c.body))));
    EXPECT_TRUE(error().starts_with("RL1396:")) << error();
    EXPECT_EQ(here_->rows("SELECT FR_VALUE, FR_COUNT FROM " + here_->qualified("FRQDST8")),
              std::vector<std::string>{"kept|8"});
  }
}

// A table file costs time linear in its size whatever its lists hold: ten times the fields, or
// ten times the index entries, take about ten times as long, where a cost of the square of the
// list takes a hundred. The fields are more than either engine lets a table have, so the engine
// refuses the table once the file is read; the index entries all name one column, one index.
TEST_P(TableExportTest, ATableFileIsReadInTimeLinearInItsLists) {
  const auto secondsFor = [&](const std::string& body, bool imported) {
    const std::string path = writeDocument("long.xml", body);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(repository().importTable(ZrbString(path)), imported) << error();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const auto fieldsFile = [](int count) {
    std::string body = "<table_name>FRQDST6</table_name><fields>";
    for (int i = 0; i < count; ++i) {
      body += "<field name=\"C" + std::to_string(i) + "\" type=\"integer\" len=\"0\"/>";
    }
    return body + "</fields>";
  };
  const auto indexesFile = [](int count) {
    std::string body =
        "<table_name>FRQDST6</table_name><fields><field name=\"FR_VALUE\" type=\"string\" "
        "len=\"9\"/></fields><indexes>";
    for (int i = 0; i < count; ++i) {
      body += "<index name=\"I" + std::to_string(i) + "\" field=\"fr_value\"/>";
    }
    return body + "</indexes>";
  };
  struct Case {
    const char* name;
    std::function<std::string(int)> body;
    bool imported;
  } cases[] = {{"fields", fieldsFile, false}, {"index entries", indexesFile, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string small = c.body(8'000);
    const std::string large = c.body(80'000);
    // The shorter of two runs of the small file, so that one slow moment does not count there.
    const double once = std::min(secondsFor(small, c.imported), secondsFor(small, c.imported));
    const double tenTimes = secondsFor(large, c.imported);
    EXPECT_LT(tenTimes / once, 30.0) << once << " s, then " << tenTimes << " s";
  }
  EXPECT_EQ(here_->indexes("FRQDST6"), std::vector<std::string>{ownIndex(6, "V")});
}

// An export that cannot write its whole file leaves the table, with its rows, and no file under
// the table's name (nor a temporary one): a full disk, a read-only file system, a folder that is
// a file, a pipe standing at the file's name.
TEST_P(TableExportTest, AFailedExportLeavesTheTableAndNoFile) {
  here_->createFrequencyTable(4, {});
  fillFrequencyTable(4, 20'000);
  const std::string count = "SELECT COUNT(*) FROM " + here_->qualified("FRQDST4");
  const std::vector<std::string> rows = here_->rows(count);
  ASSERT_EQ(rows, std::vector<std::string>{"20000"});
  const std::string name = file("FRQDST4");
  {
    SCOPED_TRACE("a full disk");
    SmallDisk disk(4 * 1024);
    if (!disk.available()) GTEST_SKIP() << disk.skipReason();
    ASSERT_TRUE(disk.leaveFree(256));
    const std::vector<std::string> before = disk.names();
    EXPECT_FALSE(repository().exportFrequencyTables(4, 5, ZrbString(disk.file("")), true));
    EXPECT_NE(error().find("no space"), std::string::npos) << error();
    EXPECT_EQ(disk.names(), before);
    EXPECT_EQ(here_->rows(count), rows);

    SCOPED_TRACE("a read-only file system");
    ASSERT_TRUE(disk.leaveFree(3 * 1024));
    ASSERT_EQ(0, ::mount(nullptr, disk.file("").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr))
        << strerror(errno);
    EXPECT_FALSE(repository().exportFrequencyTables(4, 5, ZrbString(disk.file("")), true));
    EXPECT_EQ(disk.names(), before);
    EXPECT_EQ(here_->rows(count), rows);
    ASSERT_EQ(0, ::mount(nullptr, disk.file("").c_str(), nullptr, MS_REMOUNT, nullptr));
  }
  const std::string notAFolder = folder_.write("plain", "text");
  EXPECT_FALSE(repository().exportFrequencyTables(4, 5, ZrbString(notAFolder), true));
  EXPECT_EQ(here_->rows(count), rows);
  const std::string pipe = folder_.file(name);
  ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
  EXPECT_FALSE(repository().exportFrequencyTables(4, 5, ZrbString(folder_.path().string()), true));
  EXPECT_EQ(here_->rows(count), rows);
  EXPECT_EQ(filesIn(folder_.path()), (std::set<std::string>{"plain", name}));
}

// A failed import gives the reason of the step that failed: on a full disk the old table cannot
// be dropped, and the import says so, not that the table it would make is there already. The
// table keeps its rows. (A file: a server's disk is not the test's to fill.)
TEST_P(TableExportTest, AFailedImportGivesTheReasonOfTheStepThatFailed) {
  if (here_->isDatabase()) GTEST_SKIP() << "the server's disk is not the test's to fill";
  here_->createFrequencyTable(4, {});
  fillFrequencyTable(4, 20'009);
  ASSERT_TRUE(repository().exportFrequencyTables(4, 5, ZrbString(folder_.path().string()), false))
      << error();
  SmallDisk disk(8 * 1024);
  if (!disk.available()) GTEST_SKIP() << disk.skipReason();
  const std::string copy = disk.file("full.db");
  std::filesystem::copy_file(here_->place().file(), copy);
  RepositoryPtr full(here_->admin().openFileRepository(ZrbString(copy), false));
  ASSERT_NE(full, nullptr) << here_->admin().getErrorMessage().str();
  auto& fullImpl = *static_cast<RepositoryImpl*>(full.get());
  ASSERT_TRUE(disk.leaveFree(0));
  EXPECT_FALSE(fullImpl.importTable(ZrbString(folder_.file(file("FRQDST4")))));
  const std::string reason = fullImpl.getErrorMessage().str();
  EXPECT_NE(reason.find("disk is full"), std::string::npos) << reason;
  int count = 0;
  ASSERT_TRUE(
      fullImpl.dataAccess()->paramSingleton(ZrbString("SELECT COUNT(*) FROM FRQDST4"), &count));
  EXPECT_EQ(count, 20'009);
}

// Writing and reading a table file takes the same memory at ten times the rows: the file is
// written as the rows are read and read as they are written. Each runs in a host process of its
// own (with a small sanitizer quarantine), whose peak is its own.
TEST_P(TableExportTest, ATableFileTakesTheSameMemoryAtTenTimesTheRows) {
  const std::string repositoryText =
      here_->isDatabase() ? here_->place().connectionText() : here_->place().file();
  const std::string owner = here_->isDatabase() ? here_->place().prefix("PX") : "-";
  const auto runHelper = [&](const std::vector<std::string>& arguments, long* peak) {
    std::string command = "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=1 " ZR_TABLE_FILE_HELPER;
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    std::FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return false;
    char line[256] = {};
    *peak = -1;
    while (std::fgets(line, sizeof line, out) != nullptr) {
      if (std::string_view(line).starts_with("peak ")) *peak = std::atol(line + 5);
    }
    return ::pclose(out) == 0;
  };
  std::vector<long> exportPeaks, importPeaks;
  for (int64_t rows : {16'000, 160'000}) {
    SCOPED_TRACE(rows);
    here_->createFrequencyTable(4, {});
    fillFrequencyTable(4, rows);
    TempDir out;
    long peak = 0;
    ASSERT_TRUE(runHelper({"export", repositoryText, owner, "4", out.path().string()}, &peak));
    exportPeaks.push_back(peak);
    EXPECT_FALSE(here_->tableExists("FRQDST4"));
    ASSERT_TRUE(runHelper({"import", repositoryText, owner, out.file(file("FRQDST4"))}, &peak));
    importPeaks.push_back(peak);
    EXPECT_EQ(here_->rows("SELECT COUNT(*), SUM(FR_COUNT) FROM " + here_->qualified("FRQDST4")),
              std::vector<std::string>{std::to_string(rows) + "|" +
                                       std::to_string(rows * (rows + 1) / 2)});
    ASSERT_TRUE(here_->data().dropIndexes(ZrbString(here_->bare("FRQDST4"))));
    ASSERT_TRUE(here_->data().dropTable(ZrbString(here_->bare("FRQDST4"))));
  }
  ASSERT_GT(exportPeaks[0], 0);
  ASSERT_GT(importPeaks[0], 0);
  EXPECT_LT(exportPeaks[1] - exportPeaks[0], 24 * 1024) << "kB more at ten times the rows";
  EXPECT_LT(importPeaks[1] - importPeaks[0], 24 * 1024) << "kB more at ten times the rows";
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
