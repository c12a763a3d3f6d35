/*
 * Gives a PostgreSQL test a schema that nothing else uses, on the server that the environment
 * names. create() reads the server text, opens an admin connection and makes a uniquely named
 * schema through it. The object keeps that connection, because its destructor needs it to drop the
 * schema.
 */
#include "tests/platform/dac/drivers/pgsql/pg_test_schema.h"

#include <cstdlib>

#include "tests/support/unique_name.h"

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
  // pgTestConnect() has already put the reason in failure.
  if (admin == nullptr) return nullptr;
  std::string name = uniqueTestName("ZRT_PG_");
  if (!admin->executeDirect("CREATE SCHEMA " + name)) {
    *failure = admin->getErrorMessage().str();
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot call it. release() gives up the local
  // reference, and the admin_ member takes it over.
  return std::unique_ptr<PgTestSchema>(new PgTestSchema(admin.release(), std::move(name)));
}

PgTestSchema::PgTestSchema(DacConnection* admin, std::string name)
    : admin_(admin), name_(std::move(name)) {}

PgTestSchema::~PgTestSchema() { admin_->executeDirect("DROP SCHEMA " + name_ + " CASCADE"); }

std::string PgTestSchema::connectionText(const std::string& extraKeys) const {
  return pgTestServerText() + extraKeys;
}
