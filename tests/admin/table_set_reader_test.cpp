/*
 * Checks how a folder of XML files becomes table sets, and how macro references inside texts are
 * expanded. The fixture writes files into a temporary folder, opens a reader over it and copies
 * the loaded sets into sets_, which the tests then compare. Files have to be in the folder before
 * openAndLoad, because a reader that has loaded once does not pick up later ones. The refusal
 * tests take the same path with one bad file at a time and expect an error, no sets and a failure
 * that lasts. The last two tests call expandMacros directly on maps built in place, without folder
 * or reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "admin/repos_table_set_reader.h"
#include "tests/support/temp_dir.h"
#include "zorvanex/zrb_date.h"

namespace {

// The name is relative to the fixture root and may hold a subfolder, as in "merge/10_core.xml".
// ZR_TABLESET_FIXTURES has to be defined for the build as a text std::string can take.
std::string fixture(const std::string& name) {
  return TempDir::read(std::string(ZR_TABLESET_FIXTURES) + "/" + name);
}

// Keeps list order, so one comparison checks number, content and order of statements together.
// Parameters are left out and need checks of their own.
std::vector<std::string> sqlOf(const std::vector<ReposXmlStatement>& statements) {
  std::vector<std::string> all;
  for (const ReposXmlStatement& statement : statements) all.push_back(statement.sql.str());
  return all;
}

// Keeps the reader's column order, so a comparison also settles where a column lands after a
// merge.
std::vector<std::string> columnNames(const ReposXmlTableDef& table) {
  std::vector<std::string> names;
  for (const ReposXmlColumnDef& column : table.columns) names.push_back(column.name.str());
  return names;
}

// A folder of table-set files and a reader opened over it.
class TableSetReaderTest : public ::testing::Test {
 protected:
  // Copies a fixture into the folder under a name of its own.
  void copy(const std::string& fixtureName, const std::string& asName) {
    // The reader goes by the target name, both for its reading order and for the .xml ending, so a
    // test can choose asName freely whatever the fixture is called.
    dir_.write(asName, fixture(fixtureName));
  }

  // Opens and loads the folder; the sets end up in sets_.
  bool openAndLoad() {
    // Makes a new reader each time, because a reader reads its files once and a failed load sticks
    // to it. A test that changes the folder and wants to see the change has to come through here
    // again.
    reader_ = std::make_unique<ReposTableSetReader>();
    EXPECT_TRUE(reader_->open(dir_.path().string())) << reader_->getErrorMessage().str();
    // With -1 the copy loop runs zero times should load return without setting count.
    int count = -1;
    // The result is handed back instead of asserted, since refusal tests expect false. The copy
    // loop runs either way; a failed load is expected to report no sets, which leaves sets_ empty.
    const bool loaded = reader_->load(&count);
    // Sets from an earlier call in the same test would otherwise stay in front of the new ones.
    sets_.clear();
    for (int i = 0; i < count; ++i) {
      ReposTableSet set;
      EXPECT_TRUE(reader_->getTableSet(i, &set));
      sets_.push_back(set);
    }
    return loaded;
  }

  // Loads one fixture alone and gives its only set.
  ReposTableSet loadOne(const std::string& fixtureName) {
    copy(fixtureName, "set.xml");
    EXPECT_TRUE(openAndLoad()) << reader_->getErrorMessage().str();
    EXPECT_EQ(sets_.size(), 1u);
    // GoogleTest's fatal ASSERT macros need a function returning void, so the checks above are
    // EXPECTs that let execution go on. The default set keeps sets_[0] from being read when
    // loading gave nothing.
    return sets_.empty() ? ReposTableSet() : sets_[0];
  }

  // Declared before reader_ and so destroyed after it: the folder object outlives the reader
  // opened over it.
  TempDir dir_;
  std::unique_ptr<ReposTableSetReader> reader_;
  // Copies taken by the latest openAndLoad; changing them does not reach the reader's own sets.
  std::vector<ReposTableSet> sets_;
};

// Three ways of having nothing to read: no open at all, a folder that does not exist, and a folder
// without .xml files. Loading succeeds with zero sets in all three; for the missing folder it is
// open that reports the failure.
TEST_F(TableSetReaderTest, ReaderWithoutFilesHoldsNoSets) {
  ReposTableSetReader neverOpened;
  int count = -1;
  EXPECT_TRUE(neverOpened.load(&count));
  EXPECT_EQ(count, 0);
  // Index 0 is already out of range while no sets are held, so the answer is false even with a
  // null target.
  EXPECT_FALSE(neverOpened.getTableSet(0, nullptr));

  ReposTableSetReader missing;
  EXPECT_FALSE(missing.open(dir_.file("no-such-folder")));
  EXPECT_FALSE(missing.getErrorMessage().isEmpty());
  EXPECT_TRUE(missing.load(&count));
  EXPECT_EQ(count, 0);

  dir_.write("readme.txt", "no table sets here");
  // The same content loads as a table set elsewhere in these tests, so it is the .bak ending that
  // must keep it out.
  dir_.write("set.xml.bak", fixture("merge/10_core.xml"));
  EXPECT_TRUE(openAndLoad());
  EXPECT_TRUE(sets_.empty());
  // The count is optional, and this is a second load on a reader that has already loaded.
  EXPECT_TRUE(reader_->load(nullptr));
}

// Merging goes by set name, then table, then row position. Scalars and rows that come again are
// overwritten, statements are appended, and new columns and tables are added behind those already
// there.
TEST_F(TableSetReaderTest, SameSetInTwoFilesMergesInFileOrder) {
  // Written in reverse: the files are read in name order whatever the folder's order.
  copy("merge/20_more.xml", "20_more.xml");
  copy("merge/10_core.xml", "10_core.xml");
  copy("merge/notes.txt", "notes.txt");
  ASSERT_TRUE(openAndLoad()) << reader_->getErrorMessage().str();
  ASSERT_EQ(sets_.size(), 2u);
  // Two sets make 0 and 1 the valid indexes; the neighbours on both sides are refused.
  EXPECT_FALSE(reader_->getTableSet(2, nullptr));
  EXPECT_FALSE(reader_->getTableSet(-1, nullptr));

  // "Core" and "CORE" are one set, kept where it was first read; the scalars are the last file's.
  const ReposTableSet& core = sets_[0];
  EXPECT_EQ(core.name.str(), "CORE");
  // The first file alone gives version 3, as the read-once test below shows, so 4 has to come from
  // the second file.
  EXPECT_EQ(core.version, 4);
  EXPECT_FALSE(core.ignoreCustomErrors);
  EXPECT_TRUE(core.insertDataFirst);
  EXPECT_EQ(core.description.str(), "");
  EXPECT_EQ(core.indexPrefix.str(), "");
  EXPECT_EQ(sqlOf(core.preCreate), (std::vector<std::string>{"PRE CREATE 1", "PRE CREATE 2"}));
  EXPECT_EQ(sqlOf(core.postUpdate), (std::vector<std::string>{"POST UPDATE 1"}));
  EXPECT_EQ(sets_[1].name.str(), "FIRST");

  // The first file alone gives this set one table, so OTHER was added by the second file, behind
  // the table that was merged in place.
  ASSERT_EQ(core.tables.size(), 2u);
  const ReposXmlTableDef& job = core.tables[0];
  EXPECT_EQ(job.name.str(), "JOBX");
  EXPECT_EQ(columnNames(job), (std::vector<std::string>{"ID", "NAME", "NOTE"}));
  EXPECT_TRUE(job.deleteExisting);
  // Rows 0-2 come from the second file's three rows, rows 3-4 stay from the first file's five.
  ASSERT_EQ(job.rows.size(), 5u);
  // The second file's rows 0 to 2 bring ids 10, 20 and 30. It has no rows 3 and 4, so ids 4 and 5
  // of the first file remain.
  const char* const ids[] = {"10", "20", "30", "4", "5"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(job.rows.at(i).values.at("ID").value.asString().str(), ids[i]) << "row " << i;
  }
  // A replacing row stands alone: no NAME may be carried into it from the first file's row at that
  // position. Row 4, which the second file does not reach, still has its NAME.
  EXPECT_EQ(job.rows.at(0).values.count("NAME"), 0u);
  EXPECT_EQ(job.rows.at(2).values.at("NOTE").value.asString().str(), "thirty");
  EXPECT_EQ(job.rows.at(4).values.at("NAME").value.asString().str(), "five");
  EXPECT_EQ(core.tables[1].name.str(), "OTHER");
}

// Each file adds one statement to the same set, and the SQL is the file's base name, so the merged
// list spells out the reading order. Files written as e, b, d, a, c have to come out as a to e.
TEST_F(TableSetReaderTest, FilesAreReadInNameOrder) {
  const char* const names[] = {"e", "b", "d", "a", "c"};
  for (const char* name : names) {
    dir_.write(std::string(name) + ".xml",
               std::string("<zorvanexdocument class=\"ReposTableCreateSpec\" version=\"1.0\">"
                           "<tableset name=\"order\" version=\"1\"><pre><createrepos><stmt><sql>") +
                   name + "</sql></stmt></createrepos></pre></tableset></zorvanexdocument>");
  }
  ASSERT_TRUE(openAndLoad()) << reader_->getErrorMessage().str();
  ASSERT_EQ(sets_.size(), 1u);
  EXPECT_EQ(sqlOf(sets_[0].preCreate), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// Separates two promises: a loaded reader does not look at the folder again, and getTableSet hands
// out a set the caller may change without touching the reader's.
TEST_F(TableSetReaderTest, FilesAreReadOnceAndCopiesAreIndependent) {
  copy("merge/10_core.xml", "10_core.xml");
  ASSERT_TRUE(openAndLoad());
  // Written after the first load, so the reader must not take it in.
  copy("merge/20_more.xml", "20_more.xml");
  int count = -1;
  ASSERT_TRUE(reader_->load(&count));
  EXPECT_EQ(count, 2);
  ReposTableSet set;
  ASSERT_TRUE(reader_->getTableSet(0, &set));
  // The count is 2 with or without the second file, so the version is the telling check: 3 from
  // the first file alone, 4 once both are merged.
  EXPECT_EQ(set.version, 3);
  // Empties the caller's copy. Fetching the set again must bring the table back, which fails if
  // the tables were shared with the reader.
  set.tables.clear();
  ASSERT_TRUE(reader_->getTableSet(0, &set));
  EXPECT_EQ(set.tables.size(), 1u);
}

// Column names, descriptions and statement SQL are compared after expansion. Statement parameters
// are not among the expanded texts: StatementsGoToTheirLists expects a reference in one to
// survive.
TEST_F(TableSetReaderTest, MacrosExpandInTheMarkedTexts) {
  const ReposTableSet set = loadOne("features/macros.xml");
  EXPECT_EQ(set.name.str(), "M");
  EXPECT_EQ(set.version, 0) << "a version that is not a number";
  EXPECT_EQ(set.macros.size(), 6u) << "keyless macros are ignored";
  EXPECT_EQ(set.macros.at("A").str(), "alpha") << "a later macro replaces an earlier one";
  ASSERT_EQ(set.tables.size(), 1u);
  const ReposXmlTableDef& table = set.tables[0];
  ASSERT_EQ(table.columns.size(), 2u);
  EXPECT_EQ(table.columns[0].name.str(), "PRE_ABC");
  EXPECT_EQ(table.columns[0].type, ZRB_TYPE_STRING);
  EXPECT_EQ(table.columns[0].length, 12);
  // Known reference, a letter, then an unknown reference left as written.
  EXPECT_EQ(table.columns[0].description.str(), "alphax%%NOPE%%");
  // An unclosed marker keeps the text exactly as written.
  EXPECT_EQ(table.columns[1].description.str(), "%%A%% then %%B");
  EXPECT_EQ(sqlOf(set.postCreate), (std::vector<std::string>{"SELECT alpha_beta FROM alpha"}));
}

// One file of the table set HOSTILE: the first one defines macro M, `references` references to R
// whose value is `each` letters 'r', and column V of table T; each file gives T `uses` rows
// whose value V is %%M%%.
std::string longMacroFile(bool withMacros, int references, size_t each, int uses) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<zorvanexdocument class=\"ReposTableCreateSpec\" version=\"1.0\">\n"
      "<tableset name=\"hostile\" version=\"1\">\n";
  // Later files of the set leave the macros out and still use %%M%%, so they depend on the
  // definitions the first file gave to the same set.
  if (withMacros) {
    text += "<macros><macro key=\"R\" value=\"" + std::string(each, 'r') +
            "\"/><macro key=\"M\" value=\"";
    // M is made of references, so it grows when expanded: 1,000 times the 5 characters of %%R%% is
    // 5,000 characters in the file, and 1,000,000 once R stands for 1,000 letters.
    for (int i = 0; i < references; ++i) text += "%%R%%";
    text += "\"/></macros>\n";
  }
  text += "<tabledef name=\"T\">";
  // A later file adds rows to T and refers to column V without declaring it again.
  if (withMacros) text += "<column name=\"V\" type=\"string\"/>";
  text += "<tablerows>\n";
  for (int i = 0; i < uses; ++i) text += "<row><value column=\"V\">%%M%%</value></row>\n";
  return text + "</tablerows></tabledef></tableset></zorvanexdocument>\n";
}

// Short references to a long macro, used many times: every value expands in full while the set's
// expanded texts stay within their bound together, in all the set's files; past it the set is
// refused.
TEST_F(TableSetReaderTest, LongMacroUsesExpandUpToTheSetBound) {
  struct Case {
    const char* label;
    int references;         // references to R in M
    size_t each;            // bytes of R's value
    std::vector<int> uses;  // rows that use M, per file of the set
    bool refused;
  };
  // One value is references times each bytes, and both 200,000 x 5 and 1,000 x 1,000 give
  // 1,000,000. So the totals are 2, 60, 70 and 70 million. In the last case the second file's 35
  // rows fall on the positions of the first file's 35, which would leave 35 rows after merging,
  // yet the set is refused: the bound counts text as it is expanded, not what is kept.
  const Case cases[] = {
      {"200,000 references in two values", 200000, 5, {2}, false},
      {"60 values of a megabyte", 1000, 1000, {60}, false},
      {"70 values of a megabyte", 1000, 1000, {70}, true},
      {"70 values of a megabyte in two files", 1000, 1000, {35, 35}, true},
  };
  // The cases have to lie on both sides of the bound, at 60 and 70 million bytes. Moving the
  // constant out of that range stops the build here instead of leaving cases that test the wrong
  // side.
  static_assert(60'000'000 < kMaxTableSetExpansionBytes && kMaxTableSetExpansionBytes < 70'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases use the same set name, so a file left over from the previous case would be merged
    // into this one. The folder itself is made again because dir_ keeps pointing at its path.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    // set0.xml is read before set1.xml, which puts the file defining the macros first.
    for (size_t file = 0; file < c.uses.size(); ++file)
      dir_.write("set" + std::to_string(file) + ".xml",
                 longMacroFile(file == 0, c.references, c.each, c.uses[file]));
    const size_t expandedBytes = static_cast<size_t>(c.references) * c.each;
    // A value over its own limit would fail the load for that reason, and a refused case would
    // then say nothing about the total for the set.
    ASSERT_LE(expandedBytes, kMaxExpandedMacroBytes) << "each value stays within its own bound";

    if (c.refused) {
      EXPECT_FALSE(openAndLoad());
      EXPECT_TRUE(sets_.empty());
      const std::string error = reader_->getErrorMessage().str();
      EXPECT_TRUE(error.starts_with("RL1690:")) << error;
      // The file says "hostile"; the error gives the set's name in upper case, as the reader keeps
      // it.
      EXPECT_NE(error.find("HOSTILE"), std::string::npos) << error;
      EXPECT_NE(error.find(std::to_string(kMaxTableSetExpansionBytes)), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(openAndLoad()) << reader_->getErrorMessage().str();
    ASSERT_EQ(sets_.size(), 1u);
    ASSERT_EQ(sets_[0].tables.size(), 1u);
    const std::map<int, ReposXmlRow>& rows = sets_[0].tables[0].rows;
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.uses[0]));
    const std::string expected(expandedBytes, 'r');
    // Comparing inside EXPECT_TRUE makes a mismatch print the row number instead of two texts of a
    // million characters.
    for (const auto& [number, row] : rows)
      EXPECT_TRUE(row.values.at("V").value.asString().str() == expected) << "row " << number;
  }
}

TEST_F(TableSetReaderTest, ColumnAttributesTakeTheirDefaults) {
  const ReposTableSet set = loadOne("features/columns.xml");
  EXPECT_EQ(set.description.str(), "column defaults");
  EXPECT_EQ(set.indexPrefix.str(), "IXC");
  EXPECT_FALSE(set.ignoreCustomErrors);
  EXPECT_FALSE(set.insertDataFirst);
  ASSERT_EQ(set.tables.size(), 1u);
  EXPECT_EQ(set.tables[0].description.str(), "six characters");

  struct Expected {
    const char* name;
    int type;
    int length;
    bool useMaxLength;
    bool primaryKey;
    int indexNum;
    bool isNullable;
    const char* description;
  };
  // The length falls back by type: 255 for strings, 0 for integer, date, real and boolean. S2
  // keeps 255 beside its useMaxLength flag. S3 is the row that departs from the other defaults,
  // which are no key, index 0, nullable and no description. The eight letters of ABCDEFGH are
  // accepted, while the nine of NINECHARS are refused further down.
  const Expected expected[] = {
      {"S1", ZRB_TYPE_STRING, 255, false, false, 0, true, ""},
      {"S2", ZRB_TYPE_STRING, 255, true, false, 0, true, ""},
      {"S3", ZRB_TYPE_STRING, 30, false, true, 7, false, "third"},
      {"I1", ZRB_TYPE_INTEGER, 0, false, false, 0, true, ""},
      {"D1", ZRB_TYPE_DATE, 0, false, false, 0, true, ""},
      {"R1", ZRB_TYPE_REAL, 0, false, false, 0, true, ""},
      {"ABCDEFGH", ZRB_TYPE_BOOLEAN, 0, false, false, 0, true, ""},
  };
  const std::vector<ReposXmlColumnDef>& columns = set.tables[0].columns;
  // Fatal on purpose: the loop uses the column's position as an index into expected, so the sizes
  // have to agree first.
  ASSERT_EQ(columns.size(), std::size(expected));
  for (size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(columns[i].name.str(), expected[i].name);
    EXPECT_EQ(columns[i].type, expected[i].type);
    EXPECT_EQ(columns[i].length, expected[i].length);
    EXPECT_EQ(columns[i].useMaxLength, expected[i].useMaxLength);
    EXPECT_EQ(columns[i].primaryKey, expected[i].primaryKey);
    EXPECT_EQ(columns[i].indexNum, expected[i].indexNum);
    EXPECT_EQ(columns[i].isNullable, expected[i].isNullable);
    EXPECT_EQ(columns[i].description.str(), expected[i].description);
  }
}

TEST_F(TableSetReaderTest, RowValuesFollowTheirColumns) {
  // The fraction would be lost if the value passed through an integer on its way into the row.
  constexpr double kNow = 46000.5;
  // The clock is fixed while the file is loaded, so the date put into the row can be compared
  // exactly.
  ZrbDate::setClockForTesting([] { return kNow; });
  const ReposTableSet set = loadOne("features/rows.xml");
  // The setting is static and would reach other tests. It is undone before the first ASSERT, which
  // could return early and leave the clock fixed.
  ZrbDate::setClockForTesting({});
  ASSERT_EQ(set.tables.size(), 3u);

  const ReposXmlTableDef& gen = set.tables[0];
  ASSERT_EQ(gen.rows.size(), 4u);
  const ReposXmlRow& first = gen.rows.at(0);
  EXPECT_FALSE(first.generateId);
  // A date column takes the current date as a real; a string column keeps its text.
  EXPECT_EQ(first.values.at("WHEN").value.getType(), ZRB_TYPE_REAL);
  EXPECT_DOUBLE_EQ(first.values.at("WHEN").value.asDouble(), kNow);
  // The map key is upper case, while the value itself keeps the name as the file spells it.
  EXPECT_EQ(first.values.at("WHEN").name.str(), "when");
  EXPECT_EQ(first.values.at("LABEL").value.asString().str(), "kept");

  // Loading only marks the row and its key column and leaves the value null; the number is drawn
  // from the table's counter when the set is applied.
  const ReposXmlRow& generated = gen.rows.at(1);
  EXPECT_TRUE(generated.generateId);
  EXPECT_EQ(generated.idColumn.str(), "ID");
  EXPECT_TRUE(generated.values.at("ID").value.isNull());
  EXPECT_EQ(generated.values.at("EXTRA").value.asString().str(), "stays");

  // No entry at all differs from an entry holding null, as ID has in row 1 and LABEL in row 3.
  EXPECT_EQ(gen.rows.at(2).values.count("ID"), 0u);
  const ReposXmlRow& last = gen.rows.at(3);
  EXPECT_TRUE(last.values.at("LABEL").value.isNull());
  // The same date column keeps a text here, so the current date is not put in whatever the file
  // says.
  EXPECT_EQ(last.values.at("WHEN").value.asString().str(), "text");

  // With two key columns, or a string key, generateid changes nothing.
  for (const ReposXmlTableDef* table : {&set.tables[1], &set.tables[2]}) {
    SCOPED_TRACE(table->name.str());
    const ReposXmlRow& row = table->rows.at(0);
    EXPECT_FALSE(row.generateId);
    EXPECT_TRUE(row.idColumn.isEmpty());
    // A generated id would be null at this point, as in row 1 of the first table, so a value that
    // is still there shows the attribute had no effect.
    EXPECT_FALSE(row.values.begin()->second.value.isNull());
  }
  EXPECT_EQ(set.tables[1].rows.at(0).values.at("A").value.asString().str(), "1");
}

// Statements are sorted by pre or post and by create, update or delete, giving six lists that are
// checked one by one.
TEST_F(TableSetReaderTest, StatementsGoToTheirLists) {
  const ReposTableSet set = loadOne("features/statements.xml");
  ASSERT_EQ(set.preCreate.size(), 1u) << "statements without SQL are dropped";
  const ReposXmlStatement& statement = set.preCreate[0];
  // The table marker survives loading. It is replaced when the statement is applied, where the
  // repository's table names are known.
  EXPECT_EQ(statement.sql.str(), "DELETE FROM $$JOB$$ WHERE X=? AND Y=?");
  ASSERT_EQ(statement.params.size(), 2u);
  // Parameter names keep their case, as "pJOB" and "n" show, whereas set names are turned to upper
  // case. Lengths follow the columns' rule: 255 for a string, 0 for an integer.
  EXPECT_EQ(statement.params[0].name.str(), "pJOB");
  EXPECT_EQ(statement.params[0].type, ZRB_TYPE_STRING);
  EXPECT_EQ(statement.params[0].length, 255);
  EXPECT_EQ(statement.params[0].value.asString().str(), "%%T%%") << "parameter values stay raw";
  EXPECT_EQ(statement.params[1].name.str(), "n");
  EXPECT_EQ(statement.params[1].type, ZRB_TYPE_INTEGER);
  EXPECT_EQ(statement.params[1].length, 0);
  EXPECT_EQ(statement.params[1].value.asString().str(), "5");

  EXPECT_EQ(sqlOf(set.preUpdate), (std::vector<std::string>{"PU"}));
  EXPECT_EQ(sqlOf(set.preDelete), (std::vector<std::string>{"PD"}));
  EXPECT_EQ(sqlOf(set.postCreate), (std::vector<std::string>{"QC"}));
  EXPECT_EQ(sqlOf(set.postUpdate), (std::vector<std::string>{"QU"}));
  EXPECT_EQ(set.postUpdate[0].params.at(0).length, 255);
  EXPECT_EQ(sqlOf(set.postDelete), (std::vector<std::string>{"QD"}));
}

struct RefusalCase {
  const char* file;
  const char* prefix;  // message id, or "" for the XML library's own text
  const char* named;   // a text the error must also contain
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.file; }

// A new case needs a file under refused/ and a row here.
const RefusalCase kRefusals[] = {
    {"not_xml.xml", "", ""},
    {"root_wrong.xml", "RL288:", ""},
    {"class_wrong.xml", "RL1684:", ""},
    {"version_100.xml", "RL290:", ""},
    {"root_stray.xml", "RL1396:", "tabledef"},
    {"set_no_name.xml", "RL1415:", "name"},
    {"set_no_version.xml", "RL1415:", "version"},
    {"set_stray.xml", "RL1396:", "column"},
    {"macros_stray.xml", "RL1396:", "define"},
    {"tabledef_no_name.xml", "RL1415:", "name"},
    {"tabledef_long_name.xml", "RL1396:", "SEVENCH"},
    {"tabledef_stray.xml", "RL1396:", "row"},
    {"column_no_name.xml", "RL1415:", "name"},
    {"column_long_name.xml", "RL1396:", "NINECHARS"},
    {"column_macro_long_name.xml", "RL1396:", "%%P%%ABCD"},
    {"column_no_type.xml", "RL1415:", "type"},
    {"column_bad_type.xml", "RL1415:", "type"},
    {"column_bad_pk.xml", "RL1415:", "primarykey"},
    {"column_duplicate.xml", "RL1509:", ""},
    {"column_duplicate_across.xml", "RL1509:", ""},
    {"tablerows_stray.xml", "RL1396:", "value"},
    {"row_stray.xml", "RL1396:", "col"},
    {"value_duplicate.xml", "RL1509:", ""},
    {"value_bad_isnull.xml", "RL1396:", "perhaps"},
    {"value_no_column.xml", "RL1415:", "column"},
    {"pre_stray.xml", "RL1396:", "dropindex"},
    {"stmt_upper.xml", "RL1396:", "createrepos"},
    {"stmt_stray.xml", "RL1396:", "comment"},
    {"param_no_name.xml", "RL1415:", "name"},
    {"param_no_type.xml", "RL1415:", "type"},
    {"pk_missing.xml", "RL696:", ""},
    {"pk_null.xml", "RL696:", ""},
    {"macro_self.xml", "RL1687:", "A"},
    {"macro_mutual.xml", "RL1687:", ""},
    {"macro_blowup.xml", "RL1688:", ""},
};

// Adds GetParam to the folder fixture, so that the TEST_F tests above can go on using the fixture
// without a parameter.
class TableSetRefusalTest : public TableSetReaderTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TableSetRefusalTest, BadFileFailsTheWholeLoadForGood) {
  const RefusalCase& c = GetParam();
  // A sound file before the bad one: nothing of it may be handed out either.
  copy("merge/10_core.xml", "10_core.xml");
  // "50_" sorts after "10_", so the reader has already taken in two sets when it meets the bad
  // file. That makes the missing sets below a result of the failure and not of the reading order.
  copy(std::string("refused/") + c.file, "50_bad.xml");
  EXPECT_FALSE(openAndLoad());
  EXPECT_TRUE(sets_.empty());
  EXPECT_FALSE(reader_->getTableSet(0, nullptr));
  const std::string error = reader_->getErrorMessage().str();
  EXPECT_TRUE(error.starts_with(c.prefix)) << error;
  if (*c.prefix == '\0') {
    EXPECT_FALSE(error.starts_with("RL")) << error;
  }
  EXPECT_NE(error.find(c.named), std::string::npos) << error;
  // The folder holds more than one file, so the message has to say which one was refused.
  EXPECT_NE(error.find("50_bad.xml"), std::string::npos) << error;

  // A failed load stays failed: it is neither retried nor turned into a partial success.
  int count = -1;
  EXPECT_FALSE(reader_->load(&count));
  // count was -1 before the call, so a failed load sets it to 0 and does not leave it alone.
  EXPECT_EQ(count, 0);
  // The text has to be the same as before, so the first cause is not lost to a second call.
  EXPECT_EQ(reader_->getErrorMessage().str(), error);
}

INSTANTIATE_TEST_SUITE_P(Files, TableSetRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           // GoogleTest allows letters, digits and underscores in these names and
                           // wants them unique, so the ending is cut off: "root_wrong.xml" becomes
                           // "root_wrong". File names in the table have to fit that rule.
                           const std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

struct ExpansionCase {
  const char* text;
  const char* expected;
};

// Inserted values are read again together with the text after them. %%DEEP%%! turns into
// %%NEST%%%%B%%!, then <%%A%%>%%B%%!, and ends as <alpha>beta!.
TEST(TableSetMacroTest, ExpandsReferencesLeavesTheRest) {
  // "A" and "a" are separate macros here: the lookup heeds case, unlike expandMarkers of the
  // repository.
  const ReposMacroMap macros = {
      {"A", "alpha"},
      {"B", "beta"},
      {"EMPTY", ""},
      {"NEST", "<%%A%%>"},
      {"DEEP", "%%NEST%%%%B%%"},
      {"OPEN", "%%A"},
      {"REOPEN", "%%REOPEN"},
      {"a", "lower"},
      {"PCT", "%"},
      {"PRE", "%%NE"},
      {"UNKNOWN", "%%NO"},
      {"TWICE", "%%A%%%%A%%"},
      {"AROUND", "(%%TWICE%%)"},
  };
  // %%OPEN%%%% becomes %%A plus %%, a whole reference, and so alpha. %%PCT%%%A%% becomes % plus
  // %A%%, again %%A%%. %%PRE%%ST%%! joins %%NE and ST%%! to %%NEST%%!. %%REOPEN%%%% forms the
  // reference %%REOPEN%% once more, whose value then stays unclosed, so the text given comes back
  // untouched and the call still succeeds.
  const ExpansionCase cases[] = {
      {"no references", "no references"},
      {"", ""},
      {"%%A%%", "alpha"},
      {"%%A%%x%%NOPE%%", "alphax%%NOPE%%"},
      {"%%NOPE%%%%A%%", "%%NOPE%%alpha"},
      {"%%a%% %%A%%", "lower alpha"},
      {"[%%EMPTY%%]", "[]"},
      {"%%DEEP%%!", "<alpha>beta!"},
      {"%%NEST%%%%NEST%%", "<alpha><alpha>"},
      {"50%", "50%"},
      // An opening marker without a closing one: the text stays exactly as given.
      {"%%A%% and %%B", "%%A%% and %%B"},
      {"%%%%", "%%%%"},
      // A reference that reaches out of an inserted value is not a repetition of it.
      {"%%OPEN%%%%", "alpha"},
      {"%%REOPEN%%%%", "%%REOPEN%%%%"},
      // Markers and names read on from an inserted value into the text after it.
      {"%%PCT%%%A%%", "alpha"},
      {"%%PRE%%ST%%!", "<alpha>!"},
      {"%%UNKNOWN%%PE%%%%B%%", "%%NOPE%%beta"},
      // A macro met again after its value has been read is no repetition of it.
      {"%%TWICE%%", "alphaalpha"},
      {"%%AROUND%%%%AROUND%%", "(alphaalpha)(alphaalpha)"},
      // An unclosed marker inside an inserted value keeps the whole text as given.
      {"x %%OPEN%% y", "x %%OPEN%% y"},
  };
  for (const ExpansionCase& c : cases) {
    ZrbString result;
    ZrbString error;
    EXPECT_TRUE(expandMacros(c.text, "%%", &macros, result, error))
        << c.text << ": " << error.str();
    EXPECT_EQ(result.str(), c.expected) << c.text;
  }
  ZrbString result;
  ZrbString error;
  // Without a map the reference is simply unknown: the text comes back unchanged and the call
  // succeeds.
  EXPECT_TRUE(expandMacros("%%A%%", "%%", nullptr, result, error));
  EXPECT_EQ(result.str(), "%%A%%");
}

TEST(TableSetMacroTest, RecursiveMacrosFailInsteadOfHanging) {
  // SELF, and R with S, never get longer as they turn, so a limit on length alone would not stop
  // them. The repetition itself has to be noticed.
  const ReposMacroMap macros = {
      {"SELF", "%%SELF%%"}, {"GROW", "x%%GROW%%"}, {"P", "(%%Q%%)"},
      {"Q", "[%%P%%]"},     {"R", "%%S%%"},        {"S", "%%R%%"},
  };
  for (const char* text : {"%%SELF%%", "a %%GROW%% b", "%%P%%", "%%Q%%", "%%R%%"}) {
    ZrbString result;
    ZrbString error;
    EXPECT_FALSE(expandMacros(text, "%%", &macros, result, error)) << text;
    EXPECT_TRUE(error.str().starts_with("RL1687:")) << error.str();
  }

  // M0 has 1,024 letters and each further macro doubles the one before without referring back to
  // itself. M10 gives 1,024 x 1,024 = 1,048,576 bytes and is accepted; M11 gives 2,097,152 and is
  // refused for its size, with a different message id than a repetition.
  ReposMacroMap doubling = {{"M0", std::string(1024, 'x')}};
  for (int i = 1; i <= 11; ++i) {
    const std::string previous = "%%M" + std::to_string(i - 1) + "%%";
    doubling["M" + std::to_string(i)] = previous + previous;
  }
  ZrbString result;
  ZrbString error;
  EXPECT_TRUE(expandMacros("%%M10%%", "%%", &doubling, result, error)) << error.str();
  EXPECT_EQ(result.length(), size_t{1} << 20);
  EXPECT_FALSE(expandMacros("%%M11%%", "%%", &doubling, result, error));
  EXPECT_TRUE(error.str().starts_with("RL1688:")) << error.str();
}

}  // namespace
