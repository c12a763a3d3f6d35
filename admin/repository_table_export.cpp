#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <vector>

#include "admin/catalogue_message.h"
#include "admin/distribution_tables.h"
#include "admin/repos_row_writer.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/builtin/dac_builtin.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/fio/np_fio.h"
#include "platform/messages/zrb_messages.h"
#include "platform/xml/zr_dom.h"

// Distribution tables (FRQDST<n>, HSM<n>, HCM<n>) written to and read from zrTable files: one
// file per table holding its columns, rows and indexes.

namespace {

ZrbString tableKeyOf(std::string_view letters, int64_t number) {
  return zrbStringFormat("%s%d", letters, number);
}

bool parseInt64(std::string_view text, int64_t* value) {
  const ZrbString trimmed = ZrbString(text).trim();
  const std::string_view digits = trimmed.view();
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  return ec == std::errc() && end == digits.data() + digits.size();
}

// A table key the import may create: FRQDST, HSM or HCM followed by a number that fits an int,
// written as the exports write it (no leading zero: "FRQDST07" would be a table that no export,
// copy or delete of number 7 reaches).
bool isDistributionTableKey(std::string_view key) {
  for (std::string_view letters : {kFrequencyLetters, kSummaryLetters, kCountLetters}) {
    if (!key.starts_with(letters)) continue;
    const std::string_view digits = key.substr(letters.size());
    if (digits.empty() || digits.size() > 10) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    int64_t number = 0;
    return parseInt64(digits, &number) && number <= INT_MAX;
  }
  return false;
}

// The connection text as a file may show it: passwords masked; a file path stays as it is.
ZrbString maskedConnection(const ZrbString& connection) {
  dacRegisterBuiltInDrivers();  // masked as the driver the text names reads it
  return ZrbString(dacMaskConnectionText(connection.view()));
}

// A zrTable document as read back and checked whole, before anything in the database changes.
struct XmlTable {
  ZrbString key;
  std::vector<ReposColumnInfo> columns;
  std::vector<std::vector<StatementParam>> rows;
  struct Index {
    ZrbString name;
    std::string fields;  // column names joined by ", "
  };
  std::vector<Index> indexes;
};

class XmlTableReader {
 public:
  // False with the reason in error when the document does not describe one table that may be
  // made: the checks cover every name that reaches SQL and every value.
  bool read(const ZrDom& dom, XmlTable* table, ZrbString* error) {
    table_ = table;
    error_ = error;
    ZrDomNode tableName, fields, data, indexes;
    for (ZrDomNode child = dom.getRoot().getFirstChild(); !child.null();
         child = child.getNextSibling()) {
      const ZrbString name = child.getName();
      ZrDomNode* slot = name == ZrbString("table_name") ? &tableName
                        : name == ZrbString("fields")   ? &fields
                        : name == ZrbString("data")     ? &data
                        : name == ZrbString("indexes")  ? &indexes
                                                        : nullptr;
      if (slot == nullptr) continue;
      // Two of one part would leave it open which one the file means.
      if (!slot->null()) return fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, name));
      *slot = child;
    }
    if (tableName.null()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "table_name"));
    table_->key = tableName.getValue().trim();
    if (!isDistributionTableKey(table_->key.view())) {
      return fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, table_->key));
    }
    if (fields.null()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "fields"));
    return readFields(fields) && (data.null() || readRows(data)) &&
           (indexes.null() || readIndexes(indexes));
  }

 private:
  bool fail(const ZrbString& text) {
    *error_ = text;
    return false;
  }

  int findColumn(std::string_view name) const {
    for (size_t i = 0; i < table_->columns.size(); ++i) {
      if (table_->columns[i].name.equalsIgnoreCase(name)) return static_cast<int>(i);
    }
    return -1;
  }

  bool readFields(const ZrDomNode& fields) {
    for (ZrDomNode field = fields.getFirstChild(); !field.null(); field = field.getNextSibling()) {
      if (field.getName() != ZrbString("field")) {
        return fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, field.getName()));
      }
      ReposColumnInfo column;
      column.name = field.getAttribute("name");
      if (column.name.isNull()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "name"));
      if (column.name.length() > 255 || !dacIsValidIdentifier(column.name.view())) {
        return fail(catalogueMessage(ZRMSG_RL_BAD_SQL_NAME, column.name));
      }
      if (findColumn(column.name.view()) >= 0) {
        return fail(catalogueMessage(ZRMSG_RL_DUPLICATE_COLUMN));
      }
      const ZrbString typeWord = field.getAttribute("type");
      column.type = typeWord.isNull() ? ZRB_TYPE_NONE : zrbTypeFromString(typeWord.view());
      if (column.type < ZRB_TYPE_BOOLEAN || column.type > ZRB_TYPE_DATE) {
        return fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "type"));
      }
      const ZrbString lengthText = field.getAttribute("len");
      int64_t length = 0;
      const bool lengthRead = !lengthText.isNull() && parseInt64(lengthText.view(), &length) &&
                              length >= 0 && length <= INT_MAX;
      if (!lengthRead && (!lengthText.isNull() || column.type == ZRB_TYPE_STRING)) {
        return fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "len"));
      }
      column.length = column.type == ZRB_TYPE_STRING ? static_cast<int>(length) : 0;
      table_->columns.push_back(std::move(column));
    }
    if (table_->columns.empty()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "field"));
    return true;
  }

  // Rows and values count by position, whatever their elements are named.
  bool readRows(const ZrDomNode& data) {
    const int fieldCount = static_cast<int>(table_->columns.size());
    int rowNumber = 0;
    for (ZrDomNode row = data.getFirstChild(); !row.null(); row = row.getNextSibling()) {
      ++rowNumber;
      int given = 0;
      for (ZrDomNode v = row.getFirstChild(); !v.null(); v = v.getNextSibling()) ++given;
      if (given != fieldCount) {
        return fail(catalogueMessage(ZRMSG_RL_ROW_VALUE_COUNT, rowNumber, given, fieldCount));
      }
      std::vector<StatementParam> values;
      values.reserve(table_->columns.size());
      for (ZrDomNode value = row.getFirstChild(); !value.null(); value = value.getNextSibling()) {
        const ReposColumnInfo& column = table_->columns[values.size()];
        const ZrbString nullText = value.getAttribute("is_null");
        int64_t isNull = 0;
        if (!nullText.isNull() && !parseInt64(nullText.view(), &isNull)) {
          return fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "is_null"));
        }
        if (isNull != 0) {
          values.push_back(StatementParam::null(column.type));
          continue;
        }
        ZrbDatavar converted(value.getValue());
        if (column.type != ZRB_TYPE_STRING && !converted.setType(column.type)) {
          return fail(catalogueMessage(ZRMSG_RL_VALUE_NOT_CONVERTIBLE, rowNumber, value.getValue(),
                                       column.name, zrbTypeToString(column.type)));
        }
        values.emplace_back(converted);
      }
      table_->rows.push_back(std::move(values));
    }
    return true;
  }

  bool readIndexes(const ZrDomNode& indexes) {
    for (ZrDomNode index = indexes.getFirstChild(); !index.null(); index = index.getNextSibling()) {
      if (index.getName() != ZrbString("index")) {
        return fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, index.getName()));
      }
      const ZrbString name = index.getAttribute("name");
      if (name.isNull()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "name"));
      if (!dacIsValidIdentifier(name.view())) {
        return fail(catalogueMessage(ZRMSG_RL_BAD_SQL_NAME, name));
      }
      const ZrbString fieldText = index.getAttribute("field");
      if (fieldText.isNull()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "field"));
      // A listing gives an index over several columns either as one entry naming them all or as
      // one entry per column: entries of one name make one index.
      auto found = std::find_if(table_->indexes.begin(), table_->indexes.end(),
                                [&](const XmlTable::Index& i) { return i.name == name; });
      if (found == table_->indexes.end()) {
        table_->indexes.push_back(XmlTable::Index{name, {}});
        found = table_->indexes.end() - 1;
      }
      std::string_view rest = fieldText.view();
      while (true) {
        const size_t comma = rest.find(',');
        const ZrbString column = ZrbString(rest.substr(0, comma)).trim();
        const int position = findColumn(column.view());
        if (position < 0) return fail(catalogueMessage(ZRMSG_RL_COLUMN_NOT_IN_TABLE, column));
        if (!found->fields.empty()) found->fields += ", ";
        found->fields += table_->columns[position].name.view();
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
    }
    return true;
  }

  XmlTable* table_ = nullptr;
  ZrbString* error_ = nullptr;
};

}  // namespace

bool RepositoryImpl::failDistribution(const ZrbString& reason) {
  error_ = reason;
  ZR_LOG(logger_, ZR_LOG_ERROR, "%s", reason);
  return false;
}

bool RepositoryImpl::exportTableAsXml(const ZrbString& tableKey, const ZrbString& directory,
                                      bool dropAfterExport) {
  ReposDataAccess& dataAccess = *dataAccess_;
  std::vector<ReposColumnInfo> columns;
  if (!dataAccess.findColumns(tableKey, columns)) {
    return failDistribution(reposReasonOf(dataAccess));
  }
  // A table that is not there has nothing to write.
  if (columns.empty()) return true;
  const ZrbString physical = dataAccess.getTableName(tableKey.view(), false);
  std::string select = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!dacIsValidIdentifier(columns[i].name.view())) {
      return failDistribution(catalogueMessage(ZRMSG_RL_BAD_SQL_NAME, columns[i].name));
    }
    if (i > 0) select += ',';
    select += columns[i].name.view();
  }
  select += " FROM " + dataAccess.getTableName(tableKey.view(), true).str();

  ZrDom dom;
  if (!dom.createDocument("zrTable")) return failDistribution(dom.getErrorMessage());
  ZrDomNode root = dom.getRoot();
  ZrbString connection, owner;
  getConnectionInfo(connection, owner);
  bool built = root.addChild("repos_name").setValue(maskedConnection(connection).view()) &&
               root.addChild("repos_version").setValue(std::to_string(version_)) &&
               root.addChild("table_name").setValue(tableKey.view());
  ZrDomNode fields = root.addChild("fields");
  for (const ReposColumnInfo& column : columns) {
    ZrDomNode field = fields.addChild("field");
    built = built && field.setAttribute("name", column.name.view()) &&
            field.setAttribute("type", zrbTypeToString(column.type)) &&
            field.setAttribute("len", std::to_string(column.length));
  }
  if (!built) return failDistribution(dom.getErrorMessage());

  // Every cursor is read whole and released before the next statement: a file refuses to drop a
  // table while a cursor of its connection still reads.
  {
    ReposCursorPtr rows(dataAccess.paramSelect(ZrbString(select)));
    if (rows == nullptr) return failDistribution(reposReasonOf(dataAccess));
    ZrDomNode data = root.addChild("data");
    int rowNumber = 0;
    int step;
    while ((step = rows->next()) == kReposCursorRow) {
      ++rowNumber;
      ZrDomNode row = data.addChild("row");
      for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const ZrbDatavar value = rows->getValue(c);
        ZrDomNode element = row.addChild("value");
        const bool isNull = value.isNull();
        if (!element.setAttribute("is_null", isNull ? "1" : "0") ||
            (!isNull && !element.setValue(value.asString().view()))) {
          return failDistribution(
              catalogueMessage(ZRMSG_RL_VALUE_NOT_IN_XML, rowNumber, columns[c].name));
        }
      }
    }
    if (step != kReposCursorEnd) return failDistribution(reposReasonOf(dataAccess));
  }
  {
    ReposCursorPtr listed(dataAccess.getIndexes(physical));
    if (listed == nullptr) return failDistribution(reposReasonOf(dataAccess));
    ZrDomNode indexes = root.addChild("indexes");
    while (listed->next() == kReposCursorRow) {
      ZrDomNode index = indexes.addChild("index");
      if (!index.setAttribute("name", listed->getString(0).view()) ||
          !index.setAttribute("field", listed->getString(1).view())) {
        return failDistribution(dom.getErrorMessage());
      }
    }
  }

  std::string path;
  const int code = np_fio_pcat(directory.view(), physical.str() + ".xml", path);
  if (code != ZR_FIO_OK) {
    return failDistribution(
        catalogueMessage(ZRMSG_RL_EXPORT_PATH_FAILED, code, np_fio_errdesc(code)));
  }
  if (!dom.createFile(path)) return failDistribution(dom.getErrorMessage());
  return !dropAfterExport || dropTable(physical, true);
}

bool RepositoryImpl::dropTable(const ZrbString& name, bool indexesFirst) {
  ReposDataAccess& dataAccess = *dataAccess_;
  if (indexesFirst && !dataAccess.dropIndexes(name))
    return failDistribution(reposReasonOf(dataAccess));
  if (!dataAccess.dropTable(name)) return failDistribution(reposReasonOf(dataAccess));
  return true;
}

bool RepositoryImpl::exportRange(std::string_view letters, unsigned firstId, unsigned endId,
                                 const ZrbString& directory, bool dropAfterExport) {
  for (unsigned n = firstId; n < endId; ++n) {
    if (!exportTableAsXml(tableKeyOf(letters, n), directory, dropAfterExport)) return false;
  }
  return true;
}

bool RepositoryImpl::exportByDate(std::string_view letters, ReposDataAccessCursor* idQuery,
                                  const ZrbString& directory, bool dropAfterExport) {
  ReposCursorPtr ids(idQuery);
  if (ids == nullptr) return false;
  // The ids are read whole first: exporting may drop tables, which a file refuses while a cursor
  // of its connection still reads.
  std::vector<int64_t> numbers;
  int step;
  while ((step = ids->next()) == kReposCursorRow) numbers.push_back(ids->getValue(0).asInt64());
  ids.reset();
  if (step != kReposCursorEnd) return failDistribution(reposReasonOf(*dataAccess_));
  for (int64_t n : numbers) {
    if (!exportTableAsXml(tableKeyOf(letters, n), directory, dropAfterExport)) return false;
  }
  return true;
}

bool RepositoryImpl::exportFrequencyTables(unsigned firstId, unsigned endId,
                                           const ZrbString& directory, bool dropAfterExport) {
  return exportRange(kFrequencyLetters, firstId, endId, directory, dropAfterExport);
}
bool RepositoryImpl::exportHistogramSummaries(unsigned firstId, unsigned endId,
                                              const ZrbString& directory, bool dropAfterExport) {
  return exportRange(kSummaryLetters, firstId, endId, directory, dropAfterExport);
}
bool RepositoryImpl::exportHistogramCounts(unsigned firstId, unsigned endId,
                                           const ZrbString& directory, bool dropAfterExport) {
  return exportRange(kCountLetters, firstId, endId, directory, dropAfterExport);
}
bool RepositoryImpl::exportFrequencyTablesByDate(const ZrbDate& from, const ZrbDate& to,
                                                 const ZrbString& directory, bool dropAfterExport) {
  return exportByDate(kFrequencyLetters, selectFieldIdsByJobDate(from, to), directory,
                      dropAfterExport);
}
bool RepositoryImpl::exportHistogramSummariesByDate(const ZrbDate& from, const ZrbDate& to,
                                                    const ZrbString& directory,
                                                    bool dropAfterExport) {
  return exportByDate(kSummaryLetters, selectHistogramIdsByExecDate(from, to), directory,
                      dropAfterExport);
}
bool RepositoryImpl::exportHistogramCountsByDate(const ZrbDate& from, const ZrbDate& to,
                                                 const ZrbString& directory, bool dropAfterExport) {
  return exportByDate(kCountLetters, selectHistogramIdsByExecDate(from, to), directory,
                      dropAfterExport);
}

// Dates are compared as their real values rounded to ten decimals on both sides, so a bound that
// equals a stored date to ten decimals includes it whatever digits follow.
ReposDataAccessCursor* RepositoryImpl::selectIdsByDate(const ZrbString& sql, const ZrbDate& from,
                                                       const ZrbDate& to) {
  const StatementParam first = StatementParam::real(from.asDouble());
  const StatementParam last = StatementParam::real(to.asDouble());
  ReposDataAccessCursor* ids = dataAccess_->paramSelect(sql, {first, last});
  if (ids == nullptr) failDistribution(reposReasonOf(*dataAccess_));
  return ids;
}

ReposDataAccessCursor* RepositoryImpl::selectFieldIdsByJobDate(const ZrbDate& from,
                                                               const ZrbDate& to) {
  ReposDataAccess& dataAccess = *dataAccess_;
  const bool nested = dataAccess.needsJoinParentheses();
  const char* open = nested ? "((" : "";
  const char* close = nested ? ")" : "";
  return selectIdsByDate(
      zrbStringFormat(
          "SELECT A.FLD_ID FROM %s%s A INNER JOIN %s B ON A.TBL_ID = B.TBL_ID AND A.DSN_ID = "
          "B.DSN_ID %s INNER JOIN %s C ON B.DSN_ID = C.DSN_ID %s INNER JOIN %s D ON C.JOB_ID = "
          "D.JOB_ID WHERE ROUND(CAST(D.JOB_DATE AS NUMERIC), 10) >= ROUND(CAST(? AS NUMERIC), 10) "
          "AND ROUND(CAST(D.JOB_DATE AS NUMERIC), 10) <= ROUND(CAST(? AS NUMERIC), 10) ORDER BY "
          "A.FLD_ID",
          open, dataAccess.getTableName("FLD", true), dataAccess.getTableName("TBL", true), close,
          dataAccess.getTableName("DSN", true), close, dataAccess.getTableName("JOB", true)),
      from, to);
}

ReposDataAccessCursor* RepositoryImpl::selectHistogramIdsByExecDate(const ZrbDate& from,
                                                                    const ZrbDate& to) {
  ReposDataAccess& dataAccess = *dataAccess_;
  return selectIdsByDate(
      zrbStringFormat(
          "SELECT A.HGM_ID FROM %s A INNER JOIN %s B ON A.EX_ID = B.EX_ID WHERE "
          "ROUND(CAST(B.EX_DATE AS NUMERIC), 10) >= ROUND(CAST(? AS NUMERIC), 10) AND "
          "ROUND(CAST(B.EX_DATE AS NUMERIC), 10) <= ROUND(CAST(? AS NUMERIC), 10) ORDER BY "
          "A.HGM_ID",
          dataAccess.getTableName("HGMETA", true), dataAccess.getTableName("EXEC", true)),
      from, to);
}

bool RepositoryImpl::importTable(const ZrbString& path) {
  ZrDom dom;
  if (!dom.loadFile(path.view(), kTableFileMaxBytes)) {
    return failDistribution(dom.fileTooLarge()
                                ? catalogueMessage(ZRMSG_RL_TABLE_FILE_TOO_LARGE, path,
                                                   static_cast<int64_t>(kTableFileMaxBytes))
                                : dom.getErrorMessage());
  }
  XmlTable table;
  ZrbString refusal;
  if (!XmlTableReader().read(dom, &table, &refusal)) return failDistribution(refusal);

  // The old table goes only together with the new one standing whole: drop, create, rows and
  // indexes are one transaction.
  ReposDataAccess& dataAccess = *dataAccess_;
  if (!dataAccess.beginTransaction(true, nullptr))
    return failDistribution(reposReasonOf(dataAccess));
  const ZrbString physical = dataAccess.getTableName(table.key.view(), false);
  // Dropping a table that is not there fails harmlessly; an old table that stays makes the
  // create fail.
  dataAccess.dropIndexes(physical);
  dataAccess.dropTable(physical);
  ZrbString reason;
  bool done = dataAccess.createTable(table.key, table.columns);
  if (!done) reason = reposReasonOf(dataAccess);
  if (done) {
    ReposRowWriter writer(dataAccess);
    done = writer.open(table.key, table.columns, true);
    for (size_t r = 0; done && r < table.rows.size(); ++r) done = writer.write(table.rows[r]);
    done = done && writer.finish();
    if (!done) reason = writer.getError();
  }
  for (size_t i = 0; done && i < table.indexes.size(); ++i) {
    done = dataAccess.createIndex(table.key, ZrbString(table.indexes[i].fields),
                                  table.indexes[i].name);
    if (!done) reason = reposReasonOf(dataAccess);
  }
  if (!done) {
    dataAccess.endTransaction(false);
    return failDistribution(reason);
  }
  if (!dataAccess.endTransaction(true)) return failDistribution(reposReasonOf(dataAccess));
  return true;
}
