#include "dataaccess/rda_base_cursor.h"

#include <algorithm>
#include <limits>

#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_long_text.h"
#include "platform/base/zrb_format.h"
#include "platform/log/zr_log.h"
#include "platform/messages/zrb_messages.h"

namespace {

// Whether a text is a long-text reference; most texts are told apart by their first byte.
bool mayReferToLongText(std::string_view text) {
  int referenceId = 0;
  return !text.empty() && text[0] == kRdaLongTextPrefix[0] &&
         rdaParseLongTextReference(text, &referenceId);
}

}  // namespace

RDA_BaseCursorImpl::RDA_BaseCursorImpl(RDA_BaseImpl& owner, ZrbString sql)
    : owner_(owner),
      logger_(owner.getLogger()),
      sql_(std::move(sql)),
      cursorId_(RDA_BaseImpl::nextObjectId()) {}

std::string RDA_BaseCursorImpl::tag() const {
  return zrbFormat("%s%d_%s%d", kRdaHolderRepository, owner_.getInstanceId(), kRdaHolderCursor,
                   cursorId_);
}

void RDA_BaseCursorImpl::traceCreation() {
  ZrLogger* logger = owner_.getLogger();
  if (!logger->isEnabled(ZR_LOG_INFO)) return;
  ZR_LOG(logger, ZR_LOG_INFO, "%s [%s] sql [%s]", traceClassName(), tag(), sql_);
}

void RDA_BaseCursorImpl::traceOperationLine(const char* operation) {
  ZrLogger* logger = owner_.getLogger();
  ZR_LOG(logger, ZR_LOG_DETAIL, "%s::%s [%s]", traceClassName(), operation, tag());
}

// next and cacheAll keep the library's reason for a failure as the owner's last error, so that
// the caller can say why a result could not be read; the internal readers of results, which use
// the _INT operations, report such failures in their own words.

inline int RDA_BaseCursorImpl::stepRow_INT() {
  const bool tracing = logger_->isEnabled(ZR_LOG_DETAIL);
  if (tracing) [[unlikely]]
    traceOperationLine("next_INT");
  if (cached_ || !hasLibraryCursor()) {
    setLiveRow(kReposCursorEnd, tracing);
    if (refused_) return kReposCursorError;
    return cached_ ? rows_.next() : kReposCursorError;
  }
  int result = stepLibrary();
  if (result == kReposCursorRow) {
    result = readRowReferences_INT();
  } else if (result == kReposCursorEnd) {
    // At the end the library objects go at once, so a result read to its end holds nothing.
    releaseLibrary();
  }
  setLiveRow(result, tracing);
  return result;
}

inline int RDA_BaseCursorImpl::readRowReferences_INT() {
  rowTextsRead_ = false;
  if (!expandsReferences_) return kReposCursorRow;
  if (plainRow_ == nullptr) return expandRowReferences_INT();
  const SqliteValue* row = plainRow_;
  for (int column = 0; column < plainColumns_; ++column) {
    const SqliteValue& value = row[column];
    if (value.type == kSqliteColumnText && !value.text.empty() &&
        value.text.front() == kRdaLongTextPrefix.front()) [[unlikely]] {
      return expandRowReferences_INT();
    }
  }
  return kReposCursorRow;
}

int RDA_BaseCursorImpl::expandRowReferences_INT() {
  const int count = plainRow_ != nullptr ? plainColumns_ : libraryColumnCount();
  bool found = false;
  for (int column = 0; column < count; ++column) {
    std::string_view text;
    if (!rowTextAt(column, &text) || !mayReferToLongText(text)) continue;
    if (!found) {
      rowTexts_.assign(static_cast<size_t>(count), ZrbString());
      found = true;
    }
    ZrbString expanded;
    ZrbString reason;
    if (!owner_.readBigString_INT(ZrbString(text), &expanded, &reason)) {
      refuseRow_INT(column, reason);
      releaseLibrary();
      return kReposCursorError;
    }
    rowTexts_[static_cast<size_t>(column)] = std::move(expanded);
  }
  rowTextsRead_ = found;
  return kReposCursorRow;
}

bool RDA_BaseCursorImpl::rowTextAt(int column, std::string_view* text) const {
  if (plainRow_ == nullptr) return libraryTextView(column, text);
  if (plainRow_[column].type != kSqliteColumnText) return false;
  *text = plainRow_[column].text;
  return true;
}

bool RDA_BaseCursorImpl::expandReference_INT(int column, std::string_view reference,
                                             ZrbString* text) {
  if (rowTextsRead_ && static_cast<size_t>(column) < rowTexts_.size() &&
      !rowTexts_[static_cast<size_t>(column)].isNull()) {
    *text = rowTexts_[static_cast<size_t>(column)];
    return true;
  }
  ZrbString reason;
  if (owner_.readBigString_INT(ZrbString(reference), text, &reason)) return true;
  refuseRow_INT(column, reason);
  return false;
}

void RDA_BaseCursorImpl::refuseRow_INT(int column, const ZrbString& reason) {
  refused_ = true;
  rowTextsRead_ = false;
  const ZrbString name = hasLibraryCursor() ? libraryColumnName(column) : ZrbString("");
  owner_.fail_INT(zrb_get_message(
      __FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_LONG_TEXT_COLUMN_UNREADABLE,
      name.isEmpty() ? ZrbString(std::to_string(column + 1)) : name, reason));
}

int RDA_BaseCursorImpl::next() {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, static_cast<int>(kReposCursorError),
      [&] {
        const int result = stepRow_INT();
        // After the end there is no library result: an error then is the caller's, not a failure.
        if (result == kReposCursorError && hasLibraryCursor())
          owner_.failEngine_INT(libraryError_INT(), libraryLostLock_INT());
        return result;
      },
      std::source_location::current());
}

int RDA_BaseCursorImpl::getNumCols() {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, 0, [&] { return getNumCols_INT(); },
      std::source_location::current());
}

ZrbString RDA_BaseCursorImpl::getColName(int column) {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, ZrbString(""), [&] { return getColName_INT(column); },
      std::source_location::current());
}

// The readers below go to the library result without the lock (see the class comment); a cached
// row, a column out of range and a long-text reference take the locked path of before.

ZrbDatavar RDA_BaseCursorImpl::getValueLocked(int column) {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, ZrbDatavar(), [&] { return getValue_INT(column); },
      std::source_location::current());
}

ZrbString RDA_BaseCursorImpl::getString(int column) {
  // A text of a row without trace lines is copied once, straight into the caller's string.
  const SqliteValue* plain = plainValue(column);
  if (plain != nullptr && plain->type == kSqliteColumnText && !mayReferToLongText(plain->text)) {
    try {
      return ZrbString(plain->text);
    } catch (...) {
      // The locked path below reports the failure.
      return getStringLocked(column);
    }
  }
  if (readableUnlocked(column)) {
    traceOperation("getString_INT");
    traceOperation("getValue_INT");
    // A text of the plain row is copied once, straight into the caller's string.
    if (plainRow_ != nullptr && plainRow_[column].type == kSqliteColumnText &&
        !mayReferToLongText(plainRow_[column].text)) {
      try {
        return ZrbString(plainRow_[column].text);
      } catch (...) {
        // The locked path below reports the failure.
      }
    } else {
      try {
        ZrbString text = libraryText(column);
        if (text.isNull()) return ZrbString("");
        if (!mayReferToLongText(text.view())) return text;
      } catch (...) {
      }
    }
  }
  return getStringLocked(column);
}

ZrbString RDA_BaseCursorImpl::getStringLocked(int column) {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, ZrbString(""), [&] { return getString_INT(column); },
      std::source_location::current());
}

ZrbDatavar RDA_BaseCursorImpl::getValue(int column) {
  if (!readableUnlocked(column)) return getValueLocked(column);
  try {
    traceOperation("getValue_INT");
    ZrbDatavar value = libraryValue(column);
    int referenceId = 0;
    if (!rdaParseLongTextReference(value.stringView(), &referenceId)) return value;
  } catch (...) {
  }
  return getValueLocked(column);
}

int RDA_BaseCursorImpl::getInt(int column) {
  const SqliteValue* plain = plainValue(column);
  if (plain != nullptr && plain->type == kSqliteColumnInteger) return integerAsInt(plain->integer);
  return readInt(column);
}

int RDA_BaseCursorImpl::readInt(int column) {
  if (readableUnlocked(column)) {
    traceOperation("getValue_INT");
    int64_t integer = 0;
    double real = 0;
    if (plainInteger(column, &integer)) return integerAsInt(integer);
    if (plainReal(column, &real)) return ZrbDatavar(real).asInt();
  }
  return getValue(column).asInt();
}

double RDA_BaseCursorImpl::getDouble(int column) {
  const SqliteValue* plain = plainValue(column);
  if (plain != nullptr && plain->type == kSqliteColumnReal) return plain->real;
  return readDouble(column);
}

double RDA_BaseCursorImpl::readDouble(int column) {
  if (readableUnlocked(column)) {
    traceOperation("getValue_INT");
    int64_t integer = 0;
    double real = 0;
    if (plainReal(column, &real)) return real;
    if (plainInteger(column, &integer)) return static_cast<double>(integer);
  }
  return getValue(column).asDouble();
}

bool RDA_BaseCursorImpl::isNull(int column) {
  if (readableUnlocked(column)) {
    traceOperation("getValue_INT");
    int64_t integer = 0;
    double real = 0;
    if (plainInteger(column, &integer) || plainReal(column, &real)) return false;
  }
  return getValue(column).isNull();
}

bool RDA_BaseCursorImpl::cacheAll() {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, false,
      [&] {
        const bool all = cacheAll_INT();
        // Caching that failed part way keeps the library result that failed.
        if (!all && cached_ && hasLibraryCursor())
          owner_.failEngine_INT(libraryError_INT(), libraryLostLock_INT());
        return all;
      },
      std::source_location::current());
}

void RDA_BaseCursorImpl::release() {
  rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, false,
      [&] {
        release_INT();
        return true;
      },
      std::source_location::current());
  delete this;
}

int RDA_BaseCursorImpl::next_INT() { return stepRow_INT(); }

int RDA_BaseCursorImpl::getNumCols_INT() {
  traceOperation("getNumCols_INT");
  if (cached_) return rows_.columnCount();
  return hasLibraryCursor() ? libraryColumnCount() : 0;
}

ZrbString RDA_BaseCursorImpl::getColName_INT(int column) {
  traceOperation("getColName_INT");
  if (cached_) return rows_.columnName(column);
  if (!hasLibraryCursor() || column < 0 || column >= libraryColumnCount()) return ZrbString("");
  return libraryColumnName(column);
}

ZrbString RDA_BaseCursorImpl::getString_INT(int column) {
  traceOperation("getString_INT");
  traceOperation("getValue_INT");
  const ZrbDatavar value = getRawValue_INT(column);
  // An expanded long text is handed over as it was gathered, not copied out of a value. Cached
  // rows hold their texts expanded already.
  int referenceId = 0;
  if (!cached_ && expandsReferences_ &&
      rdaParseLongTextReference(value.stringView(), &referenceId)) {
    ZrbString expanded;
    if (expandReference_INT(column, value.stringView(), &expanded)) return expanded;
  }
  ZrbString text = value.asString();
  return text.isNull() ? ZrbString("") : text;
}

ZrbDatavar RDA_BaseCursorImpl::getRawValue_INT(int column) {
  if (cached_) return rows_.value(column);
  if (!hasLibraryCursor() || column < 0 || column >= libraryColumnCount()) return ZrbDatavar();
  return libraryValue(column);
}

ZrbString RDA_BaseCursorImpl::libraryError_INT() const {
  ZrbString reason = hasLibraryCursor() ? libraryError() : ZrbString();
  // A failure is never reported without a reason: the general text stands in.
  return reason.isEmpty() ? owner_.getErrorMessage_INT() : reason;
}

ZrbDatavar RDA_BaseCursorImpl::getValue_INT(int column) {
  traceOperation("getValue_INT");
  ZrbDatavar value = getRawValue_INT(column);
  // Cached rows hold their texts expanded already.
  if (!cached_) expandLongText_INT(column, &value);
  return value;
}

bool RDA_BaseCursorImpl::expandLongText_INT(int column, ZrbDatavar* value) {
  // Only a long-text reference is handed to the owner: a plain text passes unchanged and leaves
  // the owner's last error alone.
  int referenceId = 0;
  if (!expandsReferences_ || !rdaParseLongTextReference(value->stringView(), &referenceId)) {
    return true;
  }
  ZrbString expanded;
  if (!expandReference_INT(column, value->stringView(), &expanded)) return false;
  *value = ZrbDatavar(std::move(expanded));
  return true;
}

void RDA_BaseCursorImpl::putLongText_INT(ReposRowSet& rows, int column, std::string_view text) {
  if (mayReferToLongText(text)) {
    ZrbString expanded;
    if (expandReference_INT(column, text, &expanded)) {
      rows.setText(column, expanded.view());
      return;
    }
  }
  rows.setText(column, text);
}

int RDA_BaseCursorImpl::appendLibraryRows_INT(ReposRowSet& rows, int columnCount, bool expand) {
  // The texts a step of next read belong to that row only.
  rowTextsRead_ = false;
  expand = expand && expandsReferences_;
  int result;
  while ((result = stepLibrary()) == kReposCursorRow) {
    // A row holding a long text that cannot be read is refused, and the rows end there.
    if (refused_) return kReposCursorError;
    rows.appendRow();
    // The columns of this row; a column beyond them (the query was planned again with fewer)
    // stays empty, as reading it gives nothing.
    const int readable =
        std::min(columnCount, plainRow_ != nullptr ? plainColumns_ : libraryColumnCount());
    if (plainRow_ == nullptr && libraryCopyRow(rows, readable, expand)) {
      if (refused_) return kReposCursorError;
      continue;
    }
    for (int column = 0; column < readable; ++column) {
      if (plainRow_ != nullptr) {
        // The SQLite file's row: integers and reals keep their type, texts are copied once;
        // a NULL or a BLOB reads as libraryValue gives it.
        const SqliteValue& plain = plainRow_[column];
        if (plain.type == kSqliteColumnInteger) {
          rows.setInteger(column, plain.integer);
          continue;
        }
        if (plain.type == kSqliteColumnReal) {
          rows.setReal(column, plain.real);
          continue;
        }
        if (plain.type == kSqliteColumnText) {
          putText_INT(rows, column, plain.text, expand);
          continue;
        }
      }
      ZrbDatavar value = libraryValue(column);
      if (expand) expandLongText_INT(column, &value);
      rows.setValue(column, value);
    }
    if (refused_) return kReposCursorError;
  }
  return result;
}

bool RDA_BaseCursorImpl::copyRows(ReposRowSet& rows) {
  return rdaLocked(
      owner_, kRdaHolderCursor, cursorId_, false, [&] { return copyRows_INT(rows); },
      std::source_location::current());
}

bool RDA_BaseCursorImpl::copyRows_INT(ReposRowSet& rows) {
  traceOperation("copyRows_INT");
  const int columnCount = getNumCols_INT();
  rows.reset(columnCount);
  if (columnCount <= 0) return false;
  for (int column = 0; column < columnCount; ++column) {
    rows.appendColumnName(getColName_INT(column));
  }
  int result;
  if (cached_) {
    // The rows this cursor holds already (their long texts expanded), from its current one on.
    while ((result = rows_.next()) == kReposCursorRow) {
      rows.appendRow();
      for (int column = 0; column < columnCount; ++column)
        rows.setValue(column, rows_.value(column));
    }
  } else {
    liveColumns_ = 0;
    result = appendLibraryRows_INT(rows, columnCount, true);
    if (refused_) {
      releaseLibrary();
    } else if (result == kReposCursorError) {
      owner_.failEngine_INT(libraryError_INT(), libraryLostLock_INT());
    } else {
      // At the end the library objects go at once, as next lets them go.
      releaseLibrary();
    }
  }
  rows.rewind();
  return result != kReposCursorError;
}

bool RDA_BaseCursorImpl::cacheAll_INT() {
  traceOperation("cacheAll_INT");
  // A caching that failed part way keeps its library objects: asking again must not report the
  // rows it never read as in memory.
  if (refused_) return false;
  if (cached_) return !hasLibraryCursor();
  if (!hasLibraryCursor()) return false;
  const int columnCount = libraryColumnCount();
  if (columnCount == 0) return false;
  cached_ = true;
  setLiveRow(kReposCursorEnd, false);
  rows_.reset(columnCount);
  for (int column = 0; column < columnCount; ++column) {
    rows_.appendColumnName(libraryColumnName(column));
  }
  // Long texts are read here with their rows: a cached row is whole, and reading it reads nothing
  // more.
  const int result = appendLibraryRows_INT(rows_, columnCount, true);
  rows_.rewind();
  if (refused_) releaseLibrary();
  if (result == kReposCursorError) return false;
  releaseLibrary();
  return true;
}

void RDA_BaseCursorImpl::release_INT() {
  ZrLogger* logger = owner_.getLogger();
  if (logger->isEnabled(ZR_LOG_DETAIL)) {
    ZR_LOG(logger, ZR_LOG_DETAIL, "%s [%s]", releaseTraceName(), tag());
  }
  setLiveRow(kReposCursorEnd, false);
  releaseLibrary();
}

void RDA_BaseCursorImpl::dispose_INT() {
  release_INT();
  delete this;
}
