// The common store and the key/value settings as a host gets them: from a repository made by the
// library's own create, on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "admin/repository_impl.h"
#include "tests/support/fresh_repository.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_probe.h"
#include "zorvanex/zorvanex.h"

namespace {

class CommonRepositoryTest : public FreshRepositoryTest {};

TEST_P(CommonRepositoryTest, EachCallHandsOutAStoreOfItsOwn) {
  CommonRepositoryDataAccess* store = repository().getCommonDataAccess();
  ASSERT_NE(store, nullptr);
  CommonRepositoryDataAccess* other = repository().getCommonDataAccess();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(store, other);

  const int names = store->insertGlobalCategory("Names", "people");
  ASSERT_GT(names, 0);
  int note = -1;
  ASSERT_TRUE(store->insertNoteCategory("Follow up", &note));
  store->release();

  // The repository's data access stays open for the other store.
  EXPECT_EQ(cursorRows(other->getGlobalCategory(names)),
            std::vector<std::string>{std::to_string(names) + "|Names|people"});
  EXPECT_EQ(cursorRows(other->getNoteCategories()).size(), 2u)
      << "the new repository's own category and ours";
  ASSERT_TRUE(other->deleteGlobalCategory(names));
  other->release();
  EXPECT_TRUE(rows("SELECT GC_ID FROM " + table("GCATS")).empty());
}

TEST_P(CommonRepositoryTest, SettingsRoundTripThroughTheRepository) {
  const ZrbString accented("Zürich – 東京 ✓");
  const ZrbString wide(std::string(255, 'w'));
  ASSERT_TRUE(repository().setKeyValue("CITY", accented));
  ASSERT_TRUE(repository().setKeyValue("WIDE", wide));
  ASSERT_TRUE(repository().setKeyValue("CITY", "Basel"));
  ASSERT_TRUE(repository().setKeyValue("CITY", accented));

  ZrbString value("unset");
  ASSERT_TRUE(repository().getKeyValue("CITY", value));
  EXPECT_EQ(value.str(), accented.str());
  ASSERT_TRUE(repository().getKeyValue("WIDE", value));
  EXPECT_EQ(value.str(), wide.str());
  value = "unset";
  EXPECT_TRUE(repository().getKeyValue("NONE", value));
  EXPECT_EQ(value.str(), "unset");

  std::vector<std::string> keys = cursorRows(repository().listKeys());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "CITY"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "WIDE"), keys.end());
  const std::vector<std::string> all = cursorRows(repository().selectKeyValues());
  EXPECT_NE(std::find(all.begin(), all.end(), "CITY|" + accented.str()), all.end());
  EXPECT_EQ(all.size(), keys.size());

  ASSERT_TRUE(repository().deleteKeyValue("CITY"));
  LogCapture log;
  EXPECT_FALSE(repository().deleteKeyValue("CITY"));
  EXPECT_TRUE(log.atLevel(5).empty());
  EXPECT_EQ(rows("SELECT V_VALUE FROM " + table("KEYVAL") + " WHERE V_KEY=?", {"CITY"}).size(), 0u);
}

// A setting operation that fails says why through the repository, as its other operations do;
// a key that is simply missing leaves the error text alone.
TEST_P(CommonRepositoryTest, FailedSettingsLeaveTheirReasonInTheErrorText) {
  impl().setErrorMessage("earlier");
  EXPECT_FALSE(repository().deleteKeyValue("NONE"));
  EXPECT_EQ(repository().getErrorMessage().str(), "earlier");

  // A null key (a host's null text) is refused rather than stored as a row no key reaches.
  const size_t settings = rows("SELECT V_KEY FROM " + table("KEYVAL")).size();
  for (int call = 0; call < 2; ++call) {
    EXPECT_FALSE(repository().setKeyValue(ZrbString(), "value"));
    EXPECT_TRUE(repository().getErrorMessage().startsWith("RL1161:"))
        << repository().getErrorMessage().str();
  }
  EXPECT_EQ(rows("SELECT V_KEY FROM " + table("KEYVAL")).size(), settings);

  ASSERT_TRUE(dataAccess().paramExec(ZrbString("DROP TABLE " + table("KEYVAL")), nullptr))
      << dataAccess().getLastError().str();
  ZrbString value("unset");
  struct Case {
    const char* name;
    std::function<bool()> fails;
  } cases[] = {
      {"set", [&] { return !repository().setKeyValue("CITY", "Basel"); }},
      {"get", [&] { return !repository().getKeyValue("CITY", value); }},
      {"delete", [&] { return !repository().deleteKeyValue("CITY"); }},
      {"list keys", [&] { return ReposCursorPtr(repository().listKeys()) == nullptr; }},
      {"select settings",
       [&] { return ReposCursorPtr(repository().selectKeyValues()) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    impl().setErrorMessage("");
    EXPECT_TRUE(c.fails());
    // The engine's own text naming the missing table (lower case on PostgreSQL).
    EXPECT_NE(repository().getErrorMessage().lowercase().view().find("keyval"),
              std::string_view::npos)
        << repository().getErrorMessage().str();
  }
  EXPECT_EQ(value.str(), "unset");
}

// KEYVAL has no key of its own, so two writers of one new key must not both find it missing and
// both insert it. Two threads, each with a repository object (and data access) of its own over
// the same repository, set the same new keys, starting each key together. A file lies in
// memory-backed storage: its two thousand commits would otherwise each wait for the disk.
class KeyValueWritersTest : public ::testing::TestWithParam<RepositoryEngine> {};

TEST_P(KeyValueWritersTest, WritersOfOneNewKeyLeaveOneRow) {
  std::string skipReason;
  const std::unique_ptr<FreshRepository> fresh =
      FreshRepository::create(GetParam(), &skipReason, {}, true);
  if (fresh == nullptr) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    FAIL() << "no fresh repository";
  }
  ReleasedObject<Repository> other(
      fresh->engine() == RepositoryEngine::kSqliteFile
          ? fresh->admin().openFileRepository(ZrbString(fresh->file()), false)
          : fresh->admin().openRepository(ZrbString(fresh->connection()), ZrbString(fresh->owner()),
                                          false));
  ASSERT_NE(other, nullptr) << fresh->admin().getErrorMessage().str();
  constexpr int kKeys = 1000;
  std::barrier together(2);
  std::mutex failuresLock;
  std::vector<std::string> failures;
  auto write = [&](Repository& writer, const char* value) {
    for (int i = 0; i < kKeys; ++i) {
      together.arrive_and_wait();
      if (writer.setKeyValue(ZrbString("RACE" + std::to_string(i)), value)) continue;
      const std::lock_guard<std::mutex> hold(failuresLock);
      failures.push_back(writer.getErrorMessage().str());
    }
  };
  std::thread first(write, std::ref(*fresh->repository()), "first");
  write(*other, "second");
  first.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  const std::string keyval = fresh->table("KEYVAL");
  EXPECT_EQ(fresh->rows("SELECT V_KEY FROM " + keyval +
                        " WHERE V_KEY LIKE 'RACE%' GROUP BY V_KEY HAVING COUNT(*) > 1"),
            std::vector<std::string>{});
  EXPECT_EQ(fresh->rows("SELECT COUNT(*) FROM " + keyval + " WHERE V_KEY LIKE 'RACE%'"),
            std::vector<std::string>{std::to_string(kKeys)});
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyValueWritersTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

// A name as long as the inline text limit is kept in its column as a long-text reference; the
// lookups by name still find it, so the inserts that look a name up first store it once.
TEST_P(CommonRepositoryTest, NamesKeptAsLongTextsAreFoundByName) {
  std::string name = "Zürich ";
  while (name.size() <= static_cast<size_t>(dataAccess().getMaxTextLength()) + 8) name += "東京";
  const ZrbString longName(name);

  CommonRepositoryDataAccess* common = repository().getCommonDataAccess();
  ASSERT_NE(common, nullptr);
  const int category = common->insertGlobalCategory(longName, "first");
  ASSERT_GT(category, 0);
  EXPECT_EQ(common->insertGlobalCategory(longName, "second"), category);
  int found = -1;
  EXPECT_TRUE(common->getGlobalCategoryId(longName, &found));
  EXPECT_EQ(found, category);
  EXPECT_FALSE(common->getGlobalCategoryId(ZrbString(name + "!"), &found));
  common->release();
  EXPECT_EQ(fresh_->count("GCATS"), 1);

  MetadataRepositoryDataAccess* metadata = repository().getMetadataDataAccess();
  ASSERT_NE(metadata, nullptr);
  int resource = -1;
  ASSERT_TRUE(metadata->insertResource("lineage", longName, "Table", &resource));
  EXPECT_FALSE(metadata->insertResource("lineage", longName, "Table", &resource));
  EXPECT_TRUE(metadata->resourceExists("Table", longName));
  EXPECT_FALSE(metadata->resourceExists("Column", longName));
  EXPECT_EQ(fresh_->count("IMPRCS"), 1);

  int top = -1, below = -1, byPath = -1;
  ASSERT_TRUE(metadata->insertFolder(0, longName, &top));
  ASSERT_TRUE(metadata->insertFolder(top, "Daily", &below));
  ZrbString error;
  EXPECT_TRUE(metadata->getFolderIdByPath(
      ZrbString("/" + ZrbString(name).uppercase().str() + "/daily"), &byPath, error))
      << error.str();
  EXPECT_EQ(byPath, below);
  metadata->release();
}

// A setting whose value or key begins as a long-text reference does reads back as written on
// every route to the repository (a file opened directly and through the connection library, and
// PostgreSQL), never as another setting's long text: a reference to an existing long text, to a
// missing one, the prefix alone and the prefix with anything after it.
TEST_P(CommonRepositoryTest, SettingsThatBeginAsAReferenceReadBackAsWritten) {
  std::vector<ReleasedObject<Repository>> opened;
  int route = 0;
  for (Repository* on : fresh_->routes(&opened)) {
    SCOPED_TRACE(testing::Message() << "route " << route++);
    // Another setting's long text, and one stored for a column of the host's own.
    const std::string secret(static_cast<size_t>(on->getMaxTextLength()) + 1, 's');
    ASSERT_TRUE(on->setKeyValue("private.long", ZrbString(secret)));
    ZrbString kept;
    ZrbString error;
    ASSERT_TRUE(on->writeBigString(ZrbString(secret), &kept, &error)) << error.str();
    std::vector<std::string> references = {kept.str()};
    const std::vector<std::string> stored =
        rows("SELECT 'x' || V_VALUE FROM " + table("KEYVAL") + " WHERE V_KEY=?", {"private.long"});
    ASSERT_EQ(stored.size(), 1u);
    if (stored[0].starts_with("x_~_zorvanexRef_")) references.push_back(stored[0].substr(1));
    std::vector<std::string> texts = {"_~_zorvanexRef_", "_~_zorvanexRef_ garbage",
                                      "_~_zorvanexRef_424242_~_", "_~_zorvanexRef__~_"};
    for (const std::string& reference : references) {
      texts.push_back(reference);
      texts.push_back(reference + " and more");
    }
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      ASSERT_TRUE(on->setKeyValue("public.note", ZrbString(text)));
      ZrbString value("unset");
      ASSERT_TRUE(on->getKeyValue("public.note", value));
      EXPECT_EQ(value.str(), text);
      const std::vector<std::string> all = cursorRows(on->selectKeyValues());
      EXPECT_NE(std::find(all.begin(), all.end(), "public.note|" + text), all.end());
      // As a key: set twice, found, listed once and deleted.
      ASSERT_TRUE(on->setKeyValue(ZrbString(text), "first"));
      ASSERT_TRUE(on->setKeyValue(ZrbString(text), "second"));
      value = "unset";
      ASSERT_TRUE(on->getKeyValue(ZrbString(text), value));
      EXPECT_EQ(value.str(), "second");
      const std::vector<std::string> keys = cursorRows(on->listKeys());
      EXPECT_EQ(std::count(keys.begin(), keys.end(), text), 1);
      EXPECT_TRUE(on->deleteKeyValue(ZrbString(text)));
    }
    ZrbString value;
    ASSERT_TRUE(on->getKeyValue("private.long", value));
    EXPECT_EQ(value.str(), secret);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, CommonRepositoryTest,
                         ::testing::ValuesIn(kFreshRepositoryEngines), freshRepositoryName);

}  // namespace
