#ifndef ZORVANEX_TESTS_PLATFORM_DAC_DRIVERS_PGSQL_PG_TEST_SCHEMA_H_
#define ZORVANEX_TESTS_PLATFORM_DAC_DRIVERS_PGSQL_PG_TEST_SCHEMA_H_

#include <memory>
#include <string>

#include "platform/dac/dac.h"

// The connection text of the test server (ZR_TEST_PG), empty when there is none.
std::string pgTestServerText();

// A schema of its own on the test server for one test, dropped with everything in it at the end.
class PgTestSchema {
 public:
  // Null with skipReason set when ZR_TEST_PG is unset; null with failure set when the server
  // refused the schema.
  static std::unique_ptr<PgTestSchema> create(std::string* skipReason, std::string* failure);
  ~PgTestSchema();
  PgTestSchema(const PgTestSchema&) = delete;
  PgTestSchema& operator=(const PgTestSchema&) = delete;

  // Upper case, as the system writes names; the server folds it.
  const std::string& name() const { return name_; }
  // The server's connection text with more keys (";KEY=VALUE...").
  std::string connectionText(const std::string& extraKeys = "") const;
  // name() + "." + table.
  std::string table(const std::string& table) const { return name_ + "." + table; }

 private:
  PgTestSchema(DacConnection* admin, std::string name);

  DacPtr<DacConnection> admin_;
  std::string name_;
};

// Opens a connection for a text, or null with the reason in error.
DacPtr<DacConnection> pgTestConnect(const std::string& text, std::string* error);

#endif  // ZORVANEX_TESTS_PLATFORM_DAC_DRIVERS_PGSQL_PG_TEST_SCHEMA_H_
