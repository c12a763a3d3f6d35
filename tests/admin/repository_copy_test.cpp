// Copying a repository between a SQLite file and PostgreSQL, both ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "admin/repository_admin_impl.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "tests/admin/distribution_fixture.h"

namespace {

std::string textOf(size_t n, char first) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>(first + i % 23);
  return text;
}

ReposColumnInfo column(const char* name, int type, int length = 0) {
  return ReposColumnInfo{ZrbString(name), type, length, false};
}

// Every way a copy goes between the two engines.
struct Route {
  RdaEngine from;
  RdaEngine to;
};
constexpr Route kEveryRoute[] = {{RdaEngine::kSqliteFile, RdaEngine::kSqliteFile},
                                 {RdaEngine::kSqliteFile, RdaEngine::kDacPostgres},
                                 {RdaEngine::kDacPostgres, RdaEngine::kSqliteFile},
                                 {RdaEngine::kDacPostgres, RdaEngine::kDacPostgres}};

std::unique_ptr<DistributionRepository> openOrSkip(RdaEngine engine, bool* skipped) {
  std::string skipReason;
  auto made = DistributionRepository::open(engine, &skipReason);
  if (made == nullptr && !skipReason.empty()) *skipped = true;
  return made;
}

class RepositoryCopyTest : public ::testing::Test {
 protected:
  // A current repository on the engine; null (and the test skipped) without PostgreSQL.
  std::unique_ptr<DistributionRepository> current(RdaEngine engine, const char* uuid) {
    bool skipped = false;
    auto made = openOrSkip(engine, &skipped);
    if (skipped) return nullptr;
    EXPECT_NE(made, nullptr);
    if (made != nullptr) made->makeCurrent(uuid);
    return made;
  }

  // Runs body(source, target) with two current repositories of each route the engines here
  // allow: the number of routes it ran on.
  template <typename Body>
  int onEveryRoute(Body body) {
    int routes = 0;
    for (const Route& c : kEveryRoute) {
      SCOPED_TRACE(::testing::PrintToString(c.from) + " to " + ::testing::PrintToString(c.to));
      auto source = current(c.from, "source-uuid");
      auto target = current(c.to, "target-uuid");
      if (source == nullptr || target == nullptr) continue;  // no PostgreSQL server
      ++routes;
      body(source.get(), target.get());
    }
    return routes;
  }

  bool copy(DistributionRepository& from, DistributionRepository& to) {
    return from.admin().copyRepository(&from.repository(), &to.repository());
  }

  // Rows of a distribution table, sorted ("" when the table is not there).
  std::vector<std::string> distribution(DistributionRepository& on, const char* key) {
    if (!on.tableExists(key)) return {};
    return on.rows("SELECT * FROM " + on.qualified(key));
  }

  // A source with rows in catalogue tables and in distribution tables with gaps.
  void seedSource(DistributionRepository& source) {
    const ZrbDatavar one(1), two(2), three(3), dateA(45000.5), dateB(45001.25);
    const ZrbDatavar longDescription(textOf(300, 'a')), shortDescription("short run");
    const std::string job = "INSERT INTO " + source.qualified("JOB") +
                            " (JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) VALUES (?,?,?,?)";
    source.exec(job, {one, one, dateA, longDescription});
    source.exec(job, {two, one, dateB, shortDescription});
    // A field row whose metrics and the columns after them must keep their places.
    std::string fieldColumns = "DSN_ID, TBL_ID, FLD_ID, FLD_TYPE, FLD_NAME";
    std::string markers = "?,?,?,?,?";
    std::vector<ZrbDatavar> fieldValues = {ZrbDatavar(1), ZrbDatavar(1), ZrbDatavar(0),
                                           ZrbDatavar("S"), ZrbDatavar("CITY")};
    for (int metric = 0; metric < 24; ++metric) {
      fieldColumns += zrbFormat(", MET_%d", metric);
      markers += ",?";
      fieldValues.emplace_back(zrbFormat("m%d", metric).c_str());
    }
    fieldColumns += ", DOM_ID, RDACFGID";
    markers += ",?,?";
    fieldValues.emplace_back(77);
    fieldValues.emplace_back(ZrbDatavar::nullOf(ZRB_TYPE_INTEGER));
    std::vector<StatementParam> pointers;
    const std::string field = "INSERT INTO " + source.qualified("FLD") + " (" + fieldColumns +
                              ") VALUES (" + markers + ")";
    for (int id : {1, 3}) {
      fieldValues[2] = ZrbDatavar(id);
      pointers.assign(fieldValues.begin(), fieldValues.end());
      source.exec(field, pointers);
    }
    const ZrbDatavar fld("FLD"), bigstr("BIGSTR"), jobKey("JOB");
    const std::string counter =
        "INSERT INTO " + source.qualified("UCURID") + " (NI_KEY, NI_VAL) VALUES (?,?)";
    source.exec(counter, {fld, three});
    source.exec(counter, {jobKey, two});
    source.exec(counter, {bigstr, one});
    const ZrbDatavar sourceKey("SOURCE_ONLY"), value("a");
    source.exec("INSERT INTO " + source.qualified("KEYVAL") + " (V_KEY, V_VALUE) VALUES (?,?)",
                {sourceKey, value});

    // Histograms 0 (GRP3 NULL: two groups) and 2 (three groups); no histogram 1, no HCM2.
    const ZrbDatavar zero(0), a("a"), b("b"), c("c"), none = ZrbDatavar::nullOf(ZRB_TYPE_STRING);
    const std::string meta = "INSERT INTO " + source.qualified("HGMETA") +
                             " (HGM_ID, EX_ID, GRP1, GRP2, GRP3) VALUES (?,?,?,?,?)";
    source.exec(meta, {zero, one, a, b, none});
    source.exec(meta, {two, one, a, b, c});
    makeHistogram(source, "HSM0", 2, true);
    makeHistogram(source, "HCM0", 2, false);
    makeHistogram(source, "HSM2", 3, true);

    const int64_t count = 5'000'000'001;
    const double pct = 0.1;
    source.createFrequencyTable(1, {{"x", &count, &pct}, {nullptr, nullptr, nullptr}});
    source.createFrequencyTable(3, {{"y", &count, nullptr}});
  }

  void makeHistogram(DistributionRepository& on, const char* key, int groups, bool summary) {
    std::vector<ReposColumnInfo> columns;
    if (summary) columns.push_back(column("FIELDIDX", ZRB_TYPE_INTEGER));
    std::string names = summary ? "FIELDIDX" : "";
    for (int g = 1; g <= groups; ++g) {
      const std::string name = zrbFormat("GRPFLD%d", g);
      columns.push_back(ReposColumnInfo{ZrbString(name), ZRB_TYPE_STRING, 40, false});
      names += (names.empty() ? "" : ", ") + name;
    }
    columns.push_back(column("CNT", ZRB_TYPE_INTEGER));
    names += ", CNT";
    ASSERT_TRUE(on.data().createTable(ZrbString(key), columns)) << on.data().getLastError().str();
    std::string markers;
    for (size_t i = 0; i < columns.size(); ++i) markers += i > 0 ? ",?" : "?";
    std::vector<ZrbDatavar> values;
    if (summary) values.emplace_back(4);
    for (int g = 1; g <= groups; ++g) values.emplace_back(zrbFormat("g%d", g).c_str());
    values.emplace_back(12);
    const std::vector<StatementParam> pointers(values.begin(), values.end());
    on.exec("INSERT INTO " + on.qualified(key) + " (" + names + ") VALUES (" + markers + ")",
            pointers);
  }

  // Tables of the target that the copy must remove or keep.
  void seedTarget(DistributionRepository& target) {
    const ZrbDatavar seven(7), five(5), one(1), key("TARGET_ONLY"), value("b");
    target.exec("INSERT INTO " + target.qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (?,?)",
                {seven, one});
    target.exec("INSERT INTO " + target.qualified("HGMETA") + " (HGM_ID, EX_ID) VALUES (?,?)",
                {five, one});
    target.exec("INSERT INTO " + target.qualified("KEYVAL") + " (V_KEY, V_VALUE) VALUES (?,?)",
                {key, value});
    target.createFrequencyTable(7, {{"old", nullptr, nullptr}});
    makeHistogram(target, "HSM5", 1, true);
  }
};

TEST_F(RepositoryCopyTest, AFileCopiedToADatabaseAndBackIsTheSame) {
  auto file = current(RdaEngine::kSqliteFile, "file-uuid");
  auto database = current(RdaEngine::kDacPostgres, "database-uuid");
  if (database == nullptr) GTEST_SKIP() << "ZR_TEST_PG names no PostgreSQL server";
  ASSERT_NE(file, nullptr);
  seedSource(*file);
  seedTarget(*database);
  const std::vector<std::string> keyvalBefore =
      database->rows("SELECT V_KEY, V_VALUE FROM " + database->qualified("KEYVAL"));
  const std::vector<std::string> infoBefore =
      database->rows("SELECT I_TYPE, I_UUID FROM " + database->qualified("INFO"));

  ASSERT_TRUE(copy(*file, *database)) << file->admin().getErrorMessage().str();
  const std::vector<std::string> content = file->catalogueContent();
  EXPECT_EQ(database->catalogueContent(), content);
  EXPECT_EQ(database->rows("SELECT V_KEY, V_VALUE FROM " + database->qualified("KEYVAL")),
            keyvalBefore);
  EXPECT_EQ(database->rows("SELECT I_TYPE, I_UUID FROM " + database->qualified("INFO")),
            infoBefore);
  // The long description lives in the database's chunks, the column holding its reference.
  EXPECT_EQ(
      database->rows("SELECT JOB_DESC FROM " + database->qualified("JOB") + " WHERE JOB_ID = 1"),
      std::vector<std::string>{textOf(300, 'a')});
  int referenced = 0;
  ASSERT_TRUE(database->data().paramSingleton(
      ZrbString("SELECT COUNT(*) FROM " + database->qualified("JOB") +
                " WHERE JOB_DESC LIKE '_~_zorvanexRef_%'"),
      &referenced));
  EXPECT_EQ(referenced, 1);

  for (const char* key : {"FRQDST1", "FRQDST3", "HSM0", "HCM0", "HSM2"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(distribution(*database, key), distribution(*file, key));
    EXPECT_FALSE(distribution(*database, key).empty());
  }
  for (const char* key : {"FRQDST7", "HSM5", "HSM1", "HCM1", "HCM2"}) {
    EXPECT_FALSE(database->tableExists(key)) << key;
  }
  // Histogram 0 has two groups: FIELDIDX and two group indexes, and two on the counts.
  EXPECT_EQ(database->indexes("HSM0").size(), 3u);
  EXPECT_EQ(database->indexes("HCM0").size(), 2u);
  EXPECT_EQ(database->indexes("HSM2").size(), 4u);
  EXPECT_EQ(database->indexes("FRQDST1").size(), 2u);

  // And back into another file.
  auto back = current(RdaEngine::kSqliteFile, "back-uuid");
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(copy(*database, *back)) << database->admin().getErrorMessage().str();
  EXPECT_EQ(back->catalogueContent(), content);
  for (const char* key : {"FRQDST1", "FRQDST3", "HSM0", "HCM0", "HSM2"}) {
    EXPECT_EQ(distribution(*back, key), distribution(*file, key)) << key;
  }
}

// Repositories as the create operation makes them, with their seed rows (folders, event types,
// counters, dashboard objects), copy into each other both ways.
TEST_F(RepositoryCopyTest, CreatedRepositoriesCopyBothWays) {
  std::string skipReason;
  auto file = DistributionRepository::create(RdaEngine::kSqliteFile, &skipReason);
  auto database = DistributionRepository::create(RdaEngine::kDacPostgres, &skipReason);
  if (database == nullptr && !skipReason.empty()) GTEST_SKIP() << skipReason;
  ASSERT_NE(file, nullptr);
  ASSERT_NE(database, nullptr);
  seedSource(*file);
  ASSERT_TRUE(copy(*file, *database)) << file->admin().getErrorMessage().str();
  EXPECT_EQ(database->catalogueContent(), file->catalogueContent());
  auto back = DistributionRepository::create(RdaEngine::kSqliteFile, &skipReason);
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(copy(*database, *back)) << database->admin().getErrorMessage().str();
  EXPECT_EQ(back->catalogueContent(), file->catalogueContent());
}

// Long distribution values get chunks of their own in the target, numbered after the chunks the
// target had numbered already, so no two texts share an id.
TEST_F(RepositoryCopyTest, EveryLongTextKeepsItsOwnChunks) {
  auto file = current(RdaEngine::kSqliteFile, "file-uuid");
  auto database = current(RdaEngine::kDacPostgres, "database-uuid");
  if (database == nullptr) GTEST_SKIP() << "ZR_TEST_PG names no PostgreSQL server";
  ASSERT_NE(file, nullptr);
  const ZrbDatavar one(1), bigstr("BIGSTR"), high(500), low(1);
  file->exec("INSERT INTO " + file->qualified("UCURID") + " (NI_KEY, NI_VAL) VALUES (?,?)",
             {bigstr, low});
  file->exec("INSERT INTO " + file->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (?,?)",
             {one, one});
  database->exec("INSERT INTO " + database->qualified("UCURID") + " (NI_KEY, NI_VAL) VALUES (?,?)",
                 {bigstr, high});
  // A setting the target keeps, long enough for chunks of its own.
  const ZrbDatavar settingKey("LONG_SETTING"), setting(textOf(300, 'K'));
  database->exec("INSERT INTO " + database->qualified("KEYVAL") + " (V_KEY, V_VALUE) VALUES (?,?)",
                 {settingKey, setting});
  const std::vector<std::string> texts = {textOf(256, 'a'), textOf(1000, 'b'), textOf(65535, 'c'),
                                          textOf(300, 'd')};
  std::vector<DistributionRepository::FrequencyRow> rows;
  const int64_t count = 1;
  for (const std::string& text : texts) rows.push_back({text.c_str(), &count, nullptr});
  file->createFrequencyTable(1, rows);
  const ZrbDatavar description(textOf(5000, 'e')), date(45000.0);
  file->exec(
      "INSERT INTO " + file->qualified("JOB") + " (JOB_ID, JOB_DATE, JOB_DESC) VALUES (?,?,?)",
      {one, date, description});

  ASSERT_TRUE(copy(*file, *database)) << file->admin().getErrorMessage().str();
  std::vector<std::string> expected;
  for (const std::string& text : texts) expected.push_back(text + "|1|NULL");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(distribution(*database, "FRQDST1"), expected);
  EXPECT_EQ(database->rows("SELECT JOB_DESC FROM " + database->qualified("JOB")),
            std::vector<std::string>{textOf(5000, 'e')});
  // The target's long-text counter went on from its own value.
  EXPECT_EQ(
      database
          ->rows("SELECT NI_VAL FROM " + database->qualified("UCURID") + " WHERE NI_KEY = 'BIGSTR'")
          .size(),
      1u);
  int lowest = 0;
  ASSERT_TRUE(database->data().paramSingleton(
      ZrbString("SELECT MIN(BS_REFID) FROM " + database->qualified("BIGSTR")), &lowest));
  EXPECT_GT(lowest, 500);
  EXPECT_EQ(database->rows("SELECT V_VALUE FROM " + database->qualified("KEYVAL") +
                           " WHERE V_KEY = 'LONG_SETTING'"),
            std::vector<std::string>{textOf(300, 'K')});
}

// Texts that begin as a long-text reference does are copied as the texts they are, into a
// catalogue table and a distribution table alike: in the target each reads back as written,
// whether it names a long text the source holds, one it does not, or no id at all.
TEST_F(RepositoryCopyTest, TextsThatBeginAsAReferenceCopyAsWritten) {
  auto file = current(RdaEngine::kSqliteFile, "file-uuid");
  ASSERT_NE(file, nullptr);
  ZrbString secret;
  ASSERT_TRUE(file->data().writeBigString(ZrbString(textOf(70000, 's')), &secret, nullptr));
  ASSERT_TRUE(secret.startsWith("_~_zorvanexRef_")) << secret.str();
  const std::vector<std::string> texts = {"_~_zorvanexRef_", "_~_zorvanexRef_x", secret.str(),
                                          "_~_zorvanexRef_424242_~_"};
  const ZrbDatavar date(45000.0);
  std::vector<DistributionRepository::FrequencyRow> values;
  const int64_t count = 1;
  int id = 0;
  for (const std::string& text : texts) {
    file->exec(
        "INSERT INTO " + file->qualified("JOB") + " (JOB_ID, JOB_DATE, JOB_DESC) VALUES (?,?,?)",
        {++id, date, text});
    values.push_back({text.c_str(), &count, nullptr});
  }
  file->exec("INSERT INTO " + file->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (?,?)", {1, 1});
  file->createFrequencyTable(1, values);
  std::vector<std::string> descriptions(texts), frequencies;
  std::sort(descriptions.begin(), descriptions.end());
  for (const std::string& text : texts) frequencies.push_back(text + "|1|NULL");
  std::sort(frequencies.begin(), frequencies.end());
  auto expectTexts = [&](DistributionRepository& on) {
    EXPECT_EQ(on.rows("SELECT JOB_DESC FROM " + on.qualified("JOB")), descriptions);
    EXPECT_EQ(distribution(on, "FRQDST1"), frequencies);
  };
  expectTexts(*file);

  auto otherFile = current(RdaEngine::kSqliteFile, "other-uuid");
  ASSERT_NE(otherFile, nullptr);
  ASSERT_TRUE(copy(*file, *otherFile)) << file->admin().getErrorMessage().str();
  expectTexts(*otherFile);
  auto database = current(RdaEngine::kDacPostgres, "database-uuid");
  if (database == nullptr) GTEST_SKIP() << "ZR_TEST_PG names no PostgreSQL server";
  ASSERT_TRUE(copy(*file, *database)) << file->admin().getErrorMessage().str();
  expectTexts(*database);
  auto back = current(RdaEngine::kSqliteFile, "back-uuid");
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(copy(*database, *back)) << database->admin().getErrorMessage().str();
  expectTexts(*back);
}

// Every long text a copy writes is stored by writeBigString in the target's BIGSTR, the column
// holding its reference, whichever route reaches the target (a directly opened SQLite file keeps
// bound texts inline): a profile job's 100 KB description, and a text of exactly the target's
// limit. A short text of the reference form is kept in chunks too and reads back as written; a
// text one byte below the limit stays inline.
TEST_F(RepositoryCopyTest, LongTextsGoToTheTargetsChunksOnEveryRoute) {
  int copied = 0;
  onEveryRoute([&](DistributionRepository* source, DistributionRepository* target) {
    const int limit = target->data().getMaxTextLength();
    ASSERT_GT(limit, 2);
    const std::string description = textOf(102'415, 'a');
    const std::string atLimit = textOf(static_cast<size_t>(limit), 'b');
    const std::string belowLimit = textOf(static_cast<size_t>(limit) - 1, 'c');
    const std::string referenceForm = "_~_zorvanexRef_3_~_ is how a reference begins";
    const std::string job = "INSERT INTO " + source->qualified("JOB") +
                            " (JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) VALUES (?,?,?,?)";
    const std::vector<std::string> texts = {description, atLimit, belowLimit, referenceForm};
    for (int id = 1; id <= 4; ++id) source->exec(job, {id, 1, 45000.5, texts[id - 1]});

    ASSERT_TRUE(copy(*source, *target)) << source->admin().getErrorMessage().str();
    ++copied;
    for (int id = 1; id <= 4; ++id) {
      SCOPED_TRACE(id);
      const std::string where =
          " FROM " + target->qualified("JOB") + " WHERE JOB_ID = " + std::to_string(id);
      EXPECT_EQ(target->rows("SELECT JOB_DESC" + where), std::vector<std::string>{texts[id - 1]});
      // A leading character keeps the cursor from expanding the column: its stored form.
      const std::vector<std::string> stored = target->rows("SELECT 'x' || JOB_DESC" + where);
      ASSERT_EQ(stored.size(), 1u);
      int reference = 0;
      const bool referenced =
          rdaParseLongTextReference(std::string_view(stored[0]).substr(1), &reference);
      EXPECT_EQ(referenced, id != 3) << stored[0].substr(0, 40);
      if (!referenced) continue;
      int chunks = 0;
      ASSERT_TRUE(target->data().paramSingleton(
          ZrbString("SELECT COUNT(*) FROM " + target->qualified("BIGSTR") + " WHERE BS_REFID = ?"),
          &chunks, {reference}));
      EXPECT_GT(chunks, 0);
    }
  });
  EXPECT_GT(copied, 0);
}

TEST_F(RepositoryCopyTest, ACopyIsRefusedBeforeItTouchesAnything) {
  auto source = current(RdaEngine::kSqliteFile, "source-uuid");
  auto target = current(RdaEngine::kSqliteFile, "target-uuid");
  bool skipped = false;
  auto empty = openOrSkip(RdaEngine::kSqliteFile, &skipped);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(empty, nullptr);
  const ZrbDatavar one(1), date(45000.0);
  target->exec("INSERT INTO " + target->qualified("JOB") + " (JOB_ID, JOB_DATE) VALUES (?,?)",
               {one, date});
  const std::vector<std::string> before = target->catalogueContent();
  RepositoryAdmin& admin = source->admin();
  Repository* current = &source->repository();
  Repository* old = &empty->repository();
  // The checks come in this order: source missing, target missing, source old, target old.
  struct Case {
    const char* name;
    Repository* from;
    Repository* to;
    const char* messageId;
  } cases[] = {
      {"nothing at all", nullptr, nullptr, "RL1307:"},  {"no target", old, nullptr, "RL1308:"},
      {"an old source", old, old, "RL1310:"},           {"an old target", current, old, "RL1309:"},
      {"the same object", current, current, "RL1372:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(admin.copyRepository(c.from, c.to));
    EXPECT_TRUE(admin.getErrorMessage().startsWith(c.messageId)) << admin.getErrorMessage().str();
  }
  // The same file opened twice is one repository as well.
  RepositoryPtr again(admin.openFileRepository(ZrbString(target->place().file()), true));
  ASSERT_NE(again, nullptr) << admin.getErrorMessage().str();
  EXPECT_FALSE(admin.copyRepository(again.get(), &target->repository()));
  EXPECT_TRUE(admin.getErrorMessage().startsWith("RL1372:")) << admin.getErrorMessage().str();
  again.reset();
  EXPECT_EQ(target->catalogueContent(), before);
}

// A database reached through a connection text written another way is still the same repository:
// the copy is refused and nothing changes. A clone elsewhere that holds the same UUID is copied.
TEST_F(RepositoryCopyTest, OneDatabaseReachedTwoWaysIsRefusedAsOneRepository) {
  auto database = current(RdaEngine::kDacPostgres, "one-uuid");
  if (database == nullptr) GTEST_SKIP() << "ZR_TEST_PG names no PostgreSQL server";
  const ZrbDatavar one(1), date(45000.0);
  database->exec("INSERT INTO " + database->qualified("JOB") + " (JOB_ID, JOB_DATE) VALUES (?,?)",
                 {one, date});
  const std::vector<std::string> before = database->catalogueContent();
  const std::vector<std::string> settingsBefore =
      database->rows("SELECT V_KEY, V_VALUE FROM " + database->qualified("KEYVAL"));
  ZrbString connection, owner;
  database->repository().getConnectionInfo(connection, owner);
  RepositoryAdmin& admin = database->admin();
  struct Case {
    const char* name;
    std::string connection;
  } cases[] = {
      {"a trailing separator", connection.str() + ";"},
      {"one more key", connection.str() + ";CONNECT_TIMEOUT=30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepositoryPtr again(admin.openRepository(ZrbString(c.connection), owner, true));
    ASSERT_NE(again, nullptr) << admin.getErrorMessage().str();
    EXPECT_FALSE(admin.copyRepository(&database->repository(), again.get()));
    EXPECT_TRUE(admin.getErrorMessage().startsWith("RL1372:")) << admin.getErrorMessage().str();
    EXPECT_FALSE(admin.copyRepository(again.get(), &database->repository()));
  }
  EXPECT_EQ(database->catalogueContent(), before);
  EXPECT_EQ(database->rows("SELECT V_KEY, V_VALUE FROM " + database->qualified("KEYVAL")),
            settingsBefore);

  auto clone = current(RdaEngine::kDacPostgres, "one-uuid");
  ASSERT_NE(clone, nullptr);
  ASSERT_TRUE(copy(*database, *clone)) << admin.getErrorMessage().str();
  EXPECT_EQ(clone->catalogueContent(), before);
  EXPECT_EQ(clone->rows("SELECT V_KEY FROM " + clone->qualified("KEYVAL") +
                        " WHERE V_KEY LIKE 'ZRCOPY%'"),
            std::vector<std::string>{});
}

// A table the target cannot take fails the copy with the reason; that table stays as it was and
// the tables copied before it stay copied.
TEST_F(RepositoryCopyTest, AFailedTableIsLeftAsItWas) {
  struct Case {
    const char* name;
    RdaEngine from;
    RdaEngine to;
    void (*fault)(DistributionRepository& source, DistributionRepository& target);
    const char* keptTable;    // the table that fails, with its target rows kept
    const char* copiedTable;  // a distribution table copied before the failure
  };
  const Case cases[] = {
      {"a value the database refuses", RdaEngine::kSqliteFile, RdaEngine::kDacPostgres,
       [](DistributionRepository& source, DistributionRepository&) {
         const int64_t count = 1;
         const std::string withNul("be\0fore", 7);
         source.createFrequencyTable(5, {{"fine", &count, nullptr}});
         const ZrbDatavar nul{ZrbString(withNul)}, one(1);
         source.exec(
             "INSERT INTO " + source.qualified("FRQDST5") + " (FR_VALUE, FR_COUNT) VALUES (?,?)",
             {nul, one});
       },
       "FRQDST5", "FRQDST2"},
      {"a row a CHECK refuses", RdaEngine::kSqliteFile, RdaEngine::kDacPostgres,
       [](DistributionRepository&, DistributionRepository& target) {
         target.exec("ALTER TABLE " + target.qualified("JOB") +
                     " ADD CONSTRAINT NO_JOB_TWO CHECK (JOB_ID <> 2)");
       },
       "JOB", "FRQDST5"},
      {"a row a trigger refuses", RdaEngine::kDacPostgres, RdaEngine::kSqliteFile,
       [](DistributionRepository&, DistributionRepository& target) {
         target.exec("CREATE TRIGGER NO_JOB_TWO BEFORE INSERT ON " + target.qualified("JOB") +
                     " WHEN NEW.JOB_ID = 2 BEGIN SELECT RAISE(ABORT, 'job 2 refused'); END");
       },
       "JOB", "FRQDST5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = current(c.from, "source-uuid");
    auto target = current(c.to, "target-uuid");
    if (source == nullptr || target == nullptr) GTEST_SKIP() << "ZR_TEST_PG names no server";
    const int64_t count = 3;
    const ZrbDatavar one(1), two(2), five(5), nine(9), date(45000.0);
    for (int id : {1, 2}) {
      source->exec("INSERT INTO " + source->qualified("JOB") + " (JOB_ID, JOB_DATE) VALUES (?,?)",
                   {id, date});
    }
    for (int id : {2, 5}) {
      source->exec("INSERT INTO " + source->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (?,?)",
                   {id, one});
    }
    source->createFrequencyTable(2, {{"two", &count, nullptr}});
    if (std::string_view(c.keptTable) != "FRQDST5") {
      source->createFrequencyTable(5, {{"five", &count, nullptr}});
    }
    target->exec("INSERT INTO " + target->qualified("JOB") + " (JOB_ID, JOB_DATE) VALUES (?,?)",
                 {nine, date});
    target->exec("INSERT INTO " + target->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (?,?)",
                 {five, one});
    target->createFrequencyTable(5, {{"old five", &count, nullptr}});
    c.fault(*source, *target);
    const std::vector<std::string> kept = distribution(*target, c.keptTable);
    const std::vector<std::string> keptRows =
        std::string_view(c.keptTable) == "JOB"
            ? target->rows("SELECT JOB_ID FROM " + target->qualified("JOB"))
            : kept;

    EXPECT_FALSE(copy(*source, *target));
    EXPECT_FALSE(source->admin().getErrorMessage().isEmpty());
    if (std::string_view(c.keptTable) == "JOB") {
      EXPECT_EQ(target->rows("SELECT JOB_ID FROM " + target->qualified("JOB")), keptRows);
    } else {
      EXPECT_EQ(distribution(*target, c.keptTable), kept);
      EXPECT_EQ(target->indexes(c.keptTable).size(), 2u);
    }
    EXPECT_EQ(distribution(*target, c.copiedTable), distribution(*source, c.copiedTable));
    EXPECT_FALSE(distribution(*target, c.copiedTable).empty());
  }
}

// A text kept in the repository's chunks whatever the route (a directly opened file keeps bound
// texts inline): stored by writeBigString, its reference goes into the row as a literal, as a
// copy writes it. Returns the reference.
std::string keptInChunks(DistributionRepository& on, const std::string& text) {
  ZrbString reference;
  EXPECT_TRUE(on.data().writeBigString(ZrbString(text), &reference, nullptr))
      << on.data().getLastError().str();
  EXPECT_TRUE(reference.startsWith(std::string(kRdaLongTextPrefix))) << reference.str();
  return reference.str();
}

int chunkCount(DistributionRepository& on, const std::string& reference) {
  int id = 0;
  EXPECT_TRUE(rdaParseLongTextReference(reference, &id)) << reference;
  int chunks = -1;
  EXPECT_TRUE(on.data().paramSingleton(
      ZrbString("SELECT COUNT(*) FROM " + on.qualified("BIGSTR") + " WHERE BS_REFID = ?"), &chunks,
      {id}));
  return chunks;
}

// A category whose long name has lost its chunks: a copy fails at GCATS (RL1962).
void addDamagedCategory(DistributionRepository& on, int id) {
  const std::string lost = keptInChunks(on, textOf(70'000, 'L'));
  int lostId = 0;
  ASSERT_TRUE(rdaParseLongTextReference(lost, &lostId));
  on.exec("INSERT INTO " + on.qualified("GCATS") + " (GC_ID, GCNAME) VALUES (?, '" + lost + "')",
          {id});
  on.exec("DELETE FROM " + on.qualified("BIGSTR") + " WHERE BS_REFID = ?", {lostId});
}

// A copy that fails part way (a long text of the source's GCATS has lost its chunks) leaves the
// tables it had not finished as they were, their long texts readable: those of JOB, which comes
// later, of GCATS itself and of a table of the host's own. The tables before GCATS are copied: a
// frequency table only the target holds (no field numbers it) is gone with its chunks. Once the
// source is mended a copy goes through, and the old rows' chunks go with the rows that named them;
// the kept setting's chunks and those of the tables the copy does not reach stay.
TEST_F(RepositoryCopyTest, AFailedCopyLeavesTheLongTextsOfUnfinishedTablesReadable) {
  const int routes =
      onEveryRoute([&](DistributionRepository* source, DistributionRepository* target) {
        // The target: a job with a long description, a category with a long name, a long setting, a
        // frequency table no field numbers with a long value, and a host table with a long note.
        const std::string description = textOf(70'015, 'd');
        const std::string jobReference = keptInChunks(*target, description);
        target->exec("INSERT INTO " + target->qualified("JOB") +
                     " (JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) VALUES (1, 0, 1.5, '" + jobReference +
                     "')");
        const std::string categoryReference = keptInChunks(*target, textOf(70'000, 'N'));
        target->exec("INSERT INTO " + target->qualified("GCATS") + " (GC_ID, GCNAME) VALUES (3, '" +
                     categoryReference + "')");
        const std::string settingReference = keptInChunks(*target, textOf(66'000, 'S'));
        target->exec("INSERT INTO " + target->qualified("KEYVAL") +
                     " (V_KEY, V_VALUE) VALUES ('LONG_SETTING', '" + settingReference + "')");
        const std::string targetOnlyReference = keptInChunks(*target, textOf(66'000, 'F'));
        target->createFrequencyTable(9, {});
        target->exec("INSERT INTO " + target->qualified("FRQDST9") +
                     " (FR_VALUE, FR_COUNT) VALUES ('" + targetOnlyReference + "', 1)");
        ASSERT_TRUE(target->data().createTable(
            ZrbString("HOSTNOTE"),
            {column("NOTE_ID", ZRB_TYPE_INTEGER), column("NOTE", ZRB_TYPE_STRING, 255)}))
            << target->data().getLastError().str();
        const std::string hostReference = keptInChunks(*target, textOf(66'000, 'H'));
        target->exec("INSERT INTO " + target->qualified("HOSTNOTE") +
                     " (NOTE_ID, NOTE) VALUES (1, '" + hostReference + "')");
        const std::string replacedReference = keptInChunks(*target, textOf(66'000, 'R'));
        target->exec("INSERT INTO " + target->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (0, 1)");
        target->createFrequencyTable(0, {});
        target->exec("INSERT INTO " + target->qualified("FRQDST0") +
                     " (FR_VALUE, FR_COUNT) VALUES ('" + replacedReference + "', 1)");

        // The source: jobs, a frequency table copied before GCATS, and a category whose long name
        // lost its chunks.
        const int64_t count = 4;
        source->exec("INSERT INTO " + source->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (0, 1)");
        source->createFrequencyTable(0, {{"copied", &count, nullptr}});
        source->exec("INSERT INTO " + source->qualified("JOB") +
                         " (JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) VALUES (?,?,?,?)",
                     {2, 0, 2.5, textOf(300, 'J')});
        addDamagedCategory(*source, 5);

        const std::string jobs =
            "SELECT JOB_ID, RPT_ID, JOB_DATE, JOB_DESC FROM " + target->qualified("JOB");
        const std::string categories = "SELECT GC_ID, GCNAME FROM " + target->qualified("GCATS");
        const std::vector<std::string> jobsBefore = target->rows(jobs);
        ASSERT_EQ(jobsBefore.size(), 1u);
        EXPECT_EQ(jobsBefore[0], "1|0|1.5|" + description);
        const std::vector<std::string> categoriesBefore = target->rows(categories);
        auto expectUnreachedTexts = [&] {
          EXPECT_EQ(target->rows("SELECT V_VALUE FROM " + target->qualified("KEYVAL") +
                                 " WHERE V_KEY = 'LONG_SETTING'"),
                    std::vector<std::string>{textOf(66'000, 'S')});
          EXPECT_EQ(target->rows("SELECT NOTE FROM " + target->qualified("HOSTNOTE")),
                    std::vector<std::string>{textOf(66'000, 'H')});
        };

        EXPECT_FALSE(copy(*source, *target));
        const std::string reason = source->admin().getErrorMessage().str();
        EXPECT_NE(reason.find("RL1962"), std::string::npos) << reason;
        EXPECT_EQ(target->rows(jobs), jobsBefore);
        EXPECT_EQ(target->rows(categories), categoriesBefore);
        expectUnreachedTexts();
        EXPECT_EQ(distribution(*target, "FRQDST0"), distribution(*source, "FRQDST0"));
        EXPECT_EQ(chunkCount(*target, replacedReference), 0);
        EXPECT_FALSE(target->tableExists("FRQDST9"));
        EXPECT_EQ(chunkCount(*target, targetOnlyReference), 0);

        // Mended, the source copies whole; the old rows' chunks are gone with them.
        source->exec("DELETE FROM " + source->qualified("GCATS") + " WHERE GC_ID = 5");
        ASSERT_TRUE(copy(*source, *target)) << source->admin().getErrorMessage().str();
        EXPECT_EQ(target->rows(jobs), std::vector<std::string>{"2|0|2.5|" + textOf(300, 'J')});
        EXPECT_EQ(target->rows(categories), std::vector<std::string>{});
        EXPECT_EQ(chunkCount(*target, jobReference), 0);
        EXPECT_EQ(chunkCount(*target, categoryReference), 0);
        EXPECT_GT(chunkCount(*target, settingReference), 0);
        expectUnreachedTexts();
      });
  EXPECT_GT(routes, 0);
}

// Every distribution table a repository holds (numbers 0 to 9), by key: its rows, then the
// columns of its indexes (index names differ by route).
std::map<std::string, std::vector<std::string>> distributionTables(DistributionRepository& on) {
  std::map<std::string, std::vector<std::string>> tables;
  for (const char* letters : {"FRQDST", "HSM", "HCM"}) {
    for (int n = 0; n <= 9; ++n) {
      const std::string key = zrbFormat("%s%d", letters, n);
      if (!on.tableExists(key)) continue;
      std::vector<std::string> content = on.rows("SELECT * FROM " + on.qualified(key));
      std::vector<std::string> indexed;
      for (const std::string& index : on.indexes(key)) {
        indexed.push_back("index on " + index.substr(index.find(':') + 1));
      }
      std::sort(indexed.begin(), indexed.end());
      content.insert(content.end(), indexed.begin(), indexed.end());
      tables[key] = std::move(content);
    }
  }
  return tables;
}

// A copy that fails once the distribution tables are copied, before the FLD rows numbering them
// are, leaves the target holding tables its FLD rows do not number. Once the source is mended the
// copy run again replaces them, on every route, and the target then holds what the source holds:
// its catalogue rows and its distribution tables with their rows and indexes. A table only the
// target holds goes and one the source holds without a FLD or HGMETA row comes, whatever the
// rows of either side say.
TEST_F(RepositoryCopyTest, ACopyRunAgainAfterAFailedOneCompletesOnEveryRoute) {
  const int routes =
      onEveryRoute([&](DistributionRepository* source, DistributionRepository* target) {
        const int64_t count = 6;
        const double pct = 0.25;
        for (int id : {1, 2, 5}) {
          source->exec(
              "INSERT INTO " + source->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (?, 1)", {id});
        }
        source->createFrequencyTable(2, {{"two", &count, &pct}, {"deux", &count, nullptr}});
        source->createFrequencyTable(5, {{"five", &count, nullptr}});
        makeHistogram(*source, "HCM6", 1, false);
        target->createFrequencyTable(9, {{"nine", &count, nullptr}});
        makeHistogram(*target, "HSM4", 2, true);
        // A category whose long name lost its chunks fails the copy at GCATS, before FLD.
        addDamagedCategory(*source, 5);
        const auto sourceTables = distributionTables(*source);
        ASSERT_EQ(sourceTables.size(), 3u);
        const std::string fields = "SELECT FLD_ID FROM " + target->qualified("FLD");

        EXPECT_FALSE(copy(*source, *target));
        const std::string reason = source->admin().getErrorMessage().str();
        EXPECT_NE(reason.find("RL1962"), std::string::npos) << reason;
        EXPECT_EQ(distributionTables(*target), sourceTables);
        EXPECT_EQ(target->rows(fields), std::vector<std::string>{});

        source->exec("DELETE FROM " + source->qualified("GCATS") + " WHERE GC_ID = 5");
        // Run again, and once more over the whole copy.
        for (int run = 1; run <= 2; ++run) {
          SCOPED_TRACE(run);
          ASSERT_TRUE(copy(*source, *target)) << source->admin().getErrorMessage().str();
          EXPECT_EQ(target->catalogueContent(), source->catalogueContent());
          EXPECT_EQ(target->rows(fields), (std::vector<std::string>{"1", "2", "5"}));
          EXPECT_EQ(distributionTables(*target), sourceTables);
        }
      });
  EXPECT_GT(routes, 0);
}

// Rows first to last through the data access's bulk load into the table of key.
void loadRows(DistributionRepository& on, std::string_view key,
              const std::vector<ReposColumnInfo>& columns, int first, int last,
              const std::function<std::vector<StatementParam>(int)>& row) {
  ReposDataAccess& data = on.data();
  ASSERT_TRUE(data.bulkLoadBegin(5000, data.getTableName(key, false), &columns))
      << data.getLastError().str();
  for (int i = first; i <= last; ++i) {
    ASSERT_TRUE(data.bulkLoadRow(row(i))) << data.getLastError().str();
  }
  ASSERT_TRUE(data.bulkLoadEnd(true)) << data.getLastError().str();
}

// Tables of several batches of a server's cursor (its first batch is of 1,000 rows) copy whole on
// every route: a catalogue table of 3,000 rows and a frequency table of 5,001 rows, whose row
// 3,000 holds a long text. That text damaged fails the copy in a later batch: the target keeps
// its earlier copy and the source is left in no transaction. Mended, the source copies again
// inside a transaction its host holds open, which stays open and commits.
TEST_F(RepositoryCopyTest, TablesOfSeveralBatchesCopyWholeOnEveryRoute) {
  constexpr int kJobs = 3'000;
  constexpr int kLongAt = 3'000;
  constexpr int kValues = 5'001;
  const std::vector<ReposColumnInfo> jobColumns = {
      column("JOB_ID", ZRB_TYPE_INTEGER), column("RPT_ID", ZRB_TYPE_INTEGER),
      column("JOB_DATE", ZRB_TYPE_REAL), column("JOB_DESC", ZRB_TYPE_STRING, 255)};
  const std::vector<ReposColumnInfo> valueColumns = {column("FR_VALUE", ZRB_TYPE_STRING, 255),
                                                     column("FR_COUNT", ZRB_TYPE_INTEGER)};
  const auto job = [](int i) -> std::vector<StatementParam> {
    return {i, 1, 45000.5, zrbFormat("job %d", i)};
  };
  const auto value = [](int i) -> std::vector<StatementParam> {
    return {zrbFormat("value %d", i), i};
  };
  const int routes = onEveryRoute([&](DistributionRepository* source,
                                      DistributionRepository* target) {
    loadRows(*source, "JOB", jobColumns, 1, kJobs, job);
    source->exec("INSERT INTO " + source->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (1, 1)");
    source->createFrequencyTable(1, {});
    // The rows before the long one, the long one (kept in chunks on every route), the rest.
    loadRows(*source, "FRQDST1", valueColumns, 1, kLongAt - 1, value);
    const std::string reference = keptInChunks(*source, textOf(70'000, 'b'));
    source->exec("INSERT INTO " + source->qualified("FRQDST1") + " (FR_VALUE, FR_COUNT) VALUES ('" +
                     reference + "', ?)",
                 {kLongAt});
    loadRows(*source, "FRQDST1", valueColumns, kLongAt + 1, kValues, value);
    // Every row, and the two indexes.
    const size_t frequencyLines = kValues + 2;

    ASSERT_TRUE(copy(*source, *target)) << source->admin().getErrorMessage().str();
    EXPECT_EQ(target->catalogueContent(), source->catalogueContent());
    const auto copied = distributionTables(*target);
    EXPECT_EQ(copied, distributionTables(*source));
    ASSERT_EQ(copied.count("FRQDST1"), 1u);
    EXPECT_EQ(copied.at("FRQDST1").size(), frequencyLines);

    int referenceId = 0;
    ASSERT_TRUE(rdaParseLongTextReference(reference, &referenceId));
    source->exec("DELETE FROM " + source->qualified("BIGSTR") + " WHERE BS_REFID = ?",
                 {referenceId});
    EXPECT_FALSE(copy(*source, *target));
    const std::string reason = source->admin().getErrorMessage().str();
    EXPECT_NE(reason.find("RL1962"), std::string::npos) << reason;
    EXPECT_EQ(distributionTables(*target), copied);
    EXPECT_FALSE(source->data().inTransaction());

    source->exec("DELETE FROM " + source->qualified("FRQDST1") + " WHERE FR_COUNT = ?", {kLongAt});
    ASSERT_TRUE(source->data().beginTransaction());
    EXPECT_TRUE(copy(*source, *target)) << source->admin().getErrorMessage().str();
    EXPECT_TRUE(source->data().inTransaction());
    EXPECT_TRUE(source->data().endTransaction(true)) << source->data().getLastError().str();
    const auto tables = distributionTables(*target);
    EXPECT_EQ(tables, distributionTables(*source));
    ASSERT_EQ(tables.count("FRQDST1"), 1u);
    EXPECT_EQ(tables.at("FRQDST1").size(), frequencyLines - 1);
  });
  EXPECT_GT(routes, 0);
}

// A copy takes the same memory at ten times the rows: it reads each table of the source as it
// writes it, a catalogue table and a distribution table alike, from a file and from a server. Each
// copy runs in a host process of its own (with a small sanitizer quarantine), whose peak is its
// own. The target is a file: the engine of the target does not change what the copy holds, its
// loads going in batches.
TEST_F(RepositoryCopyTest, ACopyTakesTheSameMemoryAtTenTimesTheRows) {
  const auto where = [](DistributionRepository& on) {
    return on.isDatabase() ? std::pair(on.place().connectionText(), on.place().prefix("PX"))
                           : std::pair(on.place().file(), std::string("-"));
  };
  const std::vector<ReposColumnInfo> jobColumns = {column("JOB_ID", ZRB_TYPE_INTEGER),
                                                   column("JOB_DATE", ZRB_TYPE_REAL),
                                                   column("JOB_DESC", ZRB_TYPE_STRING, 255)};
  const std::vector<ReposColumnInfo> valueColumns = {column("FR_VALUE", ZRB_TYPE_STRING, 255),
                                                     column("FR_COUNT", ZRB_TYPE_INTEGER)};
  // A job described at some length, as jobs are: a table held whole would take tens of MB more.
  const std::string description = textOf(150, 'a');
  int engines = 0;
  for (RdaEngine engine : {RdaEngine::kSqliteFile, RdaEngine::kDacPostgres}) {
    SCOPED_TRACE(::testing::PrintToString(engine));
    std::vector<long> peaks;
    for (int rows : {16'000, 160'000}) {
      SCOPED_TRACE(rows);
      auto source = current(engine, "source-uuid");
      if (source == nullptr) break;  // no PostgreSQL server
      auto target = current(RdaEngine::kSqliteFile, "target-uuid");
      ASSERT_NE(target, nullptr);
      loadRows(*source, "JOB", jobColumns, 1, rows, [&](int i) -> std::vector<StatementParam> {
        return {i, 45000.5, zrbFormat("job %d: %s", i, description)};
      });
      source->exec("INSERT INTO " + source->qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (1, 1)");
      source->createFrequencyTable(1, {});
      loadRows(*source, "FRQDST1", valueColumns, 1, rows, [](int i) -> std::vector<StatementParam> {
        return {zrbFormat("value %d", i), i};
      });
      const auto [from, fromOwner] = where(*source);
      const auto [to, toOwner] = where(*target);
      std::FILE* out =
          ::popen(("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=1 " ZR_COPY_HELPER " peak '" +
                   from + "' '" + fromOwner + "' '" + to + "' '" + toOwner + "'")
                      .c_str(),
                  "r");
      ASSERT_NE(out, nullptr);
      long peak = -1;
      char line[256] = {};
      while (std::fgets(line, sizeof line, out) != nullptr) {
        if (std::string_view(line).starts_with("peak ")) peak = std::atol(line + 5);
      }
      ASSERT_EQ(::pclose(out), 0);
      ASSERT_GT(peak, 0);
      peaks.push_back(peak);
      const std::string counted =
          std::to_string(rows) + "|" + std::to_string(int64_t{rows} * (rows + 1) / 2);
      EXPECT_EQ(target->rows("SELECT COUNT(*), SUM(JOB_ID) FROM " + target->qualified("JOB")),
                std::vector<std::string>{counted});
      EXPECT_EQ(target->rows("SELECT COUNT(*), SUM(FR_COUNT) FROM " + target->qualified("FRQDST1")),
                std::vector<std::string>{counted});
    }
    if (peaks.size() < 2) continue;
    ++engines;
    EXPECT_LT(peaks[1] - peaks[0], 16 * 1024)
        << "kB more at ten times the rows, from " << peaks[0] << " kB";
  }
  EXPECT_GT(engines, 0);
}

class TraceRecorder final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString& message) override { lines.push_back(message.str()); }
  bool has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool hasEnding(const std::string& end) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.ends_with(end); });
  }
  std::vector<std::string> lines;
};

// The catalogue tables' statements, row counts and failures reach the status callback of the
// administration object that copies; a distribution table's reach the target repository's own.
TEST_F(RepositoryCopyTest, StatementsAndRowCountsReachTheirCallbacks) {
  TraceRecorder copying;
  TraceRecorder targetOwn;
  auto source = current(RdaEngine::kSqliteFile, "source-uuid");
  auto target = current(RdaEngine::kSqliteFile, "target-uuid");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  seedSource(*source);
  target->admin().setStatusCallback(&targetOwn);
  RepositoryPtr into(target->admin().openFileRepository(ZrbString(target->place().file()), true));
  ASSERT_NE(into, nullptr) << target->admin().getErrorMessage().str();
  source->admin().setStatusCallback(&copying);

  ASSERT_TRUE(source->admin().copyRepository(&source->repository(), into.get()))
      << source->admin().getErrorMessage().str();
  const std::string job = target->qualified("JOB");
  const std::string frequency = target->qualified("FRQDST1");
  EXPECT_TRUE(copying.has("DELETE FROM " + job));
  EXPECT_TRUE(copying.hasEnding(" FROM " + source->qualified("JOB")));
  EXPECT_TRUE(std::any_of(copying.lines.begin(), copying.lines.end(), [&](const std::string& l) {
    return l.starts_with("INSERT INTO " + job + " (");
  }));
  EXPECT_TRUE(copying.has("Inserted: 2 rows"));
  EXPECT_FALSE(copying.hasEnding(" FROM " + source->qualified("FRQDST1")));
  EXPECT_TRUE(targetOwn.hasEnding(" FROM " + source->qualified("FRQDST1")));
  EXPECT_TRUE(
      std::any_of(targetOwn.lines.begin(), targetOwn.lines.end(),
                  [&](const std::string& l) { return l.starts_with("INSERT INTO " + frequency); }));
  EXPECT_TRUE(targetOwn.has("Inserted: 2 rows"));
  EXPECT_FALSE(targetOwn.has("DELETE FROM " + job));

  // A row the target refuses: the reason goes to the copying object's callback.
  target->exec("CREATE TRIGGER NO_JOB_TWO BEFORE INSERT ON " + job +
               " WHEN NEW.JOB_ID = 2 BEGIN SELECT RAISE(ABORT, 'job 2 refused'); END");
  copying.lines.clear();
  EXPECT_FALSE(source->admin().copyRepository(&source->repository(), into.get()));
  const std::string reason = source->admin().getErrorMessage().str();
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(copying.has(reason)) << reason;

  into.reset();
  source->admin().setStatusCallback(nullptr);
  target->admin().setStatusCallback(nullptr);
}

}  // namespace
