/*
 * Hands out the rows of the compiled-in table catalogues by position, by table key or by column,
 * and checks the lists for consistency. Row lookups by position share one bounds check, and the
 * walker methods add a stored position that moves on with each row returned, end rows included.
 * Validation passes the main list and then the NCOA list through one validator object, whose state
 * carries finished tables and used index numbers from the first list to the second. Findings are
 * logged as they occur and do not stop the walk.
 */
#include "catalog/repos_catalog.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/log/zr_log.h"

namespace {

// Null means only that the index is outside the list; an end row inside it comes back as an
// ordinary non-null pointer, so callers must test its table field. The pointer refers to the
// span's own storage, not to a copy.
const ReposColumnDef* rowAt(std::span<const ReposColumnDef> rows, int index) {
  if (index < 0 || static_cast<size_t>(index) >= rows.size()) return nullptr;
  return &rows[static_cast<size_t>(index)];
}

constexpr const char* kValidatorSource = "repos_tables";

// The state of one validation, carried from the main catalogue into the NCOA catalogue so that
// table names and index numbers are checked across both.
class CatalogValidator {
 public:
  CatalogValidator() : logger_(zrlogGetLogger("ZR.Repos.ReposAdmin.Tables")) {}

  // Walks one list up to its second consecutive end row (or its last row).
  void validateList(std::span<const ReposColumnDef> rows) {
    bool previousWasEnd = false;
    for (const ReposColumnDef& row : rows) {
      if (row.table == nullptr) {
        if (previousWasEnd) return;
        finishTable();
        previousWasEnd = true;
        continue;
      }
      previousWasEnd = false;
      checkRow(row);
    }
    // Closes a table still open when the rows run out without an end row, so it cannot run on into
    // the next list given to the same validator.
    finishTable();
  }

  bool result() const { return result_; }

 private:
  // An end row closes the table, so a table that starts again in a later block, even directly
  // after its own end row, is reported as processed already.
  void finishTable() {
    if (!hasCurrent_) return;
    finished_.insert(current_);
    hasCurrent_ = false;
  }

  void startTable(const ReposColumnDef& row) {
    if (finished_.count(row.table) != 0) {
      logMessage(logger_, ZR_LOG_ERROR, kValidatorSource, __LINE__,
                 "The table \"%s\" has already been processed.", row.table);
      result_ = false;
    }
    // A table reported as repeated is still opened, so its rows get the remaining checks and the
    // error appears once per block rather than once per row.
    current_ = row.table;
    hasCurrent_ = true;
    columns_.clear();
    firstPrimaryKey_.clear();
  }

  void checkRow(const ReposColumnDef& row) {
    if (!hasCurrent_) {
      startTable(row);
    } else if (current_ != row.table) {
      // A changed key closes the previous table even when no end row separates the two.
      finishTable();
      startTable(row);
    } else if (row.column != nullptr && columns_.count(row.column) != 0) {
      logMessage(logger_, ZR_LOG_ERROR, kValidatorSource, __LINE__,
                 "The table \"%s\" has duplicate columns named \"%s\".", row.table, row.column);
      result_ = false;
    }
    if (row.column != nullptr) columns_.insert(row.column);

    if (std::strlen(row.table) > 6) {
      logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                 "Table name length is longer than 6 chars for table \"%s\"", row.table);
    }
    if (row.column != nullptr && std::strlen(row.column) > 9) {
      logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                 "The column \"%s\" on table \"%s\" has a name longer than 9 chars.", row.column,
                 row.table);
    }
    checkIndex(row);
    // With type 4 and length 0, flags 0x04 produce the warning, while 0x05 do not because the
    // unlimited-text bit is set.
    if (row.type == 4 && row.length == 0 && (row.flags & RCF_UNLIMITED_TEXT) == 0) {
      logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                 "Field \"%s\" on table \"%s\" does not appear to have text length setting with "
                 "flag or value.",
                 row.column, row.table);
    }
    if (row.description == nullptr || row.description[0] == '\0') {
      logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                 "Field \"%s\" on table \"%s\" does not appear to have a description set.",
                 row.column, row.table);
    }
    if ((row.flags & RCF_PRIMARY_KEY) != 0) {
      const char* column = row.column != nullptr ? row.column : "";
      if (firstPrimaryKey_.empty()) {
        firstPrimaryKey_ = column;
      } else {
        // The first key column stays the reference: a key of three named columns logs two
        // warnings, both naming the first, and the result is unchanged.
        logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                   "A primary key is being assigned to field \"%s\", a primary key was also found "
                   "for field \"%s\" on table \"%s\".",
                   column, firstPrimaryKey_, row.table);
      }
    }
  }

  void checkIndex(const ReposColumnDef& row) {
    const bool indexed = (row.flags & RCF_INDEXED) != 0;
    if (row.indexNumber == 0) {
      if (indexed) {
        logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                   "Table \"%s\" has index flag set on column \"%s\" with number of 0. This is "
                   "invalid.",
                   row.table, row.column);
        // Logged as a warning only, yet it makes the whole validation fail.
        result_ = false;
      }
      return;
    }
    const std::string number = std::to_string(row.indexNumber);
    if (!indexed) {
      logMessage(logger_, ZR_LOG_WARNING, kValidatorSource, __LINE__,
                 "Table \"%s\" has a index number of \"%s\" on column \"%s\" without index "
                 "creation flag set.  This will not be created.",
                 row.table, number, row.column);
    }
    // A number without the index flag gets this far too, so it still counts as taken when a later
    // column uses it.
    std::string label = std::string(row.table) + "." + (row.column != nullptr ? row.column : "");
    // emplace keeps an existing entry: if 12 belongs to A.X and B.Y then claims it, the message
    // names A.X, and so does one for any third claimant.
    auto [it, inserted] = indexLabels_.emplace(row.indexNumber, label);
    if (!inserted) {
      logMessage(logger_, ZR_LOG_ERROR, kValidatorSource, __LINE__,
                 "Index \"%s\" assigned to \"%s\" already in use: %s", number, label, it->second);
      result_ = false;
    }
  }

  ZrLogger* logger_;
  // Starts true and is only ever cleared, so one failure in either list decides the outcome.
  bool result_ = true;
  bool hasCurrent_ = false;
  std::string current_;
  std::set<std::string> finished_;
  // Holds the open table's columns only; startTable empties it, while finished_ and indexLabels_
  // last as long as the validator.
  std::set<std::string> columns_;
  std::string firstPrimaryKey_;
  std::map<int, std::string> indexLabels_;
};

}  // namespace

const ReposColumnDef* getTableDef(int index) { return rowAt(reposTableDefRows(), index); }

const ReposColumnDef* getNcoaTableDef(int index, bool exportList) {
  return rowAt(exportList ? ncoaExportFieldDefRows() : ncoaTableDefRows(), index);
}

const ReposCompoundIndexDef* getCompoundIndexDef(int index) {
  if (index < 0 || index >= kCompoundIndexDefCount) return nullptr;
  return &compoundIndexDefs[index];
}

// The rows are copies, but their text pointers still refer to the catalogue's strings. Keys naming
// tables of two and three rows give eight rows: 2 + 1, 3 + 1 and the closing end row. A key given
// twice is written out twice.
std::vector<ReposColumnDef> reposTableDefRowsOf(std::span<const std::string_view> keys) {
  std::vector<ReposColumnDef> rows;
  for (std::string_view key : keys) {
    for (const ReposColumnDef& row : reposTableDefRows()) {
      if (row.table != nullptr && key == row.table) rows.push_back(row);
    }
    rows.push_back(ReposColumnDef{});
  }
  rows.push_back(ReposColumnDef{});
  return rows;
}

int reposColumnLength(std::string_view table, std::string_view column) {
  for (const ReposColumnDef& row : reposTableDefRows()) {
    if (row.table == nullptr || row.column == nullptr || table != row.table || column != row.column)
      continue;
    constexpr int kStringType = 4;  // zrbType of a text column
    // A text column declared without a length also yields 0, through the return below.
    if (row.type != kStringType || (row.flags & RCF_UNLIMITED_TEXT) != 0) return 0;
    return row.length;
  }
  return -1;
}

const ReposColumnDef* ReposTableDefWalker::nextTableDef() {
  const ReposColumnDef* row = getTableDef(tablePosition_);
  // The position stays put at the end of the list, so further calls keep returning null until a
  // reset.
  if (row != nullptr) ++tablePosition_;
  return row;
}

const ReposColumnDef* ReposTableDefWalker::nextNcoaTableDef(bool exportList) {
  const ReposColumnDef* row = getNcoaTableDef(ncoaPosition_, exportList);
  if (row != nullptr) ++ncoaPosition_;
  return row;
}

bool validateTableDefinitions() {
  return validateTableDefinitions(reposTableDefRows(), ncoaTableDefRows());
}

bool validateTableDefinitions(std::span<const ReposColumnDef> mainRows,
                              std::span<const ReposColumnDef> ncoaRows) {
  // One validator must see both lists; separate ones would miss a table key or index number shared
  // between them.
  CatalogValidator validator;
  validator.validateList(mainRows);
  validator.validateList(ncoaRows);
  return validator.result();
}
