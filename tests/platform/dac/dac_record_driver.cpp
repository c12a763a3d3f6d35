/*
 * Puts a recording layer around a SQLite session. DacRecordDriver::open() reads its own keys into
 * a RecordPolicy, opens the SQLite session beneath and returns a RecordSession holding both. A
 * statement passes through RecordPolicy::admit(), which adds it to the driver's one call list and
 * decides whether it fails; only an admitted statement that is meant to run goes on to SQLite.
 * Sessions of one driver share that list, which a mutex guards. Prepared statements point back
 * into their session's policy, so they must be released before the session.
 */
#include "tests/platform/dac/dac_record_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/dac/dac.h"
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"

namespace {

// Looks only at the first word, in any case: "  create table T" gives CREATE and counts as DDL. A
// text that opens with a comment gives an empty word and does not.
bool isDdl(std::string_view sql) {
  // The casts to unsigned char are needed because the character functions are undefined for
  // negative values, which bytes above 127 have where char is signed.
  size_t p = 0;
  while (p < sql.size() && std::isspace(static_cast<unsigned char>(sql[p]))) ++p;
  std::string word;
  while (p < sql.size() && std::isalpha(static_cast<unsigned char>(sql[p]))) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[p++])));
  }
  return word == "CREATE" || word == "ALTER" || word == "DROP";
}

std::vector<ZrbDatavar> valuesOf(const std::vector<DacParameter>& parameters) {
  std::vector<ZrbDatavar> values;
  for (const DacParameter& parameter : parameters) values.push_back(parameter.value);
  return values;
}

// What a session does with each statement.
struct RecordPolicy {
  // Keeping the driver alive here lets a session go on recording after ScopedDacRecordDriver has
  // unregistered it and let go of its own pointer.
  std::shared_ptr<DacRecordDriver> driver;  // outlives its registration while sessions live
  bool skipDdl = false;
  std::string failOn;

  // Records the call; false (with error set) when the statement is to fail.
  bool admit(std::string_view sql, const std::vector<DacParameter>& parameters, bool runs,
             std::string* error) const {
    // An empty failOn would be found in any text, so it is tested first and means that nothing
    // fails. The search is for a plain substring and minds the case.
    bool fails = !failOn.empty() && sql.find(failOn) != std::string_view::npos;
    // Recorded before the outcome is known to SQLite: ran says that the statement was passed on,
    // not that it succeeded there. A statement refused by failOn is recorded too, with ran false.
    driver->record({std::string(sql), valuesOf(parameters), runs && !fails});
    if (fails) *error = "recorded failure of " + std::string(sql);
    return !fails;
  }
};

// A statement that is only recorded: DDL under SKIPDDL.
class RecordedOnlyStatement final : public DacStatementBackend {
 public:
  RecordedOnlyStatement(std::string sql, const RecordPolicy* policy)
      : sql_(std::move(sql)), policy_(policy) {}
  int parameterCount() const override {
    // No SQLite statement stands behind this one to be asked, so the question marks in the text
    // are counted.
    return static_cast<int>(std::count(sql_.begin(), sql_.end(), '?'));
  }
  bool execute(const std::vector<DacParameter>& parameters, int64_t* rowsAffected,
               std::string* error) override {
    *rowsAffected = 0;
    // Passing false for runs records the call with ran false; failOn can still refuse it.
    return policy_->admit(sql_, parameters, false, error);
  }
  std::unique_ptr<DacRowSource> select(const std::vector<DacParameter>&,
                                       std::string* error) override {
    *error = "a statement recorded without running gives no rows";
    return nullptr;
  }

 private:
  std::string sql_;
  // Borrowed from the RecordSession that prepared the statement, which keeps the policy as a
  // member.
  const RecordPolicy* policy_;
};

class RecordingStatement final : public DacStatementBackend {
 public:
  RecordingStatement(std::string sql, std::unique_ptr<DacStatementBackend> inner,
                     const RecordPolicy* policy)
      : sql_(std::move(sql)), inner_(std::move(inner)), policy_(policy) {}
  int parameterCount() const override { return inner_->parameterCount(); }
  bool execute(const std::vector<DacParameter>& parameters, int64_t* rowsAffected,
               std::string* error) override {
    // The order matters: a refused statement must not reach SQLite, and an admitted one is on the
    // list even if SQLite then rejects it.
    return policy_->admit(sql_, parameters, true, error) &&
           inner_->execute(parameters, rowsAffected, error);
  }
  std::unique_ptr<DacRowSource> select(const std::vector<DacParameter>& parameters,
                                       std::string* error) override {
    if (!policy_->admit(sql_, parameters, true, error)) return nullptr;
    return inner_->select(parameters, error);
  }

 private:
  std::string sql_;
  std::unique_ptr<DacStatementBackend> inner_;
  const RecordPolicy* policy_;
};

// Statements and transaction calls are recorded. Catalog changes, table and index descriptions and
// batch writers go straight to SQLite, so rows loaded through a batch writer do not show up in
// calls().
class RecordSession final : public DacSessionBackend {
 public:
  RecordSession(std::unique_ptr<DacSessionBackend> inner, RecordPolicy policy)
      : inner_(std::move(inner)), policy_(std::move(policy)) {}

  int dbmsCode() const override { return inner_->dbmsCode(); }
  int capabilityCode() const override { return inner_->capabilityCode(); }
  std::string dbmsName() const override { return "RECORD"; }
  int maxNameLength() const override { return inner_->maxNameLength(); }
  int maxTextLength() const override { return inner_->maxTextLength(); }
  std::string identifierQuote() const override { return inner_->identifierQuote(); }
  const DacSqlDialect& dialect() const override { return inner_->dialect(); }

  bool executeDirect(std::string_view sql, int64_t* rowsAffected, std::string* error) override {
    // With skipDdl a CREATE is admitted with runs false, and success is then reported with zero
    // rows, SQLite never seeing it.
    bool runs = !(policy_.skipDdl && isDdl(sql));
    *rowsAffected = 0;
    if (!policy_.admit(sql, {}, runs, error)) return false;
    return !runs || inner_->executeDirect(sql, rowsAffected, error);
  }

  std::unique_ptr<DacStatementBackend> prepare(std::string_view sql, std::string* error) override {
    // DDL that is to be skipped must not even be prepared by SQLite, which could refuse syntax
    // meant for another system. Preparing records nothing; the record is made when the statement
    // is executed or selected from.
    if (policy_.skipDdl && isDdl(sql)) {
      return std::make_unique<RecordedOnlyStatement>(std::string(sql), &policy_);
    }
    std::unique_ptr<DacStatementBackend> inner = inner_->prepare(sql, error);
    if (inner == nullptr) return nullptr;
    return std::make_unique<RecordingStatement>(std::string(sql), std::move(inner), &policy_);
  }

  bool begin(std::string* error) override {
    return policy_.admit("BEGIN", {}, true, error) && inner_->begin(error);
  }
  bool commit(std::string* error) override {
    if (policy_.admit("COMMIT", {}, true, error)) return inner_->commit(error);
    // A failing commit still leaves no transaction open.
    std::string ignored;
    // The error of the refused commit is what the caller gets; the outcome of this rollback goes
    // to a separate string so that it cannot overwrite it.
    inner_->rollback(&ignored);
    return false;
  }
  bool rollback(std::string* error) override {
    return policy_.admit("ROLLBACK", {}, true, error) && inner_->rollback(error);
  }
  bool setCatalog(std::string_view catalog, std::string* error) override {
    return inner_->setCatalog(catalog, error);
  }
  bool describeTable(std::string_view table, std::string_view schema,
                     std::optional<DacTableInfo>* info, std::string* error) override {
    return inner_->describeTable(table, schema, info, error);
  }
  bool listIndexes(std::string_view table, std::string_view schema,
                   std::vector<DacIndexColumn>* columns, std::string* error) override {
    return inner_->listIndexes(table, schema, columns, error);
  }
  std::unique_ptr<DacBatchWriter> createBatchWriter(std::string_view schema, std::string_view table,
                                                    const std::vector<std::string>& columns,
                                                    std::string* error) override {
    return inner_->createBatchWriter(schema, table, columns, error);
  }

 private:
  std::unique_ptr<DacSessionBackend> inner_;
  RecordPolicy policy_;
};

}  // namespace

std::unique_ptr<DacSessionBackend> DacRecordDriver::open(const DacConnectionText& text,
                                                         std::string* error) {
  // shared_from_this() needs the driver to be owned by a shared_ptr already, as
  // ScopedDacRecordDriver does with make_shared.
  RecordPolicy policy{shared_from_this(), false, ""};
  if (!text.getBool("SKIPDDL", false, &policy.skipDdl, error)) return nullptr;
  policy.failOn = text.get("FAILON").value_or("");
  bool create = false;
  if (!text.getBool("CREATE", false, &create, error)) return nullptr;
  // Only FILE and CREATE are handed on, so SQLite never sees the keys of this driver. With neither
  // key set the text is built from ":memory:" alone.
  std::string inner = "FILE=" + dacConnectionTextValue(text.get("FILE").value_or(":memory:")) +
                      (create ? ";CREATE=TRUE" : "");
  DacConnectionText innerText;
  if (!DacConnectionText::parse(inner, &innerText, error)) return nullptr;
  std::unique_ptr<DacSessionBackend> session = dacCreateSqliteDriver()->open(innerText, error);
  if (session == nullptr) return nullptr;
  return std::make_unique<RecordSession>(std::move(session), std::move(policy));
}

std::vector<DacRecordedCall> DacRecordDriver::calls() const {
  // The copy is made under the lock, so the caller can walk it while sessions go on recording.
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> DacRecordDriver::statements() const {
  std::vector<std::string> texts;
  // calls() takes the lock itself; taking it here as well would deadlock, since the mutex is not
  // recursive.
  for (const DacRecordedCall& call : calls()) texts.push_back(call.sql);
  return texts;
}

void DacRecordDriver::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void DacRecordDriver::record(DacRecordedCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

ScopedDacRecordDriver::ScopedDacRecordDriver() : driver_(std::make_shared<DacRecordDriver>()) {
  std::string error;
  // A failed registration marks the test as failed but does not stop it.
  EXPECT_TRUE(dacRegisterDriver(driver_, &error)) << error;
}

ScopedDacRecordDriver::~ScopedDacRecordDriver() { dacUnregisterDriver(driver_->name()); }
