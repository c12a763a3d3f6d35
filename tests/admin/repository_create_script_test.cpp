// A create into a DDL script leaves the connected database alone; the script, run by sqlite3 or
// psql on an empty file or schema, gives what a direct create gives.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "admin/repository_impl.h"
#include "catalog/repos_catalog.h"
#include "platform/fio/np_fio.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

// A set whose rows take generated ids, so that the script's counters are exercised.
constexpr const char* kCountedSet = R"(<?xml version="1.0"?>
<zorvanexdocument class="ReposTableCreateSpec" version="1.0">
  <tableset name="counted" version="4">
    <tabledef name="CNT1">
      <column name="ID" type="integer" primarykey="true"/>
      <column name="LABEL" type="string" length="20" isnullable="false"/>
      <column name="STAMP" type="date"/>
      <tablerows>
        <row><value column="ID" generateid="true"/><value column="LABEL">a</value>
             <value column="STAMP" setcurdate="true"/></row>
        <row><value column="ID" generateid="true"/><value column="LABEL">b's</value></row>
      </tablerows>
    </tabledef>
    <pre><createrepos><stmt>
      <sql>INSERT INTO $$KEYVAL$$ (V_KEY, V_VALUE) VALUES (?, ?)</sql>
      <param name="k" type="string">counted.pre</param>
      <param name="v" type="integer">12</param>
    </stmt></createrepos></pre>
  </tableset>
</zorvanexdocument>
)";

// Columns whose values differ from one create to the next.
const std::set<std::string> kVaryingColumns = {"UUID", "I_UUID", "CRDAT", "EDDAT", "STAMP"};

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so a'b becomes 'a'\''b'. Paths and passwords then reach the tool
// unexpanded.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The KEY=VALUE pairs of a connection text.
std::map<std::string, std::string> connectionKeys(const std::string& text) {
  // Splits on ';' and then at the first '=', so "uid=a;PWD=b=c" gives UID -> a and PWD -> b=c.
  // Pieces without '=' are dropped, and a repeated key keeps its last value.
  std::map<std::string, std::string> keys;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    // The last pair needs no closing ';': the end becomes the text's length, and the step past it
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      std::string key = pair.substr(0, equals);
      // Keys are upper-cased because runScript looks them up as HOST, PORT and so on; values keep
      // their case.
      for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      keys[key] = pair.substr(equals + 1);
    }
    start = end + 1;
  }
  return keys;
}

// Runs a script with the engine's own tool; the tool's output on failure.
bool runScript(RepositoryEngine engine, const std::string& target, const std::string& script,
               std::string* output) {
  // The log lives in this folder, so it has to be read into *output before the function returns.
  TempDir logDir;
  const std::string log = logDir.file("tool.log");
  std::string command;
  if (engine == RepositoryEngine::kSqliteFile) {
    // With -bail the shell stops at the first failing statement instead of carrying on with the
    // rest.
    command = "sqlite3 -bail " + shellQuote(target) + " < " + shellQuote(script);
  } else {
    // Not const: operator[] yields an empty string for a key the text lacks, which is then passed
    // on as a quoted empty argument.
    auto keys = connectionKeys(target);
    // ON_ERROR_STOP makes psql exit with a non-zero status when a statement fails; without it a
    // broken script would still count as a success. -X keeps a user's psqlrc from changing the
    // run.
    command = "PGPASSWORD=" + shellQuote(keys["PWD"]) + " psql -X -q -v ON_ERROR_STOP=1 -h " +
              shellQuote(keys["HOST"]) + " -p " + shellQuote(keys["PORT"]) + " -d " +
              shellQuote(keys["DATABASE"]) + " -U " + shellQuote(keys["UID"]) + " -f " +
              shellQuote(script);
  }
  const int status = std::system((command + " > " + shellQuote(log) + " 2>&1").c_str());
  *output = TempDir::read(log);
  return status == 0;
}

// The table keys of both catalogues and the set's.
std::vector<std::string> tableKeys() {
  std::vector<std::string> keys;
  for (auto rows : {reposTableDefRows(), ncoaTableDefRows()}) {
    for (const ReposColumnDef& row : rows) {
      // Takes a key only when it differs from the one before, which relies on the rows of one
      // table standing together. Rows without a table name are skipped.
      if (row.table != nullptr && (keys.empty() || keys.back() != row.table))
        keys.emplace_back(row.table);
    }
  }
  keys.emplace_back("CNT1");
  return keys;
}

// What a repository holds, apart from what differs by nature: per table its column layout and
// its rows (sorted, varying columns left out), the indexes, and the next id of each counter.
struct RepositoryContents {
  // Filled under "sqlite_master" for SQLite, and under "columns" and "indexes" for PostgreSQL.
  std::map<std::string, std::vector<std::string>> layout;
  // A multiset, because the rows are selected without an ORDER BY and duplicates must still count.
  std::map<std::string, std::multiset<std::string>> rows;
  std::map<std::string, int> counters;  // keys whose next id is above 1
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

RepositoryContents contentsOf(FreshRepository& place) {
  RepositoryContents contents;
  ReposDataAccess& dataAccess = place.dataAccess();
  for (const std::string& key : tableKeys()) {
    ReposCursorPtr cursor(dataAccess.paramSelect(ZrbString("SELECT * FROM " + place.table(key))));
    if (cursor == nullptr) {
      // The marker keeps a table that can't be read distinct from one that is merely empty, which
      // adds no entry at all.
      contents.rows[key].insert("<missing>");
      continue;
    }
    // Decided once per cursor, by upper-cased name, since PostgreSQL reports unquoted column names
    // in lower case.
    std::vector<bool> varying;
    for (int column = 0; column < cursor->getNumCols(); ++column)
      varying.push_back(kVaryingColumns.count(upper(cursor->getColName(column).str())) != 0);
    while (cursor->next() == kReposCursorRow) {
      std::string row;
      for (int column = 0; column < cursor->getNumCols(); ++column) {
        if (varying[column]) continue;
        row += cursor->isNull(column) ? "NULL" : cursor->getString(column).str();
        row += '|';
      }
      // Counter rows go to counters and not to rows. Ids 1 and 2 handed out leave 2 stored, so the
      // next id is 3. A counter still at 0 gives 1 and is left out, which makes it equal to a
      // counter with no row.
      if (key == "UCURID") {
        const int next = cursor->getInt(1) + 1;
        if (next > 1) contents.counters[cursor->getString(0).str()] = next;
      } else {
        contents.rows[key].insert(row);
      }
    }
  }
  // SQLite keeps tables and indexes together with their SQL in sqlite_master. The SQL is NULL for
  // automatic indexes, and IFNULL stops that from turning the whole concatenated line into NULL.
  if (place.engine() == RepositoryEngine::kSqliteFile) {
    for (const std::string& entry :
         place.rows("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master "
                    "ORDER BY name"))
      contents.layout["sqlite_master"].push_back(entry);
  } else {
    // PostgreSQL folds unquoted names to lower case, so the catalogue has to be asked for the
    // schema in that form.
    const ZrbString schema = ZrbString(place.schema()).lowercase();
    contents.layout["columns"] = place.rows(
        "SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || "
        "COALESCE(CAST(character_maximum_length AS VARCHAR(10)), '-') || ' ' || is_nullable "
        "FROM information_schema.columns WHERE table_schema = ? ORDER BY 1",
        {schema});
    // The schema prefix is cut from each definition because the two places being compared are in
    // different schemas.
    contents.layout["indexes"] = place.rows(
        "SELECT indexname || ' ' || REPLACE(indexdef, schemaname || '.', '') FROM pg_indexes "
        "WHERE schemaname = ? ORDER BY 1",
        {schema});
  }
  return contents;
}

// Each test gets two empty places on the same engine: scripted_ is the target of the script,
// direct_ of the ordinary create it is compared with.
class CreateScriptTest : public ::testing::TestWithParam<RepositoryEngine> {
 protected:
  void SetUp() override {
    std::string skipReason;
    // A null place with a reason skips the test, for instance where an engine can't be used; a
    // null place without one is a failure.
    scripted_ = FreshRepository::empty(GetParam(), &skipReason);
    if (scripted_ == nullptr) {
      if (!skipReason.empty()) GTEST_SKIP() << skipReason;
      FAIL() << "no place for the test";
    }
    direct_ = FreshRepository::empty(GetParam(), &skipReason);
    ASSERT_NE(direct_, nullptr);
    sets_.write("set.xml", kCountedSet);
    // Both creates read the same table set from here. The suffix ends the script's statements with
    // ';', which the command-line tools need to tell them apart.
    config_.set("REPOS/TABLE_LIST_PATH", sets_.path().string())
        .set("BASE/REPOS_DDL_LINE_SUFFIX", ";");
  }

  // The connection of the scripted place: through the connection library, made empty.
  std::string connection() {
    return GetParam() == RepositoryEngine::kSqliteFile
               ? "ZRXTYPE=SQLITE;CREATE=TRUE;FILE=" + scripted_->file()
               : scripted_->connection();
  }

  std::unique_ptr<FreshRepository> scripted_;
  std::unique_ptr<FreshRepository> direct_;
  TempDir sets_;
  TempDir out_;
  ScopedConfig config_;
};

TEST_P(CreateScriptTest, ScriptRunByTheEngineToolGivesWhatADirectCreateGives) {
  const std::string script = out_.file("create.sql");
  // Only the script should be written here; the set's ? parameters must end up in it as literal
  // values, as the tools have nothing to bind.
  ASSERT_TRUE(scripted_->admin().createRepositoryWithDDL(
      ZrbString(connection()), ZrbString(scripted_->owner()), ZrbString(script)))
      << scripted_->admin().getErrorMessage().str();

  // The connected database is left as it was: no table at all.
  ASSERT_TRUE(scripted_->reopen(false));
  EXPECT_EQ(scripted_->rows(GetParam() == RepositoryEngine::kSqliteFile
                                ? "SELECT COUNT(*) FROM sqlite_master"
                                : "SELECT COUNT(*) FROM information_schema.tables WHERE "
                                  "table_schema = '" +
                                      ZrbString(scripted_->schema()).lowercase().str() + "'"),
            std::vector<std::string>{"0"});
  // Closed so that the tool, a separate process, works on the place without this connection open.
  scripted_->close();

  const std::string text = TempDir::read(script);
  EXPECT_NE(text.find(";\n"), std::string::npos);
  std::string output;
  // runScript takes a plain file path for SQLite but the connection text for PostgreSQL, from
  // which it picks out the keys.
  ASSERT_TRUE(runScript(
      GetParam(),
      GetParam() == RepositoryEngine::kSqliteFile ? scripted_->file() : scripted_->connection(),
      script, &output))
      << output;

  ASSERT_TRUE(direct_->createHere()) << direct_->admin().getErrorMessage().str();
  // Opened with true this time, unlike the check above, which looked at a place still without a
  // repository.
  ASSERT_TRUE(scripted_->reopen(true)) << scripted_->admin().getErrorMessage().str();
  ASSERT_TRUE(direct_->reopen(true));
  const RepositoryContents fromScript = contentsOf(*scripted_);
  const RepositoryContents direct = contentsOf(*direct_);
  EXPECT_EQ(fromScript.layout, direct.layout);
  // The label b's matches only if the script escaped its apostrophe properly.
  EXPECT_EQ(fromScript.rows, direct.rows);
  EXPECT_EQ(fromScript.counters, direct.counters);
  // The set's rows and counter, to be sure the comparison saw them.
  EXPECT_EQ(fromScript.rows.at("CNT1"), (std::multiset<std::string>{"1|a|", "2|b's|"}));
  // Two generated ids, 1 and 2, were used, so the script must also have moved the counter on for 3
  // to come next.
  EXPECT_EQ(fromScript.counters.at("CNT1"), 3);
}

TEST_P(CreateScriptTest, UnopenableScriptPathFailsWithTheFileLibraryText) {
  // Neither folder is created, so opening the script for writing fails.
  const std::string script = out_.file("missing/folder/create.sql");
  EXPECT_FALSE(scripted_->admin().createRepositoryWithDDL(
      ZrbString(connection()), ZrbString(scripted_->owner()), ZrbString(script)));
  // Compared whole: the error is exactly the file library's text, with nothing added around it.
  EXPECT_EQ(scripted_->admin().getErrorMessage().str(), np_fio_errdesc(ZR_FIO_NOT_FOUND));
}

// Runs both tests once for each engine in the shared list, with the engine as part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, CreateScriptTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
