// Copies into a file repository killed at seeded moments: every table of the target is left
// either as it was, its long texts readable, or whole as copied, and BIGSTR keeps no chunk that no
// row names; a copy run again after kills completes, the target then as the source is. Each copy
// runs in a helper host process (zr_copy_helper) that reports when it reaches a chosen
// statement line, so where the kills fall does not hang on the machine's speed; ZR_COPY_KILL_SEED
// replays a run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "catalog/repos_catalog.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "tests/admin/distribution_fixture.h"
#include "tests/support/long_run.h"

namespace {

// Every table of a repository as its rows (values joined by '|', long texts read whole, sorted),
// by table key; a table whose rows cannot all be read holds the reason instead.
using TableRows = std::map<std::string, std::vector<std::string>>;

constexpr const char* kDistributionLetters[] = {"FRQDST", "HSM", "HCM"};
constexpr int kHighestDistributionNumber = 9;

std::string patterned(size_t n, char first) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>(first + i % 23);
  return text;
}

// The keys of the tables the copy may change or must keep: both catalogues' tables but BIGSTR,
// and the distribution tables that exist, each with its columns.
std::vector<std::pair<std::string, std::vector<ReposColumnInfo>>> tablesWithColumns(
    ReposDataAccess& data) {
  std::vector<std::string> keys;
  std::string table;
  for (const std::span<const ReposColumnDef> rows : {reposTableDefRows(), ncoaTableDefRows()}) {
    for (const ReposColumnDef& row : rows) {
      if (row.table == nullptr || table == row.table) continue;
      table = row.table;
      if (table != "BIGSTR") keys.push_back(table);
    }
  }
  for (const char* letters : kDistributionLetters) {
    for (int n = 0; n <= kHighestDistributionNumber; ++n)
      keys.push_back(zrbFormat("%s%d", letters, n));
  }
  std::vector<std::pair<std::string, std::vector<ReposColumnInfo>>> tables;
  for (const std::string& key : keys) {
    std::vector<ReposColumnInfo> columns;
    EXPECT_TRUE(data.findColumns(ZrbString(key), columns)) << data.getLastError().str();
    if (!columns.empty()) tables.emplace_back(key, std::move(columns));
  }
  return tables;
}

std::vector<std::string> readRows(ReposDataAccess& data, const std::string& sql) {
  ReposCursorPtr cursor(data.paramSelect(ZrbString(sql)));
  if (cursor == nullptr) return {"(unreadable) " + data.getLastError().str()};
  std::vector<std::string> out;
  int step;
  while ((step = cursor->next()) == kReposCursorRow) {
    std::string line;
    for (int c = 0; c < cursor->getNumCols(); ++c) {
      if (c > 0) line += '|';
      line += cursor->isNull(c) ? "NULL" : cursor->getValue(c).asString().str();
    }
    out.push_back(std::move(line));
  }
  if (step != kReposCursorEnd) return {"(unreadable) " + data.getLastError().str()};
  std::sort(out.begin(), out.end());
  return out;
}

// Every table's rows, and the long-text ids that BIGSTR holds chunks of but no row names.
TableRows tablesOf(ReposDataAccess& data, std::vector<int>* orphans = nullptr) {
  TableRows tables;
  std::set<int> named;
  for (const auto& [key, columns] : tablesWithColumns(data)) {
    const std::string name = data.getTableName(key, true).str();
    std::string sql = "SELECT * FROM " + name;
    // The target's long-text counter moves with every long text it stores, copied or not.
    if (key == "UCURID") sql += " WHERE NI_KEY <> 'BIGSTR'";
    tables[key] = readRows(data, sql);
    if (orphans == nullptr) continue;
    // The stored form of every text column that may hold a reference: a leading character keeps
    // the cursor from expanding it.
    std::string values, matches;
    for (const ReposColumnInfo& column : columns) {
      if (column.type != ZRB_TYPE_STRING) continue;
      values += (values.empty() ? "'x' || " : ", 'x' || ") + column.name.str();
      matches += (matches.empty() ? "" : " OR ") + column.name.str() + " LIKE '" +
                 std::string(kRdaLongTextPrefix) + "%'";
    }
    if (values.empty()) continue;
    for (const std::string& row :
         readRows(data, "SELECT " + values + " FROM " + name + " WHERE " + matches)) {
      size_t start = 0;
      while (start <= row.size()) {
        const size_t end = std::min(row.find('|', start), row.size());
        int id = 0;
        const std::string_view stored = std::string_view(row).substr(start, end - start);
        if (stored.size() > 1 && rdaParseLongTextReference(stored.substr(1), &id)) {
          named.insert(id);
        }
        start = end + 1;
      }
    }
  }
  if (orphans == nullptr) return tables;
  for (const std::string& id :
       readRows(data, "SELECT DISTINCT BS_REFID FROM " + data.getTableName("BIGSTR", true).str())) {
    if (named.count(std::stoi(id)) == 0) orphans->push_back(std::stoi(id));
  }
  return tables;
}

int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class RepositoryCopyKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skipReason;
    source_ = DistributionRepository::create(RdaEngine::kSqliteFile, &skipReason);
    target_ = DistributionRepository::create(RdaEngine::kSqliteFile, &skipReason);
    ASSERT_NE(source_, nullptr) << skipReason;
    ASSERT_NE(target_, nullptr) << skipReason;
  }

  // The source: 600 jobs (every 40th with a description of 70,000 bytes kept in chunks), 200
  // categories, fields 1 to 3 and their frequency tables.
  void seedSource() {
    DistributionRepository& on = *source_;
    ASSERT_TRUE(on.data().beginTransaction(true, nullptr));
    for (int id = 1; id <= 600; ++id) {
      if (id % 40 == 0) {
        insertWithLongText(on, "JOB", "JOB_ID, RPT_ID, JOB_DATE", zrbFormat("%d, 1, %d.5", id, id),
                           "JOB_DESC", patterned(70'000 + id, static_cast<char>('A' + id % 20)));
      } else {
        on.exec("INSERT INTO " + on.qualified("JOB") +
                    " (JOB_ID, RPT_ID, JOB_DATE, JOB_DESC) VALUES (?,?,?,?)",
                {id, 1, id + 0.5, zrbFormat("job %d", id)});
      }
    }
    for (int id = 1; id <= 200; ++id) {
      on.exec("INSERT INTO " + on.qualified("GCATS") + " (GC_ID, GCNAME, GCDESC) VALUES (?,?,?)",
              {id, zrbFormat("category %d", id), patterned(200, 'c')});
    }
    for (int id = 1; id <= 3; ++id) {
      on.exec("INSERT INTO " + on.qualified("FLD") + " (FLD_ID, TBL_ID, FLD_NAME) VALUES (?,?,?)",
              {id, 1, zrbFormat("field %d", id)});
    }
    ASSERT_TRUE(on.data().endTransaction(true)) << on.data().getLastError().str();
    const int64_t count = 7;
    std::vector<std::string> values;
    for (int i = 0; i < 300; ++i) values.push_back(zrbFormat("value %d", i));
    std::vector<DistributionRepository::FrequencyRow> rows;
    for (const std::string& value : values) rows.push_back({value.c_str(), &count, nullptr});
    on.createFrequencyTable(1, rows);
    on.createFrequencyTable(3, {{"three", &count, nullptr}});
  }

  // The target: five jobs and three categories whose long texts are kept in chunks, field 2 with
  // a frequency table holding a long value, a frequency table no field numbers holding another,
  // and a long setting.
  void seedTarget() {
    DistributionRepository& on = *target_;
    for (int id = 1; id <= 5; ++id) {
      insertWithLongText(on, "JOB", "JOB_ID, RPT_ID, JOB_DATE", zrbFormat("%d, 0, 1.5", id),
                         "JOB_DESC", patterned(70'015 + id, static_cast<char>('A' + id)));
    }
    for (int id = 1; id <= 3; ++id) {
      insertWithLongText(on, "GCATS", "GC_ID", std::to_string(id), "GCNAME",
                         patterned(66'000 + id, static_cast<char>('K' + id)));
    }
    on.exec("INSERT INTO " + on.qualified("FLD") + " (FLD_ID, TBL_ID) VALUES (2, 1)");
    on.createFrequencyTable(2, {});
    insertWithLongText(on, "FRQDST2", "FR_COUNT", "1", "FR_VALUE", patterned(66'000, 'V'));
    on.createFrequencyTable(8, {});
    insertWithLongText(on, "FRQDST8", "FR_COUNT", "8", "FR_VALUE", patterned(66'008, 'W'));
    insertWithLongText(on, "KEYVAL", "V_KEY", "'LONG_SETTING'", "V_VALUE", patterned(66'000, 'S'));
  }

  // A row whose text column takes a long text kept in chunks (written by writeBigString, its
  // reference put in as a literal, as a copy writes it).
  void insertWithLongText(DistributionRepository& on, const char* table, const std::string& columns,
                          const std::string& values, const char* textColumn,
                          const std::string& text) {
    ZrbString reference;
    ASSERT_TRUE(on.data().writeBigString(ZrbString(text), &reference, nullptr))
        << on.data().getLastError().str();
    ASSERT_TRUE(reference.startsWith(std::string(kRdaLongTextPrefix)));
    on.exec(zrbFormat("INSERT INTO %s (%s, %s) VALUES (%s, '%s')", on.qualified(table), columns,
                      textColumn, values, reference));
  }

  // A helper process copying the source into the work file; it tells the parent through the
  // pipe when it reaches statement line signalAt (0: the number of lines once it is done).
  // *reading receives the pipe's end to read.
  pid_t startCopy(int signalAt, int* reading) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const std::string source = source_->place().file();
    const std::string line = std::to_string(signalAt);
    const std::string descriptor = std::to_string(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ends[0]);
      ::execl(ZR_COPY_HELPER, ZR_COPY_HELPER, source.c_str(), work_.c_str(), line.c_str(),
              descriptor.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[1]);
    *reading = ends[0];
    return child;
  }

  // What the helper writes to the pipe until it closes it (at its end).
  static std::string readAll(int reading, size_t atMost) {
    std::string bytes;
    char buffer[64];
    while (bytes.size() < atMost) {
      const ssize_t got = ::read(reading, buffer, std::min(sizeof buffer, atMost - bytes.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
  }

  // The pristine target back at the work path, with no journal of a killed copy beside it.
  void restore() {
    std::filesystem::remove(work_ + "-journal");
    std::filesystem::remove(work_);
    folder_.write("target.db", pristine_);
  }

  enum class Outcome { kOld, kCopied, kMixed, kBroken };
  // Opens the work file as a host would and compares every table with the old target and the
  // source.
  Outcome check(const TableRows& old, const TableRows& copied, const std::string& round) {
    SCOPED_TRACE(round);
    AdminPtr admin(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
    RepositoryPtr opened(admin->openFileRepository(ZrbString(work_), true));
    EXPECT_NE(opened, nullptr) << admin->getErrorMessage().str();
    if (opened == nullptr) return Outcome::kBroken;
    ReposDataAccess& data = *static_cast<RepositoryImpl*>(opened.get())->dataAccess();
    std::vector<int> orphans;
    const TableRows now = tablesOf(data, &orphans);
    bool allOld = true;
    bool allCopied = true;
    bool broken = false;
    std::set<std::string> keys;
    for (const auto& tables : {&old, &copied, &now}) {
      for (const auto& [key, rows] : *tables) keys.insert(key);
    }
    for (const std::string& key : keys) {
      const auto at = [&](const TableRows& tables) {
        const auto found = tables.find(key);
        return found == tables.end() ? std::vector<std::string>{"(no table)"} : found->second;
      };
      const std::vector<std::string> rows = at(now);
      // The copy keeps the target's settings and INFO rows.
      const bool kept = key == "KEYVAL" || key == "INFO";
      const bool asOld = rows == at(old);
      const bool asCopied = !kept && rows == at(copied);
      allOld = allOld && asOld;
      allCopied = allCopied && (kept ? asOld : asCopied);
      if (!asOld && !asCopied) {
        broken = true;
        ADD_FAILURE() << key << " is neither as it was nor as copied: " << rows.size()
                      << " rows, the first " << (rows.empty() ? "" : rows[0].substr(0, 80));
      }
    }
    EXPECT_TRUE(orphans.empty()) << orphans.size()
                                 << " long texts have chunks but no row, the first "
                                 << (orphans.empty() ? 0 : orphans[0]);
    if (broken || !orphans.empty()) return Outcome::kBroken;
    return allCopied ? Outcome::kCopied : allOld ? Outcome::kOld : Outcome::kMixed;
  }

  std::unique_ptr<DistributionRepository> source_;
  std::unique_ptr<DistributionRepository> target_;
  TempDir folder_{true};
  std::string work_ = folder_.file("target.db");
  std::string pristine_;
};

TEST_F(RepositoryCopyKillTest, AKilledCopyLeavesEveryTableAsItWasOrWholeAsCopied) {
  uint64_t seed = std::random_device{}();
  if (const char* given = std::getenv("ZR_COPY_KILL_SEED")) seed = std::stoull(given);
  std::cout << "ZR_COPY_KILL_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("ZR_COPY_KILL_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);

  ASSERT_NO_FATAL_FAILURE(seedSource());
  ASSERT_NO_FATAL_FAILURE(seedTarget());
  const TableRows copied = tablesOf(source_->data());
  const TableRows old = tablesOf(target_->data());
  std::vector<int> orphans;
  tablesOf(target_->data(), &orphans);
  ASSERT_TRUE(orphans.empty());
  ASSERT_EQ(old.at("JOB").size(), 5u);
  pristine_ = TempDir::read(target_->place().file());
  restore();

  // One copy that is not killed gives the number of statement lines the kills choose from.
  int reading = -1;
  const pid_t counting = startCopy(0, &reading);
  ASSERT_GT(counting, 0);
  const std::string counted = readAll(reading, 32);
  ::close(reading);
  const int status = waitFor(counting);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(check(old, copied, "unkilled"), Outcome::kCopied);
  const int lines = std::atoi(counted.c_str());
  ASSERT_GT(lines, 100) << counted;

  // A kill comes at a chosen statement line, at once or after up to 10 ms more of the copy. Kills
  // come in chains of one to three, each falling on what the one before left (the first on the
  // pristine target); a chain ends with a copy run to its end on what the last kill left, which
  // goes through and leaves the target as the source is, its distribution tables included.
  std::uniform_int_distribution<int> line(1, lines);
  std::uniform_int_distribution<int> lateBy(0, 10000);
  std::uniform_int_distribution<int> chainLength(1, 3);
  std::map<Outcome, int> outcomes;
  // A few kills in the default run; the long target's 32 find the rare statement line.
  const int kills = longRun() ? 32 : 6;
  int chains = 0;
  for (int kill = 0; kill < kills; ++chains) {
    restore();
    const int chain = std::min(chainLength(random), kills - kill);
    std::string rounds;
    for (int link = 0; link < chain; ++link, ++kill) {
      const int at = line(random);
      const int late = random() % 2 == 0 ? 0 : lateBy(random);
      const std::string round =
          zrbFormat("kill %d at line %d of %d, %d us later", kill, at, lines, late);
      rounds += (rounds.empty() ? "" : "; ") + round;
      const pid_t child = startCopy(at, &reading);
      ASSERT_GT(child, 0);
      const bool reached = readAll(reading, 1).size() == 1;
      ::close(reading);
      if (reached) {
        std::this_thread::sleep_for(std::chrono::microseconds(late));
        ::kill(child, SIGKILL);
      }
      const int ended = waitFor(child);
      // A helper that ended before the kill must have copied.
      if (WIFEXITED(ended)) {
        ASSERT_EQ(WEXITSTATUS(ended), 0) << round;
      }
      const Outcome outcome = check(old, copied, round);
      ASSERT_NE(outcome, Outcome::kBroken) << round;
      ++outcomes[outcome];
    }
    const std::string after = "a copy run to its end after " + rounds;
    const pid_t again = startCopy(0, &reading);
    ASSERT_GT(again, 0);
    readAll(reading, 32);
    ::close(reading);
    const int ended = waitFor(again);
    ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << after << ": status " << ended;
    ASSERT_EQ(check(old, copied, after), Outcome::kCopied) << after;
  }
  std::cout << kills << " kills in " << chains << " chains left " << outcomes[Outcome::kOld]
            << " targets as they were, " << outcomes[Outcome::kMixed] << " part copied, "
            << outcomes[Outcome::kCopied] << " whole copies; each chain's copy run again completed"
            << std::endl;
}

}  // namespace
