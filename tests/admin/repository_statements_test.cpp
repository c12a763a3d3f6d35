// Statements a host runs through Repository::selectWithParameters, and the long texts they write
// and read, on every route to a repository: a SQLite file opened directly and through the
// connection library, and PostgreSQL. What a statement wrote is read back by a repository object
// opened afresh after the writer's objects are gone, as another process reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fresh_repository.h"
#include "zorvanex/zorvanex.h"

namespace {

class RepositoryStatementsTest : public FreshRepositoryTest {
 protected:
  // The repository opened again as a new object (the direct route for a file).
  ReleasedObject<Repository> openAgain() {
    ReleasedObject<Repository> again(
        fresh_->engine() == RepositoryEngine::kSqliteFile
            ? fresh_->admin().openFileRepository(ZrbString(fresh_->file()), true)
            : fresh_->admin().openRepository(ZrbString(fresh_->connection()),
                                             ZrbString(fresh_->owner()), true));
    EXPECT_NE(again, nullptr) << fresh_->admin().getErrorMessage().str();
    return again;
  }

  // The setting key as a fresh repository object reads it; "(none)" when it has none, "(failed)"
  // when the read fails.
  std::string settingAfresh(const std::string& key) {
    ReleasedObject<Repository> again = openAgain();
    if (again == nullptr) return "(no repository)";
    ZrbString value("(none)");
    if (!again->getKeyValue(ZrbString(key), value)) return "(failed)";
    return value.str();
  }

  // Runs sql on route with values; the cursor is stepped once when step is set, then released.
  // False (error set) when no cursor comes back.
  using FreshRepositoryTest::run;
  static bool run(Repository& route, const std::string& sql, std::vector<ZrbDatavar> values,
                  bool step, ZrbString* error) {
    ReposDataAccessCursor* cursor = route.selectWithParameters(ZrbString(sql), error, values);
    if (cursor == nullptr) return false;
    if (step) cursor->next();
    cursor->release();
    return true;
  }

  std::string keyval() { return table("KEYVAL"); }
};

// A long text and a short text that begins as a reference, written by an INSERT or an UPDATE run
// through selectWithParameters, stay once the cursor is released, stepped or not: a new
// repository object reads them whole. A statement that fails leaves no chunk behind.
TEST_P(RepositoryStatementsTest, TextsAStatementWroteOutliveItsCursor) {
  std::vector<ReleasedObject<Repository>> opened;
  std::vector<std::pair<std::string, std::string>> settings;  // key, text
  int route = 0;
  for (Repository* on : fresh_->routes(&opened)) {
    SCOPED_TRACE(testing::Message() << "route " << route);
    const std::string longText(static_cast<size_t>(on->getMaxTextLength()) + 1, 'L');
    const std::string texts[] = {longText + std::to_string(route),
                                 "_~_zorvanexRef_1_~_ short " + std::to_string(route)};
    int written = 0;
    for (const std::string& text : texts) {
      for (bool step : {true, false}) {
        SCOPED_TRACE(testing::Message() << text.substr(0, 30) << (step ? " stepped" : " released"));
        const std::string key = "k" + std::to_string(route) + "_" + std::to_string(++written);
        ZrbString error;
        ASSERT_TRUE(run(*on, "INSERT INTO " + keyval() + " (V_KEY,V_VALUE) VALUES (?,?)",
                        {ZrbDatavar(key.c_str()), ZrbDatavar(text.c_str())}, step, &error))
            << error.str();
        ZrbString here;
        ASSERT_TRUE(on->getKeyValue(ZrbString(key), here));
        EXPECT_EQ(here.str(), text);
        EXPECT_EQ(settingAfresh(key), text);

        const std::string changed = text + " changed";
        ASSERT_TRUE(run(*on, "UPDATE " + keyval() + " SET V_VALUE = ? WHERE V_KEY = ?",
                        {ZrbDatavar(changed.c_str()), ZrbDatavar(key.c_str())}, step, &error))
            << error.str();
        EXPECT_EQ(settingAfresh(key), changed);
        settings.emplace_back(key, changed);
      }
    }
    // The key is taken: the row fails, and its text leaves no chunk.
    if (route == 0) {
      ASSERT_NO_FATAL_FAILURE(run("CREATE UNIQUE INDEX KVTESTKEY ON " + keyval() + " (V_KEY)"));
    }
    const int chunks = count("BIGSTR");
    ZrbString error;
    const std::string key = "k" + std::to_string(route) + "_1";
    EXPECT_FALSE(run(*on, "INSERT INTO " + keyval() + " (V_KEY,V_VALUE) VALUES (?,?)",
                     {ZrbDatavar(key.c_str()), ZrbDatavar(texts[0].c_str())}, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(count("BIGSTR"), chunks);
    ++route;
  }
  // Once every repository object that ran them is gone (and with it what it kept prepared),
  // every text is still there.
  opened.clear();
  ASSERT_TRUE(fresh_->reopen(true));
  for (const auto& [key, text] : settings) EXPECT_EQ(settingAfresh(key), text) << key;
}

// A statement that is no query has run when selectWithParameters returns, whether or not its
// cursor is stepped; a query's cursor still gives its rows.
TEST_P(RepositoryStatementsTest, StatementsThatAreNoQueryRunAtOnce) {
  std::vector<ReleasedObject<Repository>> opened;
  int route = 0;
  for (Repository* on : fresh_->routes(&opened)) {
    SCOPED_TRACE(testing::Message() << "route " << route);
    const std::string key = "n" + std::to_string(route++);
    ASSERT_TRUE(on->setKeyValue(ZrbString(key), "before"));
    ZrbString error;
    ASSERT_TRUE(run(*on, "UPDATE " + keyval() + " SET V_VALUE = ? WHERE V_KEY = ?",
                    {ZrbDatavar("after"), ZrbDatavar(key.c_str())}, false, &error))
        << error.str();
    EXPECT_EQ(settingAfresh(key), "after");
    ASSERT_TRUE(run(*on, "/* cleanup */ DELETE FROM " + keyval() + " WHERE V_KEY = ?",
                    {ZrbDatavar(key.c_str())}, false, &error))
        << error.str();
    EXPECT_EQ(settingAfresh(key), "(none)");

    const std::vector<ZrbDatavar> values = {ZrbDatavar("MAX_TEXT_LEN")};
    ReposCursorPtr query(on->selectWithParameters(
        ZrbString("SELECT V_KEY FROM " + keyval() + " WHERE V_KEY <> ? ORDER BY V_KEY"), &error,
        values));
    ASSERT_NE(query, nullptr) << error.str();
    EXPECT_EQ(query->getNumCols(), 1);
  }
}

// A text that begins as a long-text reference, handed in through any statement shape or as a
// counter key, never reads back as another row's text nor finds another row: where the
// statement writes it, it is kept as a text of its own; anywhere else it is refused (RL1963).
TEST_P(RepositoryStatementsTest, ForgedReferencesReadAndFindNothing) {
  std::vector<ReleasedObject<Repository>> opened;
  int route = 0;
  for (Repository* on : fresh_->routes(&opened)) {
    SCOPED_TRACE(testing::Message() << "route " << route);
    const std::string suffix = std::to_string(route++);
    const std::string secret =
        std::string(static_cast<size_t>(on->getMaxTextLength()) + 1, 's') + suffix;
    ZrbString written;
    ZrbString error;
    ASSERT_TRUE(on->writeBigString(ZrbString(secret), &written, &error)) << error.str();
    const std::string privateKey = "private" + suffix;
    ASSERT_TRUE(on->setKeyValue(ZrbString(privateKey), ZrbString(secret)));
    const std::vector<std::string> raw =
        rows("SELECT 'x' || V_VALUE FROM " + keyval() + " WHERE V_KEY = ?", {privateKey});
    ASSERT_EQ(raw.size(), 1u);
    std::vector<std::string> forged = {written.str(), written.str() + " tail"};
    if (raw[0].starts_with("x_~_zorvanexRef_")) forged.push_back(raw[0].substr(1));

    const std::string insert = "INSERT INTO " + keyval() + " (V_KEY, V_VALUE) VALUES (?, ?)";
    const struct {
      std::string sql;
      bool keyFirst;  // the values are (key, text), else (text, key)
      bool written;   // the statement writes the text: it is kept as it is; else refused
    } shapes[] = {
        {insert, true, true},
        {"/* host */ " + insert, true, true},
        {"-- host\n" + insert, true, true},
        {"WITH v AS (SELECT ? AS k, ? AS t) INSERT INTO " + keyval() +
             " (V_KEY, V_VALUE) SELECT k, t FROM v",
         true, false},
        {"INSERT INTO " + keyval() + " (V_KEY, V_VALUE) SELECT V_KEY, V_VALUE FROM " + keyval() +
             " WHERE 1=0 UNION ALL SELECT ?, ?",
         true, false},
        {"UPDATE " + keyval() + " SET V_VALUE = ? WHERE V_KEY = ?", false, true},
        {"UPDATE " + keyval() + " SET V_KEY = ? WHERE V_VALUE = ?", true, false},
        {"DELETE FROM " + keyval() + " WHERE V_KEY = ? AND V_VALUE = ?", true, false},
        {"SELECT V_KEY FROM " + keyval() + " WHERE V_KEY <> ? AND V_VALUE = ?", true, false},
    };
    int shape = 0;
    for (const auto& s : shapes) {
      for (const std::string& text : forged) {
        SCOPED_TRACE(testing::Message() << s.sql << " with " << text);
        const std::string key = "x" + suffix + "_" + std::to_string(++shape);
        const bool inserts = s.written && s.keyFirst;
        if (!inserts) {
          ASSERT_TRUE(on->setKeyValue(ZrbString(key), "plain"));
        }
        const std::vector<ZrbDatavar> values =
            s.keyFirst ? std::vector<ZrbDatavar>{ZrbDatavar(key.c_str()), ZrbDatavar(text.c_str())}
                       : std::vector<ZrbDatavar>{ZrbDatavar(text.c_str()), ZrbDatavar(key.c_str())};
        error = "";
        ReposCursorPtr cursor(on->selectWithParameters(ZrbString(s.sql), &error, values));
        if (s.written) {
          ASSERT_NE(cursor, nullptr) << error.str();
          cursor.reset();
          ZrbString value;
          ASSERT_TRUE(on->getKeyValue(ZrbString(key), value));
          EXPECT_EQ(value.str(), text);
          EXPECT_EQ(settingAfresh(key), text);
        } else {
          EXPECT_EQ(cursor, nullptr);
          EXPECT_TRUE(error.startsWith("RL1963:")) << error.str();
        }
        ZrbString value;
        ASSERT_TRUE(on->getKeyValue(ZrbString(privateKey), value));
        EXPECT_EQ(value.str(), secret) << "the private row is untouched";
      }
    }
    // No key anywhere reads as the secret but the private one.
    ReposCursorPtr all(on->selectKeyValues());
    ASSERT_NE(all, nullptr);
    while (all->next() == kReposCursorRow) {
      if (all->getString(1).str() == secret) {
        EXPECT_EQ(all->getString(0).str(), privateKey);
      }
    }

    // Nor does a store's lookup find a row by the reference its key is kept under.
    const std::string chunkedKey = "_~_zorvanexRef_ key" + suffix;
    const std::string privateValue = "private value " + suffix;
    ASSERT_TRUE(on->setKeyValue(ZrbString(chunkedKey), ZrbString(privateValue)));
    const std::vector<std::string> rawKey =
        rows("SELECT 'x' || V_KEY FROM " + keyval() + " WHERE V_VALUE = ?", {privateValue});
    ASSERT_EQ(rawKey.size(), 1u);
    ASSERT_TRUE(rawKey[0].starts_with("x_~_zorvanexRef_")) << rawKey[0];
    ZrbString found("unset");
    on->getKeyValue(ZrbString(rawKey[0].substr(1)), found);
    EXPECT_EQ(found.str(), "unset");
    EXPECT_FALSE(on->deleteKeyValue(ZrbString(rawKey[0].substr(1))));
    found = "unset";
    ASSERT_TRUE(on->getKeyValue(ZrbString(chunkedKey), found));
    EXPECT_EQ(found.str(), privateValue);

    // A counter key that begins as a reference is refused, and no counter row is made.
    for (const std::string& key : forged) {
      int id = -7;
      error = "";
      EXPECT_FALSE(on->getNextId(ZrbString(key), &id, &error));
      EXPECT_EQ(id, -7);
      EXPECT_TRUE(error.startsWith("RL1964:")) << error.str();
    }
    for (const std::string& key : rows("SELECT NI_KEY FROM " + table("UCURID"))) {
      EXPECT_FALSE(key.starts_with("_~_zorvanexRef_")) << key;
    }
  }
}

// A setting whose long text lost its chunks is no value: the store's read fails, a listing stops
// with an error at its row, and readBigString fails naming the reference; none of them gives an
// empty or a cut text. A host still gets the other settings out, long ones included: by a query
// that leaves the damaged row out, and by one that reads the raw column, which names the damaged
// row by the reference of the failure.
TEST_P(RepositoryStatementsTest, ASettingWhoseChunksAreGoneIsNoValue) {
  std::vector<ReleasedObject<Repository>> opened;
  int route = 0;
  // The rows of a host's query and whether its cursor read them to the end.
  auto hostRows = [](Repository& on, const std::string& sql, std::vector<ZrbDatavar> values) {
    std::pair<std::vector<std::string>, bool> out;
    ZrbString error;
    ReposCursorPtr cursor(on.selectWithParameters(ZrbString(sql), &error, values));
    EXPECT_NE(cursor, nullptr) << error.str();
    if (cursor == nullptr) return out;
    int step;
    while ((step = cursor->next()) == kReposCursorRow) {
      out.first.push_back(cursor->getString(0).str() + "|" + cursor->getString(1).str());
    }
    out.second = step == kReposCursorEnd;
    return out;
  };
  for (Repository* on : fresh_->routes(&opened)) {
    SCOPED_TRACE(testing::Message() << "route " << route);
    const std::string key = "gone" + std::to_string(route);
    const std::string kept = "kept" + std::to_string(route++);
    // Kept in chunks on every route (a directly opened file keeps long texts in their column).
    const std::string text =
        "_~_zorvanexRef_ " + std::string(static_cast<size_t>(on->getMaxTextLength()) * 3, 'g');
    const std::string keptText =
        "_~_zorvanexRef_ " + std::string(static_cast<size_t>(on->getMaxTextLength()) * 2, 'k');
    ASSERT_TRUE(on->setKeyValue(ZrbString(key), ZrbString(text)));
    ASSERT_TRUE(on->setKeyValue(ZrbString(kept), ZrbString(keptText)));
    const std::vector<std::string> raw =
        rows("SELECT 'x' || V_VALUE FROM " + keyval() + " WHERE V_KEY = ?", {key});
    ASSERT_EQ(raw.size(), 1u);
    const std::string reference = raw[0].substr(1);
    int id = 0;
    ASSERT_EQ(std::sscanf(reference.c_str(), "_~_zorvanexRef_%d_~_", &id), 1)
        << reference.substr(0, 40);
    for (const char* deleted : {"BS_SEQ = 1", "BS_SEQ >= 0"}) {
      SCOPED_TRACE(deleted);
      ASSERT_NO_FATAL_FAILURE(
          run("DELETE FROM " + table("BIGSTR") + " WHERE BS_REFID = ? AND " + deleted, {id}));
      ZrbString value("unset");
      EXPECT_FALSE(on->getKeyValue(ZrbString(key), value));
      EXPECT_FALSE(value.isEmpty());
      EXPECT_NE(on->getErrorMessage().str().find(reference), std::string::npos)
          << on->getErrorMessage().str();
      EXPECT_EQ(settingAfresh(key), "(failed)");

      ReposCursorPtr all(on->selectKeyValues());
      ASSERT_NE(all, nullptr);
      int step;
      while ((step = all->next()) == kReposCursorRow) EXPECT_NE(all->getString(0).str(), key);
      EXPECT_EQ(step, kReposCursorError);

      const auto others = hostRows(
          *on, "SELECT V_KEY, V_VALUE FROM " + keyval() + " WHERE V_KEY <> ? ORDER BY V_KEY",
          {ZrbDatavar(key.c_str())});
      EXPECT_TRUE(others.second) << "every other row is read";
      EXPECT_NE(std::find(others.first.begin(), others.first.end(), kept + "|" + keptText),
                others.first.end());
      // An expression over the column is no reference: the cursor gives it as stored.
      const auto stored = hostRows(
          *on, "SELECT V_KEY, 'x' || V_VALUE FROM " + keyval() + " WHERE 'x' || V_VALUE = ?",
          {ZrbDatavar(("x" + reference).c_str())});
      EXPECT_TRUE(stored.second);
      EXPECT_EQ(stored.first, std::vector<std::string>{key + "|x" + reference});

      ZrbString read("unset");
      ZrbString error;
      EXPECT_FALSE(on->readBigString(ZrbString(reference), &read, &error));
      EXPECT_TRUE(read.str() == reference);
      EXPECT_TRUE(error.startsWith("RL1961:")) << error.str();
    }
    ASSERT_TRUE(on->deleteKeyValue(ZrbString(key)));
    ASSERT_TRUE(on->deleteKeyValue(ZrbString(kept)));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RepositoryStatementsTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
