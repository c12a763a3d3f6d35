// Exports racing a delete made by another connection (a second repository object on another
// thread, or another process): every export that succeeds holds the whole object as it was at one
// moment, and imports into a fresh repository as that whole object; every other export fails as
// "not found". Run on a SQLite file and on PostgreSQL.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/rule_documents_fixture.h"
#include "zorvanex/zr_profile_store.h"

namespace {

constexpr int kRuleFields = 20;
constexpr int kJobSources = 2;
constexpr int kTablesPerSource = 3;
// Rounds of seed, race and delete per object kind: each round's delete lands somewhere among the
// exports running beside it.
constexpr int kRounds = 4;
// Exports after the delete was reported, before the test gives up waiting for "not found".
constexpr int kExportsAfterDelete = 3;

// What one kind of object needs for the race.
struct ObjectKind {
  const char* type;
  // The uuid of round's object: uuidPrefix and the round.
  const char* uuidPrefix;
  // Seeds one object through repository's stores; its id.
  std::function<int(Repository& repository, int round)> seed;
  // Deletes it through another repository object.
  std::function<bool(Repository& repository, int id)> remove;
  // Empty when the document holds the whole object; else what is missing.
  std::function<std::string(RepositoryMetadataObject* root)> missing;
  // Empty when the repository holds the whole imported object; else what is missing.
  // Empty when into holds the whole imported object of that name; else what is missing.
  std::function<std::string(FreshRepository& into, const std::string& name)> missingAfterImport;
};

std::string countMismatch(const std::string& what, size_t expected, size_t found) {
  return expected == found
             ? std::string()
             : what + ": " + std::to_string(found) + " of " + std::to_string(expected);
}

const ObjectKind kRuleKind = {
    "Rule",
    "rule-uuid-",
    [](Repository& repository, int round) {
      const ZrReleasePtr<CommonRepositoryDataAccess> common(repository.getCommonDataAccess());
      const std::string name = "raced-" + std::to_string(round);
      const int id = common->insertRule(name, "T", "1=1", "", "", "author",
                                        "rule-uuid-" + std::to_string(round), 0, "", name);
      for (int field = 1; field <= kRuleFields; ++field) {
        EXPECT_TRUE(common->insertRuleField(id, "F" + std::to_string(field), "a field"));
      }
      return id;
    },
    [](Repository& repository, int id) {
      const ZrReleasePtr<CommonRepositoryDataAccess> common(repository.getCommonDataAccess());
      return common != nullptr && common->deleteRule(id);
    },
    [](RepositoryMetadataObject* root) {
      return countMismatch("fields", kRuleFields, childrenOf(root, "Fields").size());
    },
    [](FreshRepository& into, const std::string& name) {
      const Strings fields =
          into.rows("SELECT F.FI_NAME FROM " + into.table("RUFIME") + " F, " + into.table("RULE") +
                        " R WHERE F.RU_ID = R.RU_ID AND R.RU_DESC = ?",
                    {ZrbString(name)});
      return countMismatch("fields", kRuleFields, fields.size());
    },
};

const ObjectKind kJobKind = {
    "ProfileJob",
    "job-uuid-",
    [](Repository& repository, int round) {
      const ZrReleasePtr<ProfileRepositoryDataAccess> store(repository.getProfileDataAccess());
      const std::string name = "raced-" + std::to_string(round);
      const int job = store->insertProfileJob(name, "", "job-uuid-" + std::to_string(round), 1.0,
                                              1.0, "", "", 0);
      for (int source = 0; source < kJobSources; ++source) {
        const int dsn = store->insertProfileJobDSN(job, "S" + std::to_string(source),
                                                   "DSN=s" + std::to_string(source), "N");
        for (int table = 0; table < kTablesPerSource; ++table) {
          EXPECT_GT(store->insertProfileJobTable(job, dsn, "", "dbo", "T" + std::to_string(table),
                                                 "", "", "", 1, "", "", "", 0, 0, 0, "", 0, 0, ""),
                    0);
        }
      }
      return job;
    },
    [](Repository& repository, int id) {
      const ZrReleasePtr<ProfileRepositoryDataAccess> store(repository.getProfileDataAccess());
      return store != nullptr && store->deleteProfileJob(id);
    },
    [](RepositoryMetadataObject* root) {
      const std::vector<RepositoryMetadataObject*> sources = childrenOf(root, "DSNs");
      std::string missing = countMismatch("data sources", kJobSources, sources.size());
      for (RepositoryMetadataObject* source : sources) {
        const std::string tables =
            countMismatch("tables", kTablesPerSource, childrenOf(source, "Tables").size());
        if (!tables.empty()) missing += (missing.empty() ? "" : "; ") + tables;
      }
      return missing;
    },
    [](FreshRepository& into, const std::string& name) {
      const Strings tables =
          into.rows("SELECT T.TBL_ID FROM " + into.table("JTABLE") + " T, " + into.table("JSETUP") +
                        " J WHERE T.SU_ID = J.SU_ID AND J.SU_NAME = ?",
                    {ZrbString(name)});
      return countMismatch("tables", kJobSources * kTablesPerSource, tables.size());
    },
};

// Where the delete comes from.
enum class Deleter { kThread, kProcess };

struct RaceCase {
  const ObjectKind* kind;
  Deleter deleter;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
  *out << c.kind->type << (c.deleter == Deleter::kThread ? "ByThread" : "ByProcess");
}

struct Outcomes {
  std::vector<std::string> documents;  // every successful export
  std::vector<std::string> failures;   // every failed export's error
};

class ExportRaceTest : public ImportExportTest {
 protected:
  // Another repository object on the same place; null adds a failure.
  Repository* openAnother(RepositoryAdmin& admin) {
    Repository* other = fresh_->engine() == RepositoryEngine::kSqliteFile
                            ? admin.openFileRepository(fresh_->file(), false)
                            : admin.openRepository(fresh_->connection(), fresh_->owner(), false);
    EXPECT_NE(other, nullptr) << admin.getErrorMessage().str();
    return other;
  }

  // One export of the object; its document or its failure goes to outcomes. True on success.
  bool exportOnce(const ObjectKind& kind, int id, Outcomes& outcomes) {
    ZrbString document;
    ZrbString error;
    if (manager_->exportObject(id, kind.type, kind.uuidPrefix + std::to_string(round_), document,
                               error, nullptr)) {
      outcomes.documents.push_back(document.str());
      return true;
    }
    outcomes.failures.push_back(error.str());
    return false;
  }

  // Exports while a thread deletes the object through a second repository object, from the end
  // of the first export on, until an export begun after the delete fails.
  void raceWithThread(const ObjectKind& kind, int id, Repository& other, Outcomes& outcomes) {
    std::atomic<int> exported{0};
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
      exported.wait(0);
      EXPECT_TRUE(kind.remove(other, id));
      deleted = true;
    });
    exportUntilGone(
        kind, id, outcomes,
        [&] {
          exported = 1;
          exported.notify_one();
        },
        [&] { return deleted.load(); });
    deleter.join();
  }

  // The same with the delete made by another process, which opens the repository itself.
  void raceWithProcess(const ObjectKind& kind, int id, Outcomes& outcomes) {
    int go[2];
    int done[2];
    ASSERT_EQ(0, pipe(go));
    ASSERT_EQ(0, pipe(done));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child touches nothing of the parent's: its connections stay the parent's.
      close(go[1]);
      close(done[0]);
      RepositoryAdmin* admin = createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr);
      Repository* other = admin == nullptr ? nullptr
                          : fresh_->engine() == RepositoryEngine::kSqliteFile
                              ? admin->openFileRepository(fresh_->file(), false)
                              : admin->openRepository(fresh_->connection(), fresh_->owner(), false);
      char signal = 0;
      const bool ready = read(go[0], &signal, 1) == 1;
      const char result = ready && other != nullptr && kind.remove(*other, id) ? 'd' : 'f';
      if (other != nullptr) other->release();
      if (admin != nullptr) admin->release();
      const bool told = write(done[1], &result, 1) == 1;
      _exit(told && result == 'd' ? 0 : 1);
    }
    close(go[0]);
    close(done[1]);
    bool reported = false;
    char result = 0;
    exportUntilGone(
        kind, id, outcomes, [&] { EXPECT_EQ(1, write(go[1], "g", 1)); },
        [&] {
          if (reported) return true;
          pollfd waiting{done[0], POLLIN, 0};
          reported = poll(&waiting, 1, 0) == 1 && read(done[0], &result, 1) == 1;
          return reported;
        });
    close(go[1]);
    close(done[0]);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the delete failed";
    EXPECT_EQ('d', result);
  }

  // Exports until an export begun once gone() has answered true fails; started() is called
  // after the first export.
  void exportUntilGone(const ObjectKind& kind, int id, Outcomes& outcomes,
                       const std::function<void()>& started, const std::function<bool()>& gone) {
    const bool first = exportOnce(kind, id, outcomes);
    // The other side waits for this report whatever the export gave.
    started();
    ASSERT_TRUE(first) << outcomes.failures.back();
    int afterDelete = 0;
    while (afterDelete < kExportsAfterDelete) {
      const bool deletedBefore = gone();
      if (!exportOnce(kind, id, outcomes) && deletedBefore) return;
      if (deletedBefore) ++afterDelete;
    }
    ADD_FAILURE() << "the object was still exported after its delete";
  }

  // The number of the object being raced.
  int round_ = 0;
};

TEST_P(ExportRaceTest, AnExportRacingADeleteIsWholeOrNotFound) {
  // The last whole document of each case is imported here, as the whole object.
  std::string skipReason;
  const std::unique_ptr<FreshRepository> into =
      FreshRepository::create(fresh_->engine(), &skipReason);
  ASSERT_NE(into, nullptr) << skipReason;
  const ZrReleasePtr<RepositoryImportExportManager> importer(
      into->repository()->getImportExportManager());
  // Objects are numbered across the cases, so that every imported one has a name of its own.
  int seeded = 0;
  const RaceCase cases[] = {
      {&kRuleKind, Deleter::kThread},
      {&kRuleKind, Deleter::kProcess},
      {&kJobKind, Deleter::kThread},
      {&kJobKind, Deleter::kProcess},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    Outcomes outcomes;
    // The deleting thread's repository object, opened once for the rounds.
    const ZrReleasePtr<Repository> other(
        c.deleter == Deleter::kThread ? openAnother(fresh_->admin()) : nullptr);
    for (int round = 0; round < kRounds; ++round) {
      const int id = c.kind->seed(repository(), round_ = seeded++);
      ASSERT_GT(id, 0);
      if (c.deleter == Deleter::kThread) {
        ASSERT_NE(other, nullptr);
        raceWithThread(*c.kind, id, *other, outcomes);
      } else {
        raceWithProcess(*c.kind, id, outcomes);
      }
      if (HasFatalFailure()) return;
    }
    for (const std::string& document : outcomes.documents) {
      const ReadDocument read(document);
      ASSERT_NE(nullptr, read.root());
      EXPECT_EQ("", c.kind->missing(read.root())) << document;
    }
    EXPECT_FALSE(outcomes.failures.empty());
    for (const std::string& failure : outcomes.failures) {
      EXPECT_NE(std::string::npos, failure.find("not found")) << failure;
    }
    ZrbString error;
    ASSERT_TRUE(importer->importObject(outcomes.documents.back(), 0, error)) << error.str();
    EXPECT_EQ("", c.kind->missingAfterImport(*into, "raced-" + std::to_string(round_)));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportRaceTest, ::testing::ValuesIn(kFreshRepositoryEngines),
                         freshRepositoryName);

}  // namespace
