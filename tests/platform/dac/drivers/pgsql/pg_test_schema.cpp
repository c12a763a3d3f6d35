#include "tests/platform/dac/drivers/pgsql/pg_test_schema.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

std::string pgTestServerText() {
  const char* text = std::getenv("ZR_TEST_PG");
  return text != nullptr ? text : "";
}

DacPtr<DacConnection> pgTestConnect(const std::string& text, std::string* error) {
  DacPtr<DacDataSource> source(dacCreateDataSource());
  ZrbString name;
  if (source == nullptr || !source->connect(text, &name)) {
    *error = source != nullptr ? source->getErrorMessage().str() : "no data source";
    return nullptr;
  }
  DacPtr<DacConnection> connection(source->getConnection(name.view()));
  if (connection == nullptr) *error = source->getErrorMessage().str();
  return connection;
}

std::unique_ptr<PgTestSchema> PgTestSchema::create(std::string* skipReason, std::string* failure) {
  std::string server = pgTestServerText();
  if (server.empty()) {
    *skipReason = "ZR_TEST_PG names no PostgreSQL server";
    return nullptr;
  }
  DacPtr<DacConnection> admin = pgTestConnect(server, failure);
  if (admin == nullptr) return nullptr;
  // Process id, time and a counter: unique among the test programs that run side by side.
  static std::atomic<int> counter{0};
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string name = "ZRT" + std::to_string(::getpid()) + "_" + std::to_string(ticks % 1000000) +
                     "_" + std::to_string(++counter);
  if (!admin->executeDirect("CREATE SCHEMA " + name)) {
    *failure = admin->getErrorMessage().str();
    return nullptr;
  }
  return std::unique_ptr<PgTestSchema>(new PgTestSchema(admin.release(), std::move(name)));
}

PgTestSchema::PgTestSchema(DacConnection* admin, std::string name)
    : admin_(admin), name_(std::move(name)) {}

PgTestSchema::~PgTestSchema() { admin_->executeDirect("DROP SCHEMA " + name_ + " CASCADE"); }

std::string PgTestSchema::connectionText(const std::string& extraKeys) const {
  return pgTestServerText() + extraKeys;
}
