#ifndef ZORVANEX_PLATFORM_DAC_DAC_CORE_H_
#define ZORVANEX_PLATFORM_DAC_DAC_CORE_H_

// Internals of the connection library shared by its object implementations.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dac/dac.h"
#include "platform/dac/dac_driver.h"
#include "platform/log/zr_log.h"

// The logger of the connection library.
ZrLogger* dacLogger();

// What the connection text overrides of the engine's own answers.
struct DacOverrides {
  std::optional<int> dbmsCode;
  std::optional<int> capabilityCode;
  std::optional<std::string> dbmsName;
  std::optional<int> maxTextLength;
  std::optional<int> maxNameLength;

  // Reads DBMSCODE, CAPABILITY, DBMSNAME, MAXTEXTLEN and MAXNAMELEN.
  static bool read(const DacConnectionText& text, DacOverrides* out, std::string* error);
};

// The state of one open session: the engine backend, the overrides and the transaction depth.
// Shared by the connection and every child made from it, so the engine stays open while any of
// them lives.
class DacSession {
 public:
  DacSession(std::unique_ptr<DacSessionBackend> backend, DacOverrides overrides)
      : backend_(std::move(backend)), overrides_(std::move(overrides)) {}

  DacSessionBackend& backend() { return *backend_; }
  const DacSqlDialect& dialect() const { return backend_->dialect(); }

  int dbmsCode() const { return overrides_.dbmsCode.value_or(backend_->dbmsCode()); }
  int capabilityCode() const {
    return overrides_.capabilityCode.value_or(backend_->capabilityCode());
  }
  std::string dbmsName() const { return overrides_.dbmsName.value_or(backend_->dbmsName()); }
  int maxTextLength() const { return overrides_.maxTextLength.value_or(backend_->maxTextLength()); }
  int maxNameLength() const { return overrides_.maxNameLength.value_or(backend_->maxNameLength()); }

  // Nested transactions: the engine transaction begins at depth 0 and ends at depth 1. An inner
  // end without commit dooms the transaction, so that the outermost end rolls it back.
  bool begin(std::string* error);
  // begin with a read-only engine transaction at depth 0; inside an open transaction it nests in
  // that one, whatever its kind.
  bool beginReadOnly(std::string* error);
  // begin with a whole engine transaction at depth 0 (DacSessionBackend::beginWhole); inside an
  // open transaction it nests in that one, whatever its kind.
  bool beginWhole(std::string* error);
  bool end(bool commit, std::string* error);
  int depth() const { return depth_; }
  // Whether the last begin or end that failed did so because the engine's begin or commit found
  // a lock held by another connection (DacSessionBackend::lockConflict).
  bool lockConflict() const { return lockConflict_; }

 private:
  std::unique_ptr<DacSessionBackend> backend_;
  DacOverrides overrides_;
  int depth_ = 0;
  bool doomed_ = false;
  bool lockConflict_ = false;

  // Opens the engine transaction at depth 0 through engineBegin, and counts the level.
  template <typename EngineBegin>
  bool beginLevel(EngineBegin&& engineBegin) {
    lockConflict_ = false;
    if (depth_ == 0) {
      if (!engineBegin()) {
        lockConflict_ = backend_->lockConflict();
        return false;
      }
      doomed_ = false;
    }
    ++depth_;
    return true;
  }
};
using DacSessionPtr = std::shared_ptr<DacSession>;

// A value as engines take it: booleans as integers, dates as reals, a NULL without type as a NULL
// of fallbackType (itself made an engine type) or of string.
ZrbDatavar dacEngineValue(const ZrbDatavar& value, int fallbackType);

// Rows held in memory, for results the library assembles itself.
class DacMemoryRows final : public DacRowSource {
 public:
  DacMemoryRows(std::vector<std::string> names, std::vector<int> types,
                std::vector<std::vector<ZrbDatavar>> rows)
      : names_(std::move(names)), types_(std::move(types)), rows_(std::move(rows)) {}
  int columnCount() const override { return static_cast<int>(names_.size()); }
  std::string columnName(int column) const override { return names_[column]; }
  int columnType(int column) const override { return types_[column]; }
  int next(std::string* error) override;
  ZrbDatavar value(int column) const override { return rows_[current_ - 1][column]; }

 private:
  std::vector<std::string> names_;
  std::vector<int> types_;
  std::vector<std::vector<ZrbDatavar>> rows_;
  size_t current_ = 0;  // 1-based; 0 before the first row
};

// Object factories of the library. dacCreateDataSource (zr_dac_builtin) registers the built-in
// drivers and then hands out dacNewDataSource().
DacDataSource* dacNewDataSource();
DacConnection* dacNewConnection(DacSessionPtr session);
DacStatement* dacNewStatement(DacSessionPtr session, std::unique_ptr<DacStatementBackend> backend);
DacCursor* dacNewCursor(DacSessionPtr session, std::unique_ptr<DacRowSource> rows);
// A blank definition (info empty) or one of an existing table.
DacTableDefinition* dacNewTableDefinition(DacSessionPtr session, std::optional<DacTableInfo> info);
DacBulkLoader* dacNewBulkLoader(DacSessionPtr session, std::string schema, std::string table,
                                std::vector<std::string> columns, int batchSize,
                                std::unique_ptr<DacBatchWriter> nativeWriter);

#endif  // ZORVANEX_PLATFORM_DAC_DAC_CORE_H_
