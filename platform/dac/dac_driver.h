#ifndef ZORVANEX_PLATFORM_DAC_DAC_DRIVER_H_
#define ZORVANEX_PLATFORM_DAC_DAC_DRIVER_H_

// What a driver implements to join the connection library. The library itself implements the
// public objects of dac.h once for every driver (reference counts, error texts, the connection-text
// overrides, nested transactions, parameters kept across executions, the unbound-marker check,
// typed NULLs, the index-information layout, table definitions, buffered bulk loading) over the
// narrow engine interfaces below. A driver provides:
//   - a DacDriver registered under its ZRXTYPE value, which opens sessions;
//   - a DacSessionBackend per open session;
//   - DacStatementBackend and DacRowSource for prepared statements and their results;
//   - a DacSqlDialect that writes the engine's DDL;
//   - optionally a DacBatchWriter for a native bulk path (otherwise loads run as prepared INSERTs).
// Error texts go to the std::string* error arguments; the library copies them to the failing
// public object. Backends are used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "zorvanex/zrb_datavar.h"

// One value for a marker. value is INTEGER, REAL or STRING (booleans arrive as integers, dates as
// reals); a NULL keeps one of these types (a NULL without type arrives as a NULL string). length
// is the length declared by describeParameter, 0 when none was.
struct DacParameter {
  ZrbDatavar value;
  int length = 0;
};

// The value a view shows, as DacRowSource::value gives it: a NULL of the view's type, a number,
// or a text copied out of the view.
ZrbDatavar dacViewValue(const DacValueView& view);

// The result rows of one query. Holds whatever it needs of its statement and session: it stays
// valid after the statement backend that made it is destroyed.
class DacRowSource {
 public:
  virtual ~DacRowSource() = default;
  virtual int columnCount() const = 0;
  virtual std::string columnName(int column) const = 0;
  // The zrbType a NULL of this column takes (ZRB_TYPE_STRING when the engine does not say).
  virtual int columnType(int column) const = 0;
  // DAC_CURSOR_ROW, DAC_CURSOR_END or DAC_CURSOR_ERROR (with error set).
  virtual int next(std::string* error) = 0;
  // A value of the current row (column in range): INTEGER, REAL or STRING, a NULL of any type.
  virtual ZrbDatavar value(int column) const = 0;
  // A text value of the current row (column in range) as the engine holds it, without a copy:
  // true with its bytes, valid until the next call of next, when value would give a text; false
  // for anything else (a NULL, a number) and where the source keeps no such bytes.
  virtual bool textView(int /*column*/, std::string_view* /*text*/) const { return false; }
  // The values of the current row as views into values (columnCount() of them; the type of a
  // NULL is left to the caller), or false where the source holds the row in no form to view.
  virtual bool rowView(DacValueView* /*values*/) const { return false; }
  // Whether the last next that failed did so because another connection holds a lock the read
  // needed (see DacSessionBackend::lockConflict).
  virtual bool lockConflict() const { return false; }
};

// A prepared statement. Parameters are handed over in full at every run, one per marker.
class DacStatementBackend {
 public:
  virtual ~DacStatementBackend() = default;
  virtual int parameterCount() const = 0;
  // rowsAffected: rows changed by an INSERT, UPDATE or DELETE, else 0.
  virtual bool execute(const std::vector<DacParameter>& parameters, int64_t* rowsAffected,
                       std::string* error) = 0;
  // The statement may run again while rows of an earlier select are still being read.
  virtual std::unique_ptr<DacRowSource> select(const std::vector<DacParameter>& parameters,
                                               std::string* error) = 0;
  // Whether the last execute or select that failed did so because another connection holds a
  // lock the statement needed (see DacSessionBackend::lockConflict).
  virtual bool lockConflict() const { return false; }
};

// A column of an existing table as the engine describes it.
struct DacColumnInfo {
  std::string name;
  int type = ZRB_TYPE_STRING;  // zrbType
  int length = 0;              // declared text length; 0 for numbers
};

// An existing table.
struct DacTableInfo {
  std::string name;    // as the engine stores it
  std::string schema;  // empty where the engine has none
  std::vector<DacColumnInfo> columns;
};

// One column of one explicitly created index.
struct DacIndexColumn {
  std::string indexName;
  std::string columnName;
  int position = 1;  // 1-based position of the column in the index
  bool unique = false;
};

// Writes the DDL of one engine. Names reaching it passed dacIsValidIdentifier or came from the
// engine's own catalogue.
class DacSqlDialect {
 public:
  virtual ~DacSqlDialect() = default;
  // A name as written in statements (quoted where the engine needs it).
  virtual std::string identifier(std::string_view name) const = 0;
  // The column type word for a zrbType (1 to 5) and a declared length.
  virtual std::string typeWord(int type, int length) const = 0;
  // The schema-qualified table name; the schema is left out when empty.
  virtual std::string tableName(std::string_view schema, std::string_view table) const;
  // The literal that fills a NOT NULL column added to a table holding rows.
  virtual std::string defaultValue(int type) const;
  // columnDefs: "NAME TYPE[ NOT NULL]" each; primaryKey: names of the key columns in order.
  virtual std::string createTable(std::string_view schema, std::string_view table,
                                  const std::vector<std::string>& columnDefs,
                                  const std::vector<std::string>& primaryKey) const;
  virtual std::string addColumn(std::string_view schema, std::string_view table,
                                std::string_view columnDef) const;
  virtual std::string dropTable(std::string_view schema, std::string_view table) const;
  virtual std::string createIndex(std::string_view schema, std::string_view table,
                                  std::string_view index, const std::vector<std::string>& columns,
                                  bool unique = false) const;
  virtual std::string dropIndex(std::string_view schema, std::string_view table,
                                std::string_view index) const;

 protected:
  // What stands between the column definitions and "PRIMARY KEY" in CREATE TABLE.
  virtual std::string_view primaryKeySeparator() const { return ", "; }
};

// Names joined by ", ".
std::string dacJoinNames(const std::vector<std::string>& names);

// A driver's own bulk path for one table and column list. Rows go to it one at a time and may be
// sent on before their batch ends, so a batch of any size needs no more memory than a piece of it.
// Destroying a writer drops the rows of a batch still open.
class DacBatchWriter {
 public:
  virtual ~DacBatchWriter() = default;
  // Adds a row (one value per column, in column order) to the open batch, opening one when none
  // is. False (error set) for a row the engine cannot take or a piece that could not be sent; the
  // open batch is then dropped.
  virtual bool addRow(const std::vector<ZrbDatavar>& row, std::string* error) = 0;
  // Stores the rows of the open batch, all or none; true when no batch is open. Inside a
  // transaction of the connection the batch joins it. A statement run on the connection while a
  // batch is open may store the rows sent until then on its own (the engine's COPY cannot stay
  // open across it); inside a transaction they still go with it.
  virtual bool endBatch(std::string* error) = 0;
  // Drops the rows of the open batch.
  virtual void abortBatch() = 0;
};

// One open session with the engine.
class DacSessionBackend {
 public:
  virtual ~DacSessionBackend() = default;

  // What the engine reports, before the overrides of the connection text.
  virtual int dbmsCode() const = 0;
  virtual int capabilityCode() const = 0;
  virtual std::string dbmsName() const = 0;
  virtual int maxNameLength() const = 0;
  virtual int maxTextLength() const = 0;
  virtual std::string identifierQuote() const = 0;
  virtual const DacSqlDialect& dialect() const = 0;

  // One statement without markers; a text with more than one statement is refused.
  virtual bool executeDirect(std::string_view sql, int64_t* rowsAffected, std::string* error) = 0;
  // One statement with '?' markers; a text with more than one statement is refused.
  virtual std::unique_ptr<DacStatementBackend> prepare(std::string_view sql,
                                                       std::string* error) = 0;
  // The rows of one query without markers, read from the engine in batches as they are asked
  // for (DacConnection::queryStreaming). An engine whose results are read row by row anyway runs
  // it as a prepared query.
  virtual std::unique_ptr<DacRowSource> streamRows(std::string_view sql, std::string* error);

  // The engine transaction. commit must leave no engine transaction open when it fails.
  virtual bool begin(std::string* error) = 0;
  // An engine transaction that reads the database as of one moment and writes nothing; ended by
  // commit or rollback like the other. An engine without such a mode opens its ordinary one.
  virtual bool beginReadOnly(std::string* error) { return begin(error); }
  // An engine transaction its caller rolls back at the first failed statement: a driver may
  // leave out what keeps an ordinary one usable after a failure (a server's statement
  // savepoints). An engine with nothing to leave out opens its ordinary one.
  virtual bool beginWhole(std::string* error) { return begin(error); }
  // One statement without markers whose effect lasts until the transaction ends (a
  // transaction-scoped lock); its rows, if any, are dropped. Inside a transaction begun whole a
  // driver may send it ahead of the transaction's next statement, which its failure then fails,
  // and drop it when none follows; otherwise it runs at once.
  virtual bool executeUntilTransactionEnds(std::string_view sql, std::string* error) {
    int64_t rows = 0;
    return executeDirect(sql, &rows, error);
  }
  virtual bool commit(std::string* error) = 0;
  virtual bool rollback(std::string* error) = 0;
  // Whether the last call of this session that failed did so because another connection holds a
  // lock the call needed: the engine's busy answer for a file, a lock wait the server gave up or
  // a deadlock it broke. Asked right after the failure.
  virtual bool lockConflict() const { return false; }

  virtual bool setCatalog(std::string_view catalog, std::string* error) = 0;

  // Fills info with the table's columns in order, or leaves it empty when the table does not
  // exist. False only when the lookup itself failed.
  virtual bool describeTable(std::string_view table, std::string_view schema,
                             std::optional<DacTableInfo>* info, std::string* error) = 0;
  // The columns of the explicitly created indexes of a table, ordered by index name and position;
  // nothing for a table that does not exist. False only when the lookup failed.
  virtual bool listIndexes(std::string_view table, std::string_view schema,
                           std::vector<DacIndexColumn>* columns, std::string* error) = 0;

  // A native bulk path for the table and columns (unquoted names), or null when the driver has
  // none (then loads run as prepared INSERTs); null with error set when the native path failed.
  virtual std::unique_ptr<DacBatchWriter> createBatchWriter(std::string_view schema,
                                                            std::string_view table,
                                                            const std::vector<std::string>& columns,
                                                            std::string* error) = 0;
};

// How a driver's client reads one value of a connection text, as names kept in storage took it
// before every value was read by the one reading of secrets
// (dacEarlierConnectionTextWithoutPasswords): the value without the settings its client reads as
// passwords, and those passwords. Only for finding the resources stored under what that made.
struct DacValueReading {
  std::string kept;
  std::vector<std::string> secrets;
};

// A driver: opens sessions for parsed connection texts of its ZRXTYPE.
class DacDriver {
 public:
  virtual ~DacDriver() = default;
  // The ZRXTYPE value (upper case) the driver answers to.
  virtual std::string name() const = 0;
  // How the driver's client reads the value of key (upper case) when it parses passwords out of it
  // by its own rules (quoting, escapes, URIs): true with reading filled. False for a value the
  // driver takes as it is. Used only by dacEarlierConnectionTextWithoutPasswords; what is a secret
  // is decided by zrReadConnectionSecrets. Any thread.
  virtual bool readValue(std::string_view /*key*/, std::string_view /*value*/,
                         DacValueReading* /*reading*/) const {
    return false;
  }
  // A new session; null with error set when it cannot be opened. The text still holds the common
  // keys (ZRXTYPE and the overrides), which a driver ignores.
  virtual std::unique_ptr<DacSessionBackend> open(const DacConnectionText& text,
                                                  std::string* error) = 0;
};

// The driver registry. It knows only the drivers added with dacRegisterDriver: the built-in ones
// are added by zr_dac_builtin when the first data source is created (platform/dac/builtin), test
// drivers by their tests. Thread-safe.
// False (error set) when a driver of that name is registered already.
bool dacRegisterDriver(std::shared_ptr<DacDriver> driver, std::string* error);
// Removes a driver added with dacRegisterDriver; open sessions of it are not affected.
void dacUnregisterDriver(std::string_view name);
// The driver for a ZRXTYPE value (any case), or null.
std::shared_ptr<DacDriver> dacFindDriver(std::string_view name);

#endif  // ZORVANEX_PLATFORM_DAC_DAC_DRIVER_H_
