#ifndef ZORVANEX_PLATFORM_DAC_DRIVERS_SQLITE_DAC_SQLITE_DRIVER_H_
#define ZORVANEX_PLATFORM_DAC_DRIVERS_SQLITE_DAC_SQLITE_DRIVER_H_

// The SQLite driver (ZRXTYPE=SQLITE) over the SQLite library layer.
// Connection text: FILE=<path> (":memory:" for a private in-memory database); CREATE=TRUE opens
// the file or creates it when missing (default: it must exist); BUSYTIMEOUT=<ms>, 0 to 2147483647,
// the wait for another connection's lock from the open's first read of the file on (default: the
// option REPOS/SQLITE_BUSYTIMEOUT, else 60000); NOFOLLOW=TRUE refuses a FILE that is a symbolic
// link (default: a link reaches the file it points to).

#include <memory>
#include <string>

#include "platform/dac/dac_driver.h"
#include "platform/sqlite/zr_sqlite.h"

inline constexpr int kDacSqliteMaxTextLength = 65536;

// The driver (ZRXTYPE=SQLITE); registered by zr_dac_builtin.
std::shared_ptr<DacDriver> dacCreateSqliteDriver();

// The DDL of SQLite files, written as the direct SQLite back end writes it, so that a file made
// through either route reads back the same: INTEGER, FLOAT and VARCHAR without length, table names
// in double quotes.
class DacSqliteDialect final : public DacSqlDialect {
 public:
  std::string identifier(std::string_view name) const override;
  std::string typeWord(int type, int length) const override;
  // Table names are always quoted, as the direct back end writes them.
  std::string tableName(std::string_view schema, std::string_view table) const override;
  std::string createIndex(std::string_view schema, std::string_view table, std::string_view index,
                          const std::vector<std::string>& columns, bool unique) const override;
  std::string dropIndex(std::string_view schema, std::string_view table,
                        std::string_view index) const override;

  // Two blanks before PRIMARY KEY: the same text as the direct back end, so sqlite_master matches.
  std::string_view primaryKeySeparator() const override { return ",  "; }

 private:
  static std::string quoted(std::string_view name);
};

// The zrbType of a declared column type, by the engine's affinity rules; length receives the
// length in parentheses, the text limit for a text type without one, 0 for numbers.
int dacSqliteColumnType(std::string_view declaredType, int* length);

// The statement backend over a prepared SQLite statement.
std::unique_ptr<DacStatementBackend> dacNewSqliteStatement(SqlitePtr<SqliteStatement> statement);

// A session over an open database.
std::unique_ptr<DacSessionBackend> dacNewSqliteSession(SqlitePtr<SqliteDatabase> database);

#endif  // ZORVANEX_PLATFORM_DAC_DRIVERS_SQLITE_DAC_SQLITE_DRIVER_H_
