#ifndef ZORVANEX_TESTS_SERVICES_SERVICES_FIXTURE_H_
#define ZORVANEX_TESTS_SERVICES_SERVICES_FIXTURE_H_

// A created repository on each engine and the means to break it: a table moved out of the way
// (every statement on it fails, reads included) and put back.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fresh_repository.h"

class ServiceTest : public FreshRepositoryTest {
 protected:
  // The table of that key renamed for the life of the returned guard.
  class MovedTable {
   public:
    MovedTable(ServiceTest& test, const std::string& key) : test_(test) {
      const std::string qualified = test.table(key);
      const bool quoted = qualified.back() == '"';
      away_ = quoted ? qualified.substr(0, qualified.size() - 1) + "_AWAY\"" : qualified + "_AWAY";
      back_ = lastPart(qualified);
      test_.fresh_->exec("ALTER TABLE " + qualified + " RENAME TO " + lastPart(away_));
    }
    ~MovedTable() { test_.fresh_->exec("ALTER TABLE " + away_ + " RENAME TO " + back_); }
    MovedTable(const MovedTable&) = delete;
    MovedTable& operator=(const MovedTable&) = delete;

   private:
    static std::string lastPart(const std::string& name) {
      const size_t dot = name.rfind('.');
      return dot == std::string::npos ? name : name.substr(dot + 1);
    }
    ServiceTest& test_;
    std::string away_;
    std::string back_;
  };
};

#endif  // ZORVANEX_TESTS_SERVICES_SERVICES_FIXTURE_H_
