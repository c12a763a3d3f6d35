#ifndef ZORVANEX_TESTS_STORES_METADATA_META_STORE_FIXTURE_H_
#define ZORVANEX_TESTS_STORES_METADATA_META_STORE_FIXTURE_H_

// A metadata store over a forwarding data access on a real repository (SQLite file, PostgreSQL),
// with the repository's INFO row in place so changes are posted under its UUID.

#include <gtest/gtest.h>

#include <cstddef>

#include "stores/metadata/meta_rdaimpl.h"
#include "tests/support/log_capture.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

// Each fixture names INFO among its tables.
class MetaStoreTest : public ForwardedStoreTest<MetadataRDAImpl> {
 protected:
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
  }

  // A folder made through the store; its id.
  int folder(int parent, const char* name) {
    int id = -1;
    EXPECT_TRUE(store_->insertFolder(parent, name, &id)) << name;
    return id;
  }
  // The store's own level-5 lines (the data access logs the reason of its failures besides).
  static size_t storeErrors(const LogCapture& log) {
    size_t lines = 0;
    for (const LogRecord& record : log.atLevel(5))
      if (record.logger == "ZR.Repos.ReposAdmin.BaseRDA") ++lines;
    return lines;
  }
};

#endif  // ZORVANEX_TESTS_STORES_METADATA_META_STORE_FIXTURE_H_
