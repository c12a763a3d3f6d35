/*
 * Builds and runs the DDL of triggers that make the engine itself refuse rows or commits.
 * isDacBackEnd() picks the dialect: a SQLite trigger does the refusing in its own body, a
 * PostgreSQL trigger calls a plpgsql function that has to be created first. Every statement goes
 * through run(), and the && chains stop at the first that fails, so error describes that one.
 */
#include "tests/support/store_fault_injection.h"

#include "platform/base/zrb_format.h"
#include "platform/dac/dac.h"

namespace {

const char* kindWord(StoreStatementKind kind) {
  switch (kind) {
    case StoreStatementKind::kInsert:
      return "INSERT";
    case StoreStatementKind::kUpdate:
      return "UPDATE";
    case StoreStatementKind::kDelete:
      return "DELETE";
  }
  return "INSERT";
}

// Writes *error only on failure, the SQL followed by the engine's message; error must not be null.
bool run(ReposDataAccess& dataAccess, const std::string& sql, std::string* error) {
  if (dataAccess.isDacBackEnd()) {
    DacPtr<DacConnection> connection(dataAccess.getDacConnection());
    if (connection != nullptr && connection->executeDirect(sql)) return true;
    *error = sql + ": " +
             (connection == nullptr ? "no connection" : connection->getErrorMessage().str());
    return false;
  }
  if (dataAccess.paramExec(ZrbString(sql), nullptr)) return true;
  *error = sql + ": " + dataAccess.getLastError().str();
  return false;
}

// The schema of a database data access with a '.', or nothing.
std::string schemaDot(ReposDataAccess& dataAccess) {
  const std::string schema = dataAccess.getSchema().str();
  return schema.empty() ? std::string() : schema + ".";
}

}  // namespace

bool refuseStatements(ReposDataAccess& dataAccess, std::string_view tableKey,
                      StoreStatementKind kind, std::string* error, std::string_view when) {
  const std::string table = dataAccess.getTableName(tableKey, true).str();
  // FOLDER with kUpdate gives zr_refuse_FOLDER_UPDATE. There is one such trigger per table and
  // kind, so a second refusal needs allowStatements() first, even with another condition.
  const std::string name = zrbFormat("zr_refuse_%s_%s", tableKey, kindWord(kind));
  const bool always = when.empty();
  if (!dataAccess.isDacBackEnd()) {
    // SQLite takes the condition bare, PostgreSQL below only in parentheses. ABORT undoes the
    // refused statement but leaves the transaction open.
    return run(dataAccess,
               zrbFormat("CREATE TRIGGER %s BEFORE %s ON %s %s%s BEGIN SELECT RAISE(ABORT, "
                         "'refused by the test'); END",
                         name, kindWord(kind), table, always ? "" : "WHEN ", when),
               error);
  }
  // One function serves the refusing triggers of all tables in the schema, hence CREATE OR
  // REPLACE.
  const std::string function = schemaDot(dataAccess) + "zr_refuse_row";
  return run(dataAccess,
             "CREATE OR REPLACE FUNCTION " + function +
                 "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                 "'refused by the test'; END $$",
             error) &&
         run(dataAccess,
             zrbFormat(
                 "CREATE TRIGGER %s BEFORE %s ON %s FOR EACH ROW %s%s%s EXECUTE FUNCTION %s()",
                 name, kindWord(kind), table, always ? "" : "WHEN (", when, always ? "" : ")",
                 function),
             error);
}

bool allowStatements(ReposDataAccess& dataAccess, std::string_view tableKey,
                     StoreStatementKind kind, std::string* error) {
  // Must be built exactly as in refuseStatements(), or the trigger is not found. PostgreSQL also
  // wants the table in the DROP; the shared function stays.
  const std::string name = zrbFormat("zr_refuse_%s_%s", tableKey, kindWord(kind));
  if (!dataAccess.isDacBackEnd()) return run(dataAccess, "DROP TRIGGER " + name, error);
  return run(
      dataAccess,
      zrbFormat("DROP TRIGGER %s ON %s", name, dataAccess.getTableName(tableKey, true).str()),
      error);
}

bool refuseCommitsAfterInsert(ReposDataAccess& dataAccess, std::string_view tableKey,
                              std::string* error) {
  const std::string table = dataAccess.getTableName(tableKey, true).str();
  if (!dataAccess.isDacBackEnd()) {
    return run(dataAccess, "PRAGMA foreign_keys = ON", error) &&
           run(dataAccess, "CREATE TABLE IF NOT EXISTS zr_commit_parent (id INTEGER PRIMARY KEY)",
               error) &&
           run(dataAccess,
               "CREATE TABLE IF NOT EXISTS zr_commit_orphan (parent INTEGER REFERENCES "
               "zr_commit_parent(id) DEFERRABLE INITIALLY DEFERRED)",
               error) &&
           run(dataAccess,
               zrbFormat("CREATE TRIGGER zr_commit_fails_%s AFTER INSERT ON %s BEGIN INSERT "
                         "INTO zr_commit_orphan VALUES (1); END",
                         tableKey, table),
               error);
  }
  const std::string function = schemaDot(dataAccess) + "zr_refuse_commit";
  // PostgreSQL can defer only constraint triggers, which must be AFTER and FOR EACH ROW. The
  // insert itself succeeds and the exception comes at COMMIT.
  return run(dataAccess,
             "CREATE OR REPLACE FUNCTION " + function +
                 "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                 "'commit refused by the test'; END $$",
             error) &&
         run(dataAccess,
             zrbFormat("CREATE CONSTRAINT TRIGGER zr_commit_fails_%s AFTER INSERT ON %s "
                       "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION %s()",
                       tableKey, table, function),
             error);
}
