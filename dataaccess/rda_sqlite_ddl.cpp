/*
 * Builds and runs the DDL of a SQLite file, and lists the columns and indexes its tables have.
 * createTables_INT and checkTables_INT walk the catalogue's tables inside one DDL batch:
 * buildTableDdl turns a table's rows into statements and runDdl_INT traces and runs them. The
 * methods that add indexes to one table build their statements in runIndexStatement_INT instead.
 * Names passed in by a caller are checked before they are formatted into SQL. The reason for a
 * failure is left in lastError_, which each operation clears before it starts.
 */
#include <set>
#include <string>
#include <vector>

#include "catalog/standard_field_metrics.h"
#include "dataaccess/rda_ddl_rows.h"
#include "dataaccess/rda_sqlite.h"
#include "dataaccess/repos_data_cursor.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

// The DDL of a SQLite file, written here rather than by a table definition: tables under their
// bare keys in double quotes, primary keys declared, single-column indexes named "idx" and their
// number, the compound ones "idx_cpd" and theirs.

namespace {

// The type word of a zrbType; null for a type outside 1 to 5.
const char* typeWord(int type) {
  // Booleans share the word of strings and dates that of reals, so sqlTypeToDatavarType reads such
  // columns back as a string and a real.
  switch (type) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_STRING:
      return " VARCHAR";
    case ZRB_TYPE_INTEGER:
      return " INTEGER";
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      return " FLOAT";
    default:
      return nullptr;
  }
}

// SQLite ignores case in table and column names, so both sides of a name comparison go through
// here.
std::string lowered(std::string_view name) { return ZrbString(name).lowercase().str(); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Index number 12 on column C of table T gives CREATE INDEX idx12 ON T(C), or CREATE UNIQUE INDEX
// for a unique one. The name does not hold the table, and SQLite keeps index names unique across
// the whole database, so two tables must not share an index number.
std::string singleIndexSql(std::string_view table, const ReposColumnDef& row) {
  return zrbFormat(rdaIsUniqueIndex(table, row.indexNumber) ? "CREATE UNIQUE INDEX idx%d ON %s(%s)"
                                                            : "CREATE INDEX idx%d ON %s(%s)",
                   row.indexNumber, table, row.column);
}

std::string compoundIndexSql(const ReposCompoundIndexDef& index, std::string_view table) {
  std::vector<std::string> columns;
  // A null entry ends the list early; an array that is full needs none.
  for (const char* column : index.columns) {
    if (column == nullptr) break;
    columns.emplace_back(column);
  }
  return zrbFormat("CREATE INDEX idx_cpd%d ON %s(", index.number, table) + joined(columns) + ")";
}

// A primary key column gets no idx index, even when flagged as indexed: the table's PRIMARY KEY
// clause covers it.
bool isIndexedOnly(const ReposColumnDef& row) {
  return (row.flags & RCF_INDEXED) != 0 && (row.flags & RCF_PRIMARY_KEY) == 0;
}

}  // namespace

// The statements for one table. For a table that already exists checkTables_INT fills only indexes
// and leaves create empty.
struct RDA_Sqlite::TableDdl {
  std::string create;
  std::vector<std::string> indexes;  // single-column indexes, in catalogue order
};

int RDA_Sqlite::sqlTypeToDatavarType(std::string_view typeName) {
  std::string type = ZrbString(typeName).uppercase().str();
  // "varchar (20)" is cut to "VARCHAR " here, and the loop below takes off the trailing blank so
  // that it matches as VARCHAR.
  const size_t open = type.find('(');
  if (open != std::string::npos) type.erase(open);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type == "INTEGER") return ZRB_TYPE_INTEGER;
  if (type == "FLOAT") return ZRB_TYPE_REAL;
  if (type == "STRING" || type == "VARCHAR") return ZRB_TYPE_STRING;
  // Types such as TEXT or DOUBLE get this far. The call also reports a length, which is not used.
  int declaredLength = 0;
  return sqliteColumnType(type, &declaredLength);
}

// Returns false in every case, so a caller can set the error and fail in one return statement.
bool RDA_Sqlite::refuseName_INT(std::string_view name) {
  fail_INT(
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_BAD_SQL_NAME, name));
  return false;
}

// With direct the statement goes straight to the engine and a failure takes the engine's message;
// otherwise paramExec_INT runs it without parameters. Either way a failure ends by tracing
// lastError_, so the trace shows the reason right after the statement.
bool RDA_Sqlite::runDdl_INT(const ZrbString& sql, bool direct) {
  statusCallback_->trace(sql);
  if (direct) {
    if (database_->execute(sql.view())) return true;
    fail_INT(database_->getErrorMessage());
  } else if (paramExec_INT(sql, nullptr, {})) {
    return true;
  }
  statusCallback_->trace(lastError_);
  return false;
}

// The items keep the order of the catalogue rows, which becomes the column order of the table. A
// row of unknown type stops the work with lastError_ set, and ddl may by then hold some indexes
// but no create text, so use ddl only after a return of true.
bool RDA_Sqlite::buildTableDdl(const RdaTableRows& table, bool checkForm, TableDdl* ddl) {
  std::vector<std::string> items;
  std::vector<std::string> keys;
  for (const ReposColumnDef* row : table.rows) {
    if ((row->flags & RCF_METRIC_COLUMNS) != 0) {
      // Created in one run, the metric columns are written as a blank and a comma each, the last
      // without: the text sqlite_master keeps for tables made by earlier versions.
      std::string metrics;
      for (int metric = 0; metric < kStandardFieldMetricCount; ++metric) {
        // For two metrics the check form gives "MET_0 VARCHAR, MET_1 VARCHAR", the other form
        // "MET_0 VARCHAR ,MET_1 VARCHAR " with a blank at the end.
        if (checkForm) {
          metrics += zrbFormat(metric == 0 ? "MET_%d VARCHAR" : ", MET_%d VARCHAR", metric);
        } else {
          metrics += zrbFormat("MET_%d VARCHAR %s", metric,
                               metric < kStandardFieldMetricCount - 1 ? "," : "");
        }
      }
      // The whole run is one item, so joined puts its own separator only around it, not between
      // the metrics.
      items.push_back(std::move(metrics));
      continue;
    }
    const char* word = typeWord(row->type);
    if (word == nullptr) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_BAD_COLUMN_TYPE));
      return false;
    }
    std::string item = std::string(row->column) + word;
    if ((row->flags & RCF_NOT_NULL) != 0) item += " NOT NULL";
    items.push_back(std::move(item));
    if ((row->flags & RCF_PRIMARY_KEY) != 0) keys.emplace_back(row->column);
    if (isIndexedOnly(*row)) ddl->indexes.push_back(singleIndexSql(table.key, *row));
  }
  // The extra column only extends a key that the rows already declare. It must also be a column of
  // the table, as SQLite refuses a key that names an unknown one.
  if (const char* extra = rdaExtraKeyColumn(table.key); extra != nullptr && !keys.empty()) {
    keys.emplace_back(extra);
  }
  // Key columns A and B end the statement with ",  PRIMARY KEY (A, B))"; without keys only the
  // closing parenthesis follows the items.
  ddl->create = zrbFormat("CREATE TABLE \"%s\" (", table.key) + joined(items);
  if (!keys.empty()) ddl->create += ",  PRIMARY KEY (" + joined(keys) + ")";
  ddl->create += ")";
  return true;
}

bool RDA_Sqlite::createTables_INT(const TableCreateOptions& options) {
  lastError_.setNull();
  std::string bad;
  if (!rdaCheckDdlNames(options, &bad)) return refuseName_INT(bad);
  return runDdlBatch_INT([&] {
    return rdaForEachTable(options, [&](const RdaTableRows& table) {
      // A status callback that returns false stops the work just as a failed statement does.
      if (!statusCallback_->status(zrbStringFormat("Table %s", table.key))) return false;
      if (options.dropFirst) {
        runDdl_INT(zrbStringFormat("DROP TABLE IF EXISTS \"%s\"", table.key), false);
      }
      // With create off and dropFirst on, the call only drops tables.
      if (!options.create) return true;
      TableDdl ddl;
      if (!buildTableDdl(table, false, &ddl)) return false;
      if (!runDdl_INT(ZrbString(ddl.create), false)) return false;
      for (const ReposCompoundIndexDef& index : compoundIndexDefs) {
        if (!rdaCompoundIndexOn(index, table.key, false)) continue;
        // A compound index that fails ends the call here, while checkTables_INT only logs it,
        // because there the index may well exist already.
        if (!runDdl_INT(ZrbString(compoundIndexSql(index, table.key)), false)) return false;
      }
      for (const std::string& index : ddl.indexes) {
        // Sent directly, so a failure leaves the engine's own message in lastError_.
        if (!runDdl_INT(ZrbString(index), true)) return false;
      }
      return true;
    });
  });
}

// Appends the lower-case text of one result column to names. A query that cannot start reports the
// engine's message, a read that breaks off reports readErrorMessage; in the second case names
// keeps the rows read so far.
bool RDA_Sqlite::readNames_INT(const std::string& sql, int column, int readErrorMessage,
                               std::vector<std::string>* names) {
  // Read whole before anything else runs: the file refuses DDL while a cursor reads.
  SqlitePtr<SqliteCursor> cursor(database_->queryAll(sql));
  if (cursor == nullptr) {
    fail_INT(database_->getErrorMessage());
    return false;
  }
  int step;
  while ((step = cursor->next()) == kSqliteCursorRow) {
    names->push_back(lowered(cursor->getText(column).view()));
  }
  // The loop stops at the end and on an error alike, and only the last step tells them apart.
  if (step == kSqliteCursorEnd) return true;
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, readErrorMessage));
  statusCallback_->trace(lastError_);
  return false;
}

// Brings the file up to the catalogue by creating missing tables and adding missing columns with
// their indexes. Nothing is dropped or retyped: a column found under the right name is kept
// whatever its declared type.
bool RDA_Sqlite::checkTables_INT(const TableCreateOptions& options) {
  lastError_.setNull();
  std::string bad;
  if (!rdaCheckDdlNames(options, &bad)) return refuseName_INT(bad);
  std::vector<std::string> tableList;
  if (!readNames_INT("SELECT name FROM sqlite_master WHERE type='table'", 0,
                     ZRMSG_RL_TABLE_LIST_READ_ERROR, &tableList)) {
    return false;
  }
  const std::set<std::string> existingTables(tableList.begin(), tableList.end());
  return runDdlBatch_INT([&] {
    return rdaForEachTable(options, [&](const RdaTableRows& table) {
      if (!statusCallback_->status(zrbStringFormat("Checking table %s", table.key))) return false;
      // All types are checked before the table is touched. The code that adds columns appends the
      // result of typeWord to a string without a test, and a null there would be undefined
      // behaviour.
      for (const ReposColumnDef* row : table.rows) {
        if ((row->flags & RCF_METRIC_COLUMNS) == 0 && typeWord(row->type) == nullptr) {
          fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                   ZRMSG_RL_BAD_COLUMN_TYPE));
          return false;
        }
      }
      TableDdl ddl;
      if (existingTables.count(lowered(table.key)) == 0) {
        // buildTableDdl fills ddl.indexes as well, so a new table gets its single-column indexes
        // from the same loop as an extended one.
        if (!buildTableDdl(table, true, &ddl) || !runDdl_INT(ZrbString(ddl.create), false)) {
          return false;
        }
      } else {
        std::vector<std::string> columnList;
        const std::string pragma = zrbFormat("PRAGMA table_info(\"%s\")", lowered(table.key));
        statusCallback_->trace(ZrbString(pragma));
        // table_info gives the name of a column in result column 1, after its position in column
        // 0.
        if (!readNames_INT(pragma, 1, ZRMSG_RL_COLUMN_LIST_READ_ERROR, &columnList)) return false;
        const std::set<std::string> existingColumns(columnList.begin(), columnList.end());
        std::vector<std::string> added;
        for (const ReposColumnDef* row : table.rows) {
          if ((row->flags & RCF_METRIC_COLUMNS) != 0) {
            // Each metric is looked up by itself: a table that has MET_0 to MET_4 gets only the
            // ones after MET_4.
            for (int metric = 0; metric < kStandardFieldMetricCount; ++metric) {
              const std::string name = zrbFormat("MET_%d", metric);
              if (existingColumns.count(lowered(name)) == 0) added.push_back(name + " VARCHAR");
            }
            continue;
          }
          if (existingColumns.count(lowered(row->column)) != 0) continue;
          std::string definition = std::string(row->column) + typeWord(row->type);
          // Rows already in the table need a value for a new NOT NULL column, which the engine
          // refuses to add without a default.
          if ((row->flags & RCF_NOT_NULL) != 0) {
            // Only a string gets empty text. A boolean gets 0 like the numbers, although its
            // column is declared VARCHAR.
            definition +=
                row->type == ZRB_TYPE_STRING ? " NOT NULL DEFAULT ''" : " NOT NULL DEFAULT 0";
          }
          added.push_back(std::move(definition));
          // The index is issued only together with its new column. For an older column whose index
          // exists, the statement would fail on the name and end the whole check.
          if (isIndexedOnly(*row)) ddl.indexes.push_back(singleIndexSql(table.key, *row));
        }
        // SQLite adds one column per ALTER TABLE, so each gets its own statement, and the first
        // failure stops the rest.
        for (const std::string& column : added) {
          if (!runDdl_INT(zrbStringFormat("ALTER TABLE \"%s\" ADD COLUMN %s", table.key, column),
                          false)) {
            return false;
          }
        }
      }
      // This must follow the changes above, since an index can only name columns that exist.
      for (const std::string& index : ddl.indexes) {
        if (!runDdl_INT(ZrbString(index), false)) return false;
      }
      // Issued on every check: an index that is there already fails, which is only a warning.
      for (const ReposCompoundIndexDef& index : compoundIndexDefs) {
        if (!rdaCompoundIndexOn(index, table.key, true)) continue;
        const ZrbString sql(compoundIndexSql(index, table.key));
        statusCallback_->trace(sql);
        // Run on the database itself, because runDdl_INT would record the failure in lastError_
        // and a warning must not look like an error to the caller.
        if (!database_->execute(sql.view())) {
          const ZrbString reason = database_->getErrorMessage();
          statusCallback_->trace(reason);
          ZR_LOG(logger_, ZR_LOG_WARNING, "RDA_Sqlite::checkTables_INT [%s] %s: %s", traceName(),
                 sql, reason);
        }
      }
      return true;
    });
  });
}

// The columns come in the given order with a name and a type word only: an INTEGER column A and a
// real B in table T give CREATE TABLE T (A INTEGER, B FLOAT). No key, NOT NULL or index is
// declared, and the lengths in columns are not used.
bool RDA_Sqlite::createTable_INT(const ZrbString& table,
                                 const std::vector<ReposColumnInfo>& columns) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) return refuseName_INT(table.view());
  std::vector<std::string> items;
  for (const ReposColumnInfo& column : columns) {
    if (!rdaIsDdlName(column.name.view())) return refuseName_INT(column.name.view());
    const char* word = typeWord(column.type);
    if (word == nullptr) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_BAD_COLUMN_TYPE));
      return false;
    }
    items.push_back(column.name.str() + word);
  }
  return runDdl_INT(ZrbString("CREATE TABLE " + table.str() + " (" + joined(items) + ")"), false);
}

bool RDA_Sqlite::dropTable_INT(const ZrbString& table) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) return refuseName_INT(table.view());
  // IF EXISTS makes dropping a table that is not there succeed.
  return runDdl_INT(
      zrbStringFormat("DROP TABLE IF EXISTS %s", getTableName_INT(table.view(), true, -1)), false);
}

// Appends to columns and returns the size of the whole vector, not the number added: with 2
// entries already in it, a table of 3 columns returns 5. A failure returns 0 with lastError_ set.
int RDA_Sqlite::getColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) {
    refuseName_INT(table.view());
    return 0;
  }
  const std::string sql = zrbFormat("PRAGMA table_info(\"%s\")", table);
  traceSql_INT("RDA_Sqlite::getColumns_INT", ZrbString(sql));
  SqlitePtr<SqliteCursor> cursor(database_->queryAll(sql));
  if (cursor == nullptr) {
    fail_INT(database_->getErrorMessage());
    return 0;
  }
  // Collected apart first, so a read that breaks off leaves the caller's vector as it was.
  std::vector<ReposColumnInfo> found;
  int step;
  while ((step = cursor->next()) == kSqliteCursorRow) {
    ReposColumnInfo column;
    const ZrbString name = cursor->getText(1);
    column.name = ZrbString(name.view().substr(0, 255));
    column.type = sqlTypeToDatavarType(cursor->getText(2).view());
    // The length is fixed and not taken from the declaration: a VARCHAR(20) column reports 255
    // too.
    column.length = 255;
    found.push_back(std::move(column));
  }
  if (step != kSqliteCursorEnd) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_COLUMN_LIST_READ_ERROR));
    return 0;
  }
  columns.insert(columns.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  return static_cast<int>(columns.size());
}

bool RDA_Sqlite::findColumns_INT(const ZrbString& table, std::vector<ReposColumnInfo>& columns) {
  // getColumns_INT already reads the file's own catalogue: a missing table is no failure here.
  getColumns_INT(table, columns);
  // The count does not tell a failure from a missing table, as both can give 0. lastError_ does,
  // since getColumns_INT clears it at its start.
  return lastError_.isNull();
}

// Gives a cursor with one row per index, its name in column 0 and its column list in column 1, or
// null with lastError_ set when the query cannot be run.
ReposDataAccessCursor* RDA_Sqlite::getIndexes_INT(const ZrbString& table) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) {
    refuseName_INT(table.view());
    return nullptr;
  }
  // NOCASE is needed because SQLite compares text by exact case, while tbl_name may be written in
  // another case than table.
  SqlitePtr<SqliteStatement> statement(
      database_->prepare("SELECT name, sql FROM sqlite_master WHERE type='index' AND tbl_name = ? "
                         "COLLATE NOCASE ORDER BY name"));
  if (statement == nullptr || !statement->bindText(0, table.view())) {
    // The message comes from whichever object failed: the database if there is no statement, else
    // the statement.
    fail_INT(statement == nullptr ? database_->getErrorMessage() : statement->getErrorMessage());
    return nullptr;
  }
  SqlitePtr<SqliteCursor> rows(statement->select());
  if (rows == nullptr) {
    fail_INT(statement->getErrorMessage());
    return nullptr;
  }
  return indexList_INT([&](ReposDataCursor& indexes) {
    int step;
    while ((step = rows->next()) == kSqliteCursorRow) {
      // The indexed columns are what stands between the last parentheses of the index's SQL; the
      // engine's own indexes (keys) have no SQL and are left out.
      const ZrbString sql = rows->getText(1);
      const size_t open = sql.view().rfind('(');
      const size_t close = sql.view().rfind(')');
      if (sql.isNull() || open == std::string_view::npos || close == std::string_view::npos ||
          close < open) {
        continue;
      }
      indexes.addRow();
      indexes.setValue(0, ZrbDatavar(rows->getText(0)));
      // CREATE INDEX idx_cpd1 ON T(A, B) yields "A, B", without the parentheses.
      indexes.setValue(1, ZrbDatavar(ZrbString(sql.view().substr(open + 1, close - open - 1))));
    }
    // False tells indexList_INT that the rows were not read to their end.
    return step == kSqliteCursorEnd;
  });
}

// tableSql is the table as written into the statement and table the name shown in the error
// message; createFrequencyIndexes_INT passes two different forms.
bool RDA_Sqlite::runIndexStatement_INT(std::string_view tableSql, std::string_view table,
                                       std::string_view columns, std::string_view name) {
  const std::string sql = zrbFormat("CREATE INDEX %s ON %s(%s)", name, tableSql, columns);
  if (database_->execute(sql)) return true;
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                           ZRMSG_RL_INDEX_STATEMENT_FAILED, table, database_->getErrorMessage()));
  return false;
}

// Does not clear lastError_; callers do so once before their first index. With a null name, the
// index is named after the table and its columns.
bool RDA_Sqlite::createIndexStatement(const ZrbString& table, const ZrbString& columns,
                                      const ZrbString& name) {
  if (!rdaIsDdlName(table.view())) return refuseName_INT(table.view());
  if (!rdaIsDdlColumnList(columns.view())) return refuseName_INT(columns.view());
  std::string indexName;
  if (name.isNull()) {
    // One name for the index however many columns it has.
    indexName = table.str() + "_" + columns.str() + "_idx";
    // Table T with columns "A, B" starts as "T_A, B_idx" and becomes "T_A_B_idx".
    for (size_t at; (at = indexName.find(", ")) != std::string::npos;)
      indexName.replace(at, 2, 1, '_');
  } else {
    indexName = name.str();
  }
  // Checked after both branches, so a built name has to meet the same rule as a given one.
  if (!rdaIsDdlName(indexName)) return refuseName_INT(indexName);
  return runIndexStatement_INT(table.view(), table.view(), columns.view(), indexName);
}

bool RDA_Sqlite::createIndex_INT(const ZrbString& table, const ZrbString& columns,
                                 const ZrbString& name) {
  lastError_.setNull();
  return createIndexStatement(table, columns, name);
}

// Number 3 with 2 groups makes HSM3_FIELDIDX_idx, HSM3_GRPFLD1_idx and HSM3_GRPFLD2_idx. The first
// failure ends the call, and this method does not remove the indexes made before it.
bool RDA_Sqlite::createHSMIndexes_INT(int number, int groups) {
  lastError_.setNull();
  const ZrbString table = zrbStringFormat("HSM%d", number);
  if (!createIndexStatement(table, ZrbString("FIELDIDX"), ZrbString())) return false;
  for (int group = 1; group <= groups; ++group) {
    if (!createIndexStatement(table, zrbStringFormat("GRPFLD%d", group), ZrbString())) {
      return false;
    }
  }
  return true;
}

// Unlike the HSM tables, these get no FIELDIDX index, so with 0 groups nothing is run and the call
// succeeds.
bool RDA_Sqlite::createHCMIndexes_INT(int number, int groups) {
  lastError_.setNull();
  const ZrbString table = zrbStringFormat("HCM%d", number);
  for (int group = 1; group <= groups; ++group) {
    if (!createIndexStatement(table, zrbStringFormat("GRPFLD%d", group), ZrbString())) {
      return false;
    }
  }
  return true;
}

// For number 4 an error message names the table FRQDST4, while the statement uses the name from
// getTableName_INT. The index on fr_count is tried only once the one on fr_value has been made.
bool RDA_Sqlite::createFrequencyIndexes_INT(int number) {
  lastError_.setNull();
  const std::string table = zrbFormat("FRQDST%d", number);
  const ZrbString quoted = getTableName_INT("FRQDST", true, number);
  return runIndexStatement_INT(quoted.view(), table, "fr_value",
                               distributionIndexName_INT("FRQDST", number, "fr_value", 0).view()) &&
         runIndexStatement_INT(quoted.view(), table, "fr_count",
                               distributionIndexName_INT("FRQDST", number, "fr_count", 0).view());
}
