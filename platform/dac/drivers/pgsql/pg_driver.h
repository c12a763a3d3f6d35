#ifndef ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_DRIVER_H_
#define ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_DRIVER_H_

// The PostgreSQL driver (ZRXTYPE=PGSQL) over libpq.
// Connection text: HOST, PORT, DATABASE, UID, PWD, SSLMODE, CONNECT_TIMEOUT, or CONNINFO with a
// whole libpq conninfo (the other keys override its parts); BULKLOAD=FALSE turns the COPY loader
// off (capability 1 instead of 2).
//
// Identifiers are written unquoted, so the server folds them to lower case; names read back
// (result columns, table columns, indexes) are reported upper-cased, as the system writes them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dac/dac_driver.h"
#include "platform/dac/drivers/pgsql/pg_connection.h"

// The driver (ZRXTYPE=PGSQL); registered by zr_dac_builtin.
std::shared_ptr<DacDriver> dacCreatePgsqlDriver();

inline constexpr int kPgMaxNameLength = 63;
// The longest VARCHAR(n) the server takes.
inline constexpr int kPgMaxTextLength = 10485760;
inline constexpr int kPgCapabilityPlain = 1;

// INTEGER, DOUBLE PRECISION (reals and dates) and VARCHAR(n) (VARCHAR when n is 0); names bare.
class PgDialect final : public DacSqlDialect {
 public:
  std::string identifier(std::string_view name) const override;
  std::string typeWord(int type, int length) const override;
  std::string defaultValue(int type) const override;
};

// The zrbType and length of a column from its type name and modifier (pg_attribute.atttypmod).
int pgColumnType(std::string_view typeName, int typeModifier, int* length);

// A name read back from the server as the system writes it: upper-cased.
std::string pgUpperName(std::string_view name);

// Results held whole in memory.
std::unique_ptr<DacRowSource> pgNewRows(PgResult result);

// The rows of query (no markers) through a cursor of the session, fetched in batches.
std::unique_ptr<DacRowSource> pgStreamRows(std::shared_ptr<PgConnection> connection,
                                           const std::string& query, std::string* error);

// A statement prepared on the connection; markers already numbered $1..$n.
std::unique_ptr<DacStatementBackend> pgNewStatement(std::shared_ptr<PgConnection> connection,
                                                    std::shared_ptr<PgPrepared> prepared);

// One COPY ... FROM STDIN per batch.
std::unique_ptr<DacBatchWriter> pgNewCopyWriter(std::shared_ptr<PgConnection> connection,
                                                std::string copySql, size_t columnCount);

std::unique_ptr<DacSessionBackend> pgNewSession(std::shared_ptr<PgConnection> connection,
                                                bool bulkLoad);

#endif  // ZORVANEX_PLATFORM_DAC_DRIVERS_PGSQL_PG_DRIVER_H_
