/*
 * Runs the shared conformance suite against PostgreSQL twice, once loading through COPY and once
 * with BULKLOAD=FALSE. The target's open function creates a new schema, and the database object
 * built from it owns that schema and hands out its connection text and name.
 */
#include "tests/platform/dac/dac_conformance.h"
#include "tests/platform/dac/drivers/pgsql/pg_test_schema.h"

namespace {

class PgConformanceDatabase final : public DacConformanceDatabase {
 public:
  PgConformanceDatabase(std::unique_ptr<PgTestSchema> schema, std::string extraKeys)
      : schema_(std::move(schema)), extraKeys_(std::move(extraKeys)) {}
  std::string connectionText() const override { return schema_->connectionText(extraKeys_); }
  std::string schema() const override { return schema_->name(); }

 private:
  std::unique_ptr<PgTestSchema> schema_;
  std::string extraKeys_;
};

// The lambda runs long after this function has returned, so it holds its own copy of extraKeys.
DacConformanceTarget pgTarget(std::string name, std::string extraKeys) {
  return {std::move(name),
          [extraKeys](std::string* skipReason) -> std::unique_ptr<DacConformanceDatabase> {
            std::string failure;
            std::unique_ptr<PgTestSchema> schema = PgTestSchema::create(skipReason, &failure);
            // Null with an empty failure means no server to test with, and skipReason already says
            // why. A failure is copied there too, so the caller has a reason either way.
            if (schema == nullptr) {
              // A server that is named but refuses work is a failure, not a reason to skip.
              EXPECT_TRUE(failure.empty()) << failure;
              if (!failure.empty()) *skipReason = failure;
              return nullptr;
            }
            return std::make_unique<PgConformanceDatabase>(std::move(schema), extraKeys);
          }};
}

INSTANTIATE_TEST_SUITE_P(Pgsql, DacConformanceTest,
                         ::testing::Values(pgTarget("Copy", ""),
                                           // Loads as prepared INSERTs in place of COPY.
                                           pgTarget("Inserts", ";BULKLOAD=FALSE")),
                         dacConformanceTargetName);

}  // namespace
