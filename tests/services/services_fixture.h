#ifndef ZORVANEX_TESTS_SERVICES_SERVICES_FIXTURE_H_
#define ZORVANEX_TESTS_SERVICES_SERVICES_FIXTURE_H_

// A created repository on each engine and the means to break it: a table moved out of the way
// (every statement on it fails, reads included), by this connection or another, and put back.

#include <gtest/gtest.h>

#include <string>

#include "admin/repository_impl.h"
#include "tests/support/fresh_repository.h"

class ServiceTest : public FreshRepositoryTest {
 protected:
  // The table of that key renamed for the life of the returned guard; with a column, that column
  // of the table renamed instead (statements that leave it out still run).
  class MovedTable {
   public:
    // byAnotherConnection: renamed through a second repository object on the same place, as
    // another program would do it, so that the test's own connection meets the change only when
    // its kept statements run again.
    MovedTable(ServiceTest& test, const std::string& key, bool byAnotherConnection = false,
               const std::string& column = "")
        : test_(test) {
      const std::string qualified = test.table(key);
      std::string away;
      if (column.empty()) {
        const bool quoted = qualified.back() == '"';
        const std::string renamed =
            quoted ? qualified.substr(0, qualified.size() - 1) + "_AWAY\"" : qualified + "_AWAY";
        away = "ALTER TABLE " + qualified + " RENAME TO " + lastPart(renamed);
        restore_ = "ALTER TABLE " + renamed + " RENAME TO " + lastPart(qualified);
      } else {
        restore_ = "ALTER TABLE " + qualified + " RENAME COLUMN " + column + "_AWAY TO " + column;
        away = "ALTER TABLE " + qualified + " RENAME COLUMN " + column + " TO " + column + "_AWAY";
      }
      if (byAnotherConnection) {
        other_ = test.fresh_->engine() == RepositoryEngine::kSqliteFile
                     ? test.fresh_->admin().openFileRepository(test.fresh_->file(), false)
                     : test.fresh_->admin().openRepository(test.fresh_->connection(),
                                                           test.fresh_->owner(), false);
        EXPECT_NE(other_, nullptr) << test.fresh_->admin().getErrorMessage().str();
      }
      run(away);
    }
    ~MovedTable() {
      run(restore_);
      if (other_ != nullptr) other_->release();
    }
    MovedTable(const MovedTable&) = delete;
    MovedTable& operator=(const MovedTable&) = delete;

   private:
    static std::string lastPart(const std::string& name) {
      const size_t dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(dot + 1);
    }
    void run(const std::string& sql) {
      if (other_ == nullptr) {
        test_.fresh_->exec(sql);
        return;
      }
      ReposDataAccess& dataAccess = *static_cast<RepositoryImpl*>(other_)->dataAccess();
      EXPECT_TRUE(dataAccess.paramExec(ZrbString(sql), nullptr, {}))
          << sql << ": " << dataAccess.getLastError().str();
    }

    ServiceTest& test_;
    Repository* other_ = nullptr;
    std::string restore_;
  };
};

#endif  // ZORVANEX_TESTS_SERVICES_SERVICES_FIXTURE_H_
