#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "admin/catalogue_message.h"
#include "admin/distribution_tables.h"
#include "admin/repos_row_writer.h"
#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "catalog/repos_catalog.h"
#include "catalog/standard_field_metrics.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/messages/zrb_messages.h"

// Copying one current repository into another: the distribution tables first, then every table
// of both catalogues. Each table is copied in one transaction of the target (its drop or DELETE,
// the chunks of the long texts its old rows name, its rows with their long texts and its
// indexes), so a failure or a kill leaves every table either as it was, long texts included, or
// whole as copied; no transaction spans the whole copy, which would hold a lock per table.
// The statements, row counts and failures of the catalogue tables are traced to the status
// callback of the administration object that copies; those of a distribution table to the target
// repository's own.

namespace {

// The long-text counter of the target keeps counting: chunks it numbered stay apart from new ones.
constexpr std::string_view kLongTextCounter = "BIGSTR";
// The table of the long texts' chunks, which the copy never copies.
constexpr std::string_view kLongTextTable = "BIGSTR";

void trace(RepositoryImpl& repository, const ZrbString& line) {
  if (repository.statusCallback() != nullptr) repository.statusCallback()->trace(line);
}

// The file a repository lives in: its path, or the FILE of a connection to the SQLite driver.
std::string repositoryFile(RepositoryImpl& repository) {
  ZrbString connection, owner;
  repository.getConnectionInfo(connection, owner);
  if (!repository.isDatabase()) return connection.str();
  DacConnectionText text;
  std::string error;
  if (!DacConnectionText::parse(connection.view(), &text, &error)) return {};
  const std::optional<std::string> type = text.get("ZRXTYPE");
  if (!type.has_value() || !ZrbString(*type).equalsIgnoreCase("SQLITE")) return {};
  return text.get("FILE").value_or("");
}

// The pairs of a connection text (keys upper-cased) in key order, so that texts differing only in
// key case, order, blanks or empty pairs compare equal; the text itself when it does not parse.
std::vector<std::pair<std::string, std::string>> connectionPairs(const ZrbString& connection) {
  DacConnectionText text;
  std::string error;
  if (!DacConnectionText::parse(connection.view(), &text, &error)) return {{connection.str(), {}}};
  std::vector<std::pair<std::string, std::string>> pairs = text.entries();
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Whether two repositories holding the same UUID are one database reached two ways (another host
// name, further connection keys): a setting written through the target is looked for through the
// source, then removed. A clone of a repository holds its UUID too but does not see the setting.
bool seeOneAnothersRows(RepositoryImpl& source, RepositoryImpl& target) {
  const ZrbString uuid = source.getRepositoryUUID();
  if (uuid.isEmpty() || uuid != target.getRepositoryUUID()) return false;
  std::string key = "ZRCOPY";
  const ZrbString marker = zrbGetUUID();
  for (char c : marker.view()) {
    if (c != '-' && key.size() < 32) key += c;
  }
  if (!target.setKeyValue(ZrbString(key), uuid)) return false;
  ZrbString seen("");
  const bool one = source.getKeyValue(ZrbString(key), seen) && seen == uuid;
  target.deleteKeyValue(ZrbString(key));
  return one;
}

// Whether source and target are one repository: the same object, the same file, the same
// connection and owner, or one database that both see.
bool sameRepository(RepositoryImpl& source, RepositoryImpl& target) {
  if (&source == &target) return true;
  const std::string sourceFile = repositoryFile(source);
  const std::string targetFile = repositoryFile(target);
  if (!sourceFile.empty() || !targetFile.empty()) {
    std::error_code ignored;
    return !sourceFile.empty() && !targetFile.empty() &&
           std::filesystem::equivalent(sourceFile, targetFile, ignored);
  }
  ZrbString sourceConnection, sourceOwner, targetConnection, targetOwner;
  source.getConnectionInfo(sourceConnection, sourceOwner);
  target.getConnectionInfo(targetConnection, targetOwner);
  if (connectionPairs(sourceConnection) == connectionPairs(targetConnection) &&
      sourceOwner.equalsIgnoreCase(targetOwner.view())) {
    return true;
  }
  return seeOneAnothersRows(source, target);
}

// The columns of a catalogue table as the copy writes them: the metric row stands for MET_0 to
// MET_23; unlimited texts take the target's text limit. longTexts receives the positions of the
// unlimited texts, which the target keeps as long texts.
void catalogColumns(const ReposCatalogTable& table, int targetTextLimit,
                    std::vector<ReposColumnInfo>* columns, std::vector<size_t>* longTexts) {
  for (const ReposColumnDef* row : table.rows) {
    if ((row->flags & RCF_METRIC_COLUMNS) != 0) {
      for (int metric = 0; metric < kStandardFieldMetricCount; ++metric) {
        const int width = standardFieldMetrics[metric].width;
        columns->push_back(ReposColumnInfo{zrbStringFormat("MET_%d", metric), ZRB_TYPE_STRING,
                                           width > 0 ? width : std::min(targetTextLimit, 255),
                                           false});
      }
      continue;
    }
    if (row->column == nullptr) continue;
    const bool isUnlimited = (row->flags & RCF_UNLIMITED_TEXT) != 0;
    if (isUnlimited && row->type == ZRB_TYPE_STRING) longTexts->push_back(columns->size());
    columns->push_back(ReposColumnInfo{ZrbString(row->column), row->type,
                                       isUnlimited ? targetTextLimit : row->length, false});
  }
}

// Chunk ids per DELETE of old long texts: few statements, each well within any engine's markers.
constexpr size_t kChunkIdsPerDelete = 500;

// Removes the chunks of the long texts that rows of a target table name in any of its text
// columns (only the rows `where` keeps, when given): the rows the copy is about to replace. Runs
// inside the transaction that replaces the table, before the new rows write chunks of their own,
// so the table's rows and its long texts change together and the chunks of tables the copy does
// not reach stay. quote quotes the column names as the table was made. False with the failed
// statement in *failed and the reason in the data access.
template <typename Trace>
bool removeLongTextsOfRows(ReposDataAccess& data, std::string_view tableKey,
                           const std::vector<ReposColumnInfo>& columns, const std::string& quote,
                           std::string_view where, Trace trace, ZrbString* failed) {
  std::string values, matches;
  for (const ReposColumnInfo& column : columns) {
    if (column.type != ZRB_TYPE_STRING) continue;
    const std::string name = quote + column.name.str() + quote;
    // A leading character keeps the cursor from expanding the reference: the stored form is
    // what is wanted here. '_' matches any character in LIKE, the prefix's own among them.
    values += (values.empty() ? "'x' || " : ", 'x' || ") + name;
    matches += (matches.empty() ? "(" : " OR ") + name + " LIKE '" +
               std::string(kRdaLongTextPrefix) + "%'";
  }
  if (values.empty()) return true;
  const ZrbString select =
      zrbStringFormat("SELECT %s FROM %s WHERE %s)%s%s", values, data.getTableName(tableKey, true),
                      matches, where.empty() ? "" : " AND ", where);
  trace(select);
  std::vector<int> ids;
  {
    ReposCursorPtr stored(data.paramSelect(select));
    if (stored == nullptr) {
      *failed = select;
      return false;
    }
    const int count = stored->getNumCols();
    int step;
    while ((step = stored->next()) == kReposCursorRow) {
      for (int c = 0; c < count; ++c) {
        int id = 0;
        const ZrbString text = stored->getString(c);
        if (!text.isEmpty() && rdaParseLongTextReference(text.view().substr(1), &id)) {
          ids.push_back(id);
        }
      }
    }
    if (step != kReposCursorEnd) {
      *failed = select;
      return false;
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (size_t first = 0; first < ids.size(); first += kChunkIdsPerDelete) {
    const size_t count = std::min(kChunkIdsPerDelete, ids.size() - first);
    std::string markers;
    std::vector<StatementParam> batch;
    batch.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      markers += i > 0 ? ",?" : "?";
      batch.emplace_back(ids[first + i]);
    }
    const ZrbString remove = zrbStringFormat("DELETE FROM %s WHERE BS_REFID IN (%s)",
                                             data.getTableName(kLongTextTable, true), markers);
    trace(remove);
    if (!data.paramExec(remove, nullptr, batch)) {
      *failed = remove;
      return false;
    }
  }
  return true;
}

// The DBMS code of the engine a data access reaches: a SQLite file's for the direct back end.
int dbmsCodeOf(ReposDataAccess& data) {
  if (!data.isDacBackEnd()) return kDacDbmsSqlite;
  const DacPtr<DacConnection> connection(data.getDacConnection());
  return connection != nullptr ? connection->getDbmsCode() : kDacDbmsSqlite;
}

// The engine's own list of the tables in the schema a data access names its tables in (the
// tables an unqualified name reaches when it names no schema): a SQLite file's schema table, the
// server's catalogue on PostgreSQL, the standard INFORMATION_SCHEMA elsewhere. values receives
// what the markers take.
ZrbString tableListQuery(ReposDataAccess& data, std::vector<StatementParam>* values) {
  const std::string schema = data.isDacBackEnd() ? data.getSchema().str() : std::string();
  const int dbms = dbmsCodeOf(data);
  if (dbms == kDacDbmsSqlite) {
    // An attached database as the schema, named in the text only when it is an identifier.
    const bool plain = std::all_of(schema.begin(), schema.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
    });
    return zrbStringFormat("SELECT name FROM %s%ssqlite_master WHERE type = 'table'",
                           plain ? schema : std::string(), plain && !schema.empty() ? "." : "");
  }
  if (dbms == kDacDbmsPostgres) {
    if (schema.empty()) {
      return ZrbString(
          "SELECT c.relname FROM pg_catalog.pg_class c WHERE c.relkind IN ('r', 'p') "
          "AND pg_catalog.pg_table_is_visible(c.oid)");
    }
    // Names are unquoted there, so the server keeps them folded to lower case.
    values->emplace_back(ZrbString(schema).lowercase());
    return ZrbString(
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
        "ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'p') AND n.nspname = ?");
  }
  if (schema.empty()) {
    return ZrbString(
        "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'");
  }
  values->emplace_back(ZrbString(schema));
  return ZrbString(
      "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
      "AND UPPER(TABLE_SCHEMA) = UPPER(?)");
}

// Whether name is stem (the unqualified name of a table key without its number, FRQDST or
// PXHSM) followed by a number as the copy, the exports and the stores write it (no sign, no
// leading zero, within an int), in any case of letters: *number receives it.
bool numberedName(std::string_view name, std::string_view stem, int* number) {
  if (name.size() <= stem.size() || !ZrbString(name.substr(0, stem.size())).equalsIgnoreCase(stem))
    return false;
  const std::string_view digits = name.substr(stem.size());
  if (digits.size() > 1 && digits.front() == '0') return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *number);
  return error == std::errc() && end == digits.data() + digits.size();
}

// Every number either side holds a table <letters><n> of, in order, until one fails: the tables
// themselves decide, whatever the FLD or HGMETA rows of either side say, so a table a failed or
// killed copy made ahead of those rows is replaced by the next copy, and a table the source does
// not hold leaves the target.
template <typename CopyOne>
bool copyListedTables(RepositoryImpl& source, RepositoryImpl& target,
                      std::initializer_list<std::string_view> letters, CopyOne copyOne) {
  std::set<int> numbers;
  for (std::string_view each : letters) {
    if (!source.listDistributionTables(each, &numbers)) {
      target.setErrorMessage(source.getErrorMessage());
      return false;
    }
    if (!target.listDistributionTables(each, &numbers)) return false;
  }
  for (int n : numbers) {
    if (!copyOne(n)) return false;
  }
  return true;
}

std::string columnList(const std::vector<ReposColumnInfo>& columns, const std::string& quote) {
  std::string list;
  for (size_t i = 0; i < columns.size(); ++i) {
    list += (i > 0 ? "," : "") + quote + columns[i].name.str() + quote;
  }
  return list;
}

}  // namespace

bool RepositoryAdminImpl::copyRepository(Repository* source, Repository* target) {
  auto* from = dynamic_cast<RepositoryImpl*>(source);
  auto* to = dynamic_cast<RepositoryImpl*>(target);
  const ZrbString refusal =
      from == nullptr ? catalogueMessage(ZRMSG_RL_COPY_NO_SOURCE)
      : to == nullptr ? catalogueMessage(ZRMSG_RL_COPY_NO_TARGET)
      // INFO that could not be read at the open says nothing of the version: its reason is told.
      : from->isInfoUnreadable()   ? from->infoUnreadableReason()
      : to->isInfoUnreadable()     ? to->infoUnreadableReason()
      : !from->isCurrentVersion()  ? catalogueMessage(ZRMSG_RL_COPY_SOURCE_NOT_CURRENT)
      : !to->isCurrentVersion()    ? catalogueMessage(ZRMSG_RL_COPY_TARGET_NOT_CURRENT)
      : sameRepository(*from, *to) ? catalogueMessage(ZRMSG_RL_COPY_ONTO_ITSELF)
                                   : ZrbString();
  if (!refusal.isNull()) {
    fail(refusal, zrLogBaseName(__FILE__), __LINE__);
    return false;
  }
  copySource_ = from;
  copyTarget_ = to;
  const bool copied = copyAll();
  copySource_ = nullptr;
  copyTarget_ = nullptr;
  return copied;
}

bool RepositoryAdminImpl::copyAll() {
  RepositoryImpl& target = *copyTarget_;
  // A distribution table's statements and failure went to the target's own callback.
  if (!copyHistogramTables() || !copyFrequencyTables()) {
    fail(target.getErrorMessage(), zrLogBaseName(__FILE__), __LINE__);
    return false;
  }

  ReposTableDefWalker walker;
  walker.resetTableDefs();
  for (const ReposCatalogTable& table : reposCatalogTables([&] { return walker.nextTableDef(); })) {
    if (table.key == "KEYVAL" || table.key == "INFO" || table.key == kLongTextTable) continue;
    if (!copyCatalogTable(table.key, table.rows)) return false;
  }
  walker.resetNcoaTableDefs();
  for (const ReposCatalogTable& table :
       reposCatalogTables([&] { return walker.nextNcoaTableDef(false); })) {
    if (!copyCatalogTable(table.key, table.rows)) return false;
  }
  return true;
}

bool RepositoryAdminImpl::copyFailed(const ZrbString& reason) {
  callback_->trace(reason);
  fail(reason, zrLogBaseName(__FILE__), __LINE__);
  return false;
}

bool RepositoryAdminImpl::copyCatalogTable(std::string_view key,
                                           const std::vector<const ReposColumnDef*>& rows) {
  RepositoryImpl& source = *copySource_;
  RepositoryImpl& target = *copyTarget_;
  ReposDataAccess& from = *source.dataAccess();
  ReposDataAccess& to = *target.dataAccess();
  std::vector<ReposColumnInfo> columns;
  std::vector<size_t> longTexts;
  catalogColumns(ReposCatalogTable{key, rows}, to.getMaxTextLength(), &columns, &longTexts);

  // UCURID: the target keeps its long-text counter; every other key comes over once, with the
  // highest value the source holds for it.
  const bool counters = key == "UCURID";
  const std::string sourceQuote = from.getIdentifierQuote().str();
  const ZrbString select =
      counters ? zrbStringFormat(
                     "SELECT NI_KEY, MAX(NI_VAL) FROM %s WHERE NI_KEY <> '%s' "
                     "GROUP BY NI_KEY",
                     from.getTableName(key, true), kLongTextCounter)
               : zrbStringFormat("SELECT %s FROM %s", columnList(columns, sourceQuote),
                                 from.getTableName(key, true));
  const ZrbString remove = counters ? zrbStringFormat("DELETE FROM %s WHERE NI_KEY <> '%s'",
                                                      to.getTableName(key, true), kLongTextCounter)
                                    : zrbStringFormat("DELETE FROM %s", to.getTableName(key, true));

  // Writers of the target's table wait for the new rows (see reposBeginKeepingWritersOut): a row
  // they commit is never deleted unread, its long texts left behind.
  ZrbString refused;
  if (!reposBeginKeepingWritersOut(to, ZrbString(key), &refused)) {
    return copyFailed(catalogueMessage(ZRMSG_RL_COPY_STATEMENT_FAILED,
                                       zrbStringFormat("%s: %s", remove, refused)));
  }
  auto rollBack = [&](const ZrbString& reason) {
    to.endTransaction(false);
    return copyFailed(reason);
  };
  // The chunks of the long texts that the rows going name go with them, in this transaction.
  ZrbString failed;
  if (!removeLongTextsOfRows(
          to, key, columns, to.getIdentifierQuote().str(),
          counters ? zrbStringFormat("NI_KEY <> '%s'", kLongTextCounter).str() : std::string(),
          [&](const ZrbString& sql) { callback_->trace(sql); }, &failed)) {
    return rollBack(catalogueMessage(ZRMSG_RL_COPY_STATEMENT_FAILED,
                                     zrbStringFormat("%s: %s", failed, reposReasonOf(to))));
  }
  callback_->trace(remove);
  if (!to.paramExec(remove, nullptr)) {
    return rollBack(catalogueMessage(ZRMSG_RL_COPY_STATEMENT_FAILED,
                                     zrbStringFormat("%s: %s", remove, reposReasonOf(to))));
  }
  ReposRowWriter writer(to);
  ZrbString insert;
  const bool opened = writer.open(ZrbString(key), columns, false, &insert);
  callback_->trace(insert);
  if (!opened) {
    return rollBack(catalogueMessage(ZRMSG_RL_COPY_INSERT_NOT_PREPARED,
                                     zrbStringFormat("%s: %s", insert, writer.getError())));
  }
  writer.storeLongTextsOf(std::move(longTexts));
  callback_->trace(select);
  // Read as the rows are written, so the copy holds a batch of them at most however many the
  // table has (a server hands a plain query's whole result over at once).
  ReposCursorPtr cursor(from.selectStreaming(select));
  if (cursor == nullptr) {
    return rollBack(catalogueMessage(ZRMSG_RL_COPY_STATEMENT_FAILED,
                                     zrbStringFormat("%s: %s", select, reposReasonOf(from))));
  }
  std::vector<StatementParam> values(columns.size());
  int step;
  while ((step = cursor->next()) == kReposCursorRow) {
    // The cursor gives each text whole; the writer stores each long one anew in the target's
    // BIGSTR through writeBigString.
    for (size_t c = 0; c < columns.size(); ++c) {
      values[c] = StatementParam(cursor->getValue(static_cast<int>(c)));
    }
    if (!writer.write(values)) return rollBack(writer.getError());
  }
  if (step != kReposCursorEnd) {
    return rollBack(catalogueMessage(ZRMSG_RL_COPY_STATEMENT_FAILED,
                                     zrbStringFormat("%s: %s", select, reposReasonOf(from))));
  }
  cursor.reset();
  if (!writer.finish()) return rollBack(writer.getError());
  if (!to.endTransaction(true)) return copyFailed(reposReasonOf(to));
  callback_->trace(zrbStringFormat("Inserted: %d rows", writer.rowsWritten()));
  return true;
}

bool RepositoryAdminImpl::copyHistogramTables() {
  if (copyTarget_ == nullptr || copySource_ == nullptr) return true;
  return copyListedTables(*copySource_, *copyTarget_, {kSummaryLetters, kCountLetters}, [&](int n) {
    return copyTarget_->copyDistributionTable(*copySource_, kSummaryLetters, n) &&
           copyTarget_->copyDistributionTable(*copySource_, kCountLetters, n);
  });
}

bool RepositoryAdminImpl::copyFrequencyTables() {
  if (copyTarget_ == nullptr || copySource_ == nullptr) return true;
  return copyListedTables(*copySource_, *copyTarget_, {kFrequencyLetters}, [&](int n) {
    return copyTarget_->copyDistributionTable(*copySource_, kFrequencyLetters, n);
  });
}

bool RepositoryImpl::listDistributionTables(std::string_view letters, std::set<int>* numbers) {
  ReposDataAccess& data = *dataAccess_;
  const ZrbString stem = data.getTableName(letters, false);
  std::vector<StatementParam> values;
  const ZrbString sql = tableListQuery(data, &values);
  ReposCursorPtr names(data.paramSelect(sql, values));
  if (names == nullptr)
    return failDistribution(zrbStringFormat("%s: %s", sql, reposReasonOf(data)));
  int step;
  while ((step = names->next()) == kReposCursorRow) {
    int n = 0;
    if (numberedName(names->getString(0).view(), stem.view(), &n)) numbers->insert(n);
  }
  if (step != kReposCursorEnd) {
    return failDistribution(zrbStringFormat("%s: %s", sql, reposReasonOf(data)));
  }
  return true;
}

bool RepositoryImpl::dropDistributionTable(std::string_view letters, int n) {
  ReposDataAccess& dataAccess = *dataAccess_;
  // The drops take the unqualified name, which the connection library looks up in the owner's
  // schema.
  const ZrbString name = dataAccess.getTableName(letters, false, n);
  if (letters == kSummaryLetters) {
    dataAccess.dropHSMIndexes(name, n);
  } else if (letters == kCountLetters) {
    dataAccess.dropHCMIndexes(name, n);
  } else {
    dataAccess.dropFrequencyIndexes(name, n);
  }
  return dataAccess.dropTable(name);
}

bool RepositoryImpl::copyDistributionTable(RepositoryImpl& source, std::string_view letters,
                                           int n) {
  ReposDataAccess& from = *source.dataAccess();
  ReposDataAccess& to = *dataAccess_;
  const ZrbString key = zrbStringFormat("%s%d", letters, n);
  std::vector<ReposColumnInfo> columns;
  // A lookup that fails must not pass for a missing table: the target's table would go, or the
  // new one would meet the old.
  if (!from.findColumns(key, columns)) return failDistribution(reposReasonOf(from));
  std::vector<ReposColumnInfo> old;
  if (!to.findColumns(key, old)) return failDistribution(reposReasonOf(to));
  const bool inSource = !columns.empty();
  const bool inTarget = !old.empty();
  if (!inSource && !inTarget) return true;

  // A target table of that number keeps its writers waiting until the new one stands (see
  // reposBeginKeepingWritersOut).
  ZrbString refused;
  if (inTarget ? !reposBeginKeepingWritersOut(to, key, &refused)
               : !to.beginTransaction(true, nullptr)) {
    return failDistribution(inTarget ? refused : reposReasonOf(to));
  }
  auto rollBack = [&](const ZrbString& reason) {
    to.endTransaction(false);
    trace(*this, reason);
    return failDistribution(reason);
  };
  // The target's own table of that number goes, inside the transaction that makes the new one,
  // and the chunks of the long texts its rows name with it.
  if (inTarget) {
    ZrbString failed;
    if (!removeLongTextsOfRows(
            to, key.view(), old, "", "", [&](const ZrbString& sql) { trace(*this, sql); },
            &failed)) {
      return rollBack(zrbStringFormat("%s: %s", failed, reposReasonOf(to)));
    }
    if (!dropDistributionTable(letters, n)) return rollBack(reposReasonOf(to));
  }
  if (!inSource) {
    if (!to.endTransaction(true)) return failDistribution(reposReasonOf(to));
    return true;
  }
  if (!to.createTable(key, columns)) return rollBack(reposReasonOf(to));
  const ZrbString select = zrbStringFormat("SELECT %s FROM %s", columnList(columns, ""),
                                           from.getTableName(key.view(), true));
  ReposRowWriter writer(to);
  ZrbString insert;
  trace(*this, select);
  if (!writer.open(key, columns, true, &insert)) return rollBack(writer.getError());
  trace(*this, insert);
  ReposCursorPtr cursor(from.selectStreaming(select));
  if (cursor == nullptr) return rollBack(reposReasonOf(from));
  std::vector<StatementParam> values(columns.size());
  int step;
  while ((step = cursor->next()) == kReposCursorRow) {
    for (size_t c = 0; c < columns.size(); ++c) {
      values[c] = StatementParam(cursor->getValue(static_cast<int>(c)));
    }
    if (!writer.write(values)) return rollBack(writer.getError());
  }
  if (step != kReposCursorEnd) return rollBack(reposReasonOf(from));
  cursor.reset();
  if (!writer.finish()) return rollBack(writer.getError());
  trace(*this, zrbStringFormat("Inserted: %d rows", writer.rowsWritten()));

  // Indexes as the source's histogram describes them; a failed index does not fail the copy.
  if (letters == kFrequencyLetters) {
    to.createFrequencyIndexes(n);
  } else {
    ReposCursorPtr groups(from.paramSelect(
        zrbStringFormat("SELECT A.HGM_ID, A.GRP1, A.GRP2, A.GRP3, A.GRP4, A.GRP5 FROM %s A "
                        "WHERE A.HGM_ID = ?",
                        from.getTableName("HGMETA", true)),
        {n}));
    if (groups == nullptr) return rollBack(reposReasonOf(from));
    if (groups->next() == kReposCursorRow) {
      int count = 0;
      while (count < 5 && !groups->isNull(count + 1)) ++count;
      groups.reset();
      if (letters == kSummaryLetters) {
        to.createHSMIndexes(n, count);
      } else {
        to.createHCMIndexes(n, count);
      }
    }
  }
  if (!to.endTransaction(true)) return failDistribution(reposReasonOf(to));
  return true;
}
