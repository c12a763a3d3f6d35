#ifndef ZORVANEX_TESTS_PLATFORM_DAC_DAC_RECORD_DRIVER_H_
#define ZORVANEX_TESTS_PLATFORM_DAC_DAC_RECORD_DRIVER_H_

// The RECORD driver, for tests only: a SQLite session (in memory unless FILE names a file) that
// records every statement it is asked to run with the values bound to it, answers the codes and
// information values the connection text sets (DBMSCODE, CAPABILITY, DBMSNAME, MAXTEXTLEN,
// MAXNAMELEN) and can record DDL without running it, for code paths of database systems no real
// engine here has.
//
// Connection text: ZRXTYPE=RECORD; FILE=<path> (default: in memory) and CREATE as for SQLite;
// SKIPDDL=TRUE records CREATE, ALTER and DROP statements without running them; FAILON=<text> makes
// every statement whose text contains <text> fail (transactions are recorded as "BEGIN", "COMMIT"
// and "ROLLBACK", so FAILON=COMMIT fails commits).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dac/dac_driver.h"

struct DacRecordedCall {
  std::string sql;
  std::vector<ZrbDatavar> parameters;
  bool ran = true;  // false for DDL recorded without running it and for refused statements
};

class DacRecordDriver final : public DacDriver,
                              public std::enable_shared_from_this<DacRecordDriver> {
 public:
  std::string name() const override { return "RECORD"; }
  std::unique_ptr<DacSessionBackend> open(const DacConnectionText& text,
                                          std::string* error) override;

  // Every call recorded so far by every session of this driver, in order.
  std::vector<DacRecordedCall> calls() const;
  // Only the SQL texts.
  std::vector<std::string> statements() const;
  void clear();

  void record(DacRecordedCall call);

 private:
  mutable std::mutex mutex_;
  std::vector<DacRecordedCall> calls_;
};

// Registers a RECORD driver while it lives.
class ScopedDacRecordDriver {
 public:
  ScopedDacRecordDriver();
  ~ScopedDacRecordDriver();
  ScopedDacRecordDriver(const ScopedDacRecordDriver&) = delete;
  ScopedDacRecordDriver& operator=(const ScopedDacRecordDriver&) = delete;

  DacRecordDriver& driver() { return *driver_; }

 private:
  std::shared_ptr<DacRecordDriver> driver_;
};

#endif  // ZORVANEX_TESTS_PLATFORM_DAC_DAC_RECORD_DRIVER_H_
