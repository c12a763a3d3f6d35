#include "dataaccess/rda_base_statement.h"

#include <algorithm>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_ddl_script.h"
#include "platform/base/zrb_format.h"
#include "platform/log/zr_log.h"
#include "platform/messages/zrb_messages.h"

RDA_BaseStatementImpl::RDA_BaseStatementImpl(RDA_BaseImpl& owner, std::string_view sql,
                                             ZrbString traceSql, int markerCount)
    : owner_(owner),
      logger_(owner.getLogger()),
      sql_(std::move(traceSql)),
      statementId_(RDA_BaseImpl::nextObjectId()),
      // Counted when a long text first needs it, from the trace text when it is the run text.
      writtenMarkers_(sql == sql_.view() ? kNotCounted : rdaWrittenMarkerCount(sql)),
      bound_(static_cast<size_t>(std::max(markerCount, 0)), 0) {}

std::string RDA_BaseStatementImpl::tag() const {
  return zrbFormat("%s%d_%s%d", kRdaHolderRepository, owner_.getInstanceId(), kRdaHolderStatement,
                   statementId_);
}

void RDA_BaseStatementImpl::traceCreation() {
  ZrLogger* logger = owner_.getLogger();
  if (!logger->isEnabled(ZR_LOG_INFO)) return;
  ZR_LOG(logger, ZR_LOG_INFO, "%s [%s] sql [%s]", traceClassName(), tag(), sql_);
}

void RDA_BaseStatementImpl::traceOperationLine(const char* operation) {
  ZrLogger* logger = owner_.getLogger();
  ZR_LOG(logger, ZR_LOG_DETAIL, "%s::%s [%s]", traceClassName(), operation, tag());
}

inline bool RDA_BaseStatementImpl::bind_INT(int index, const ZrbDatavar& value, int declaredType,
                                            int declaredLength, bool describe, bool tracing) {
  if (tracing) [[unlikely]]
    owner_.traceSqlLine_INT("setParameter_INT", sql_);
  // The common values of a row, to an engine that types each value by itself: the value is read
  // once and handed over as it is.
  if (!keepsDeclarations_ && static_cast<size_t>(index) < bound_.size() && !value.isNull()) {
    switch (value.getType()) {
      case ZRB_TYPE_INTEGER:
        return markBound_INT(index, engineBindInteger_INT(index, value.asInt64()));
      case ZRB_TYPE_REAL:
        return markBound_INT(index, engineBindReal_INT(index, value.asDouble()));
      case ZRB_TYPE_STRING: {
        const std::string_view text = value.stringView();
        if (!owner_.bindsAsLongText_INT(text) || index >= writtenMarkers()) {
          return markBound_INT(index, engineBindText_INT(index, text));
        }
        break;
      }
      default:
        break;
    }
  }
  return bindValue_INT(index, value, declaredType, declaredLength, describe);
}

void RDA_BaseStatementImpl::setParameterInfo(int index, int type, int length) {
  // An engine that keeps no declarations has nothing to guard: the stores declare every marker
  // before binding it, and the lock would cost as much as the bind.
  if (!keepsDeclarations_) {
    traceOperation("setParameterInfo_INT");
    return;
  }
  describeLocked(index, type, length);
}

void RDA_BaseStatementImpl::describeLocked(int index, int type, int length) {
  rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] {
        traceOperation("setParameterInfo_INT");
        // A declaration the engine refuses leaves the marker undeclared; binding it then reports
        // the marker's trouble.
        if (hasStatement()) engineDescribe_INT(index, type, length);
        return true;
      },
      std::source_location::current());
}

bool RDA_BaseStatementImpl::setParameter(int index, const ZrbDatavar* value) {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] {
        // One look at the logger serves both trace lines of the call.
        const bool tracing = logger_->isEnabled(ZR_LOG_DETAIL);
        if (tracing) [[unlikely]]
          traceOperationLine("setParameter_INT");
        if (value == nullptr) {
          owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                          ZRMSG_RL_MISSING_OBJECT));
          return false;
        }
        // Bound as a StatementParam made from the value binds, without copying the value into
        // one: the binder gives a boolean, a date or an untyped value the same conventions.
        return hasStatement() && bind_INT(index, *value, value->getType(), 0, false, tracing);
      },
      std::source_location::current());
}

bool RDA_BaseStatementImpl::bindAll(ReposValueList values) {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false, [&] { return bindAll_INT(values); },
      std::source_location::current());
}

bool RDA_BaseStatementImpl::execute() {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false, [&] { return execute_INT(); },
      std::source_location::current());
}

bool RDA_BaseStatementImpl::executeWith(ReposValueList values) {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] { return bindAll_INT(values) && execute_INT(); }, std::source_location::current());
}

ReposDataAccessCursor* RDA_BaseStatementImpl::select() {
  return rdaLocked<ReposDataAccessCursor*>(
      owner_, kRdaHolderStatement, statementId_, nullptr, [&] { return select_INT(); },
      std::source_location::current());
}

ZrbString RDA_BaseStatementImpl::getErrorMessage() {
  return rdaLocked(
      owner_, kRdaHolderStatement, statementId_, ZrbString(),
      [&] {
        traceOperation("getErrorMessage_INT");
        return owner_.getErrorMessage_INT();
      },
      std::source_location::current());
}

void RDA_BaseStatementImpl::release() {
  rdaLocked(
      owner_, kRdaHolderStatement, statementId_, false,
      [&] {
        traceOperation("release_INT");
        dropStoredTexts_INT();
        if (!handedToCursor_) releaseEngine_INT();
        return true;
      },
      std::source_location::current());
  delete this;
}

void RDA_BaseStatementImpl::dispose_INT() {
  dropStoredTexts_INT();
  if (!handedToCursor_) releaseEngine_INT();
  delete this;
}

bool RDA_BaseStatementImpl::failNoStatement() {
  owner_.fail_INT(
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
  return false;
}

bool RDA_BaseStatementImpl::bindAll_INT(ReposValueList values) {
  const bool tracing = logger_->isEnabled(ZR_LOG_DETAIL);
  if (tracing) [[unlikely]]
    traceOperationLine("bindAll_INT");
  if (!hasStatement()) return false;
  // Extra values would be dropped and missing ones bound as NULL, writing a row nobody asked for.
  if (values.size() != bound_.size()) {
    owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                    ZRMSG_RL_MARKER_COUNT_MISMATCH, markerCount(),
                                    static_cast<int>(values.size())));
    return false;
  }
  int index = 0;
  for (const StatementParam& value : values) {
    if (!bind_INT(index++, value.value, value.type, value.length, true, tracing)) {
      dropStoredTexts_INT();
      return false;
    }
  }
  return true;
}

void RDA_BaseStatementImpl::dropStoredTexts_INT() {
  if (storedTexts_.empty()) return;
  std::vector<int> ids;
  for (const StoredText& text : storedTexts_) ids.push_back(text.id);
  storedTexts_.clear();
  owner_.deleteLongTexts_INT(ids);
}

namespace {

bool engineType(int type) {
  return type == ZRB_TYPE_INTEGER || type == ZRB_TYPE_REAL || type == ZRB_TYPE_STRING;
}

}  // namespace

bool RDA_BaseStatementImpl::engineBindInteger_INT(int index, int64_t value) {
  return engineBind_INT(index, ZrbDatavar(static_cast<long long>(value)), ZRB_TYPE_INTEGER, 0,
                        false);
}

bool RDA_BaseStatementImpl::engineBindReal_INT(int index, double value) {
  return engineBind_INT(index, ZrbDatavar(value), ZRB_TYPE_REAL, 0, false);
}

bool RDA_BaseStatementImpl::engineBindText_INT(int index, std::string_view value) {
  return engineBind_INT(index, ZrbDatavar(ZrbString(value)), ZRB_TYPE_STRING,
                        std::max(static_cast<int>(value.size()), 1), false);
}

bool RDA_BaseStatementImpl::bindValue_INT(int index, const ZrbDatavar& value, int declaredType,
                                          int declaredLength, bool describe) {
  if (index < 0 || index >= markerCount()) {
    owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                    ZRMSG_RL_MARKER_COUNT_MISMATCH, markerCount(), index + 1));
    return false;
  }
  const int given = value.getType();
  if (!value.isNull()) {
    // The common values go to the engine as they are: a number, or a text kept inline.
    if (given == ZRB_TYPE_INTEGER || given == ZRB_TYPE_REAL) {
      return engineBindMarker_INT(index, value, given, 0, describe);
    }
    if (given == ZRB_TYPE_STRING) {
      const std::string_view text = value.stringView();
      if (!owner_.bindsAsLongText_INT(text) || index >= writtenMarkers()) {
        return engineBindMarker_INT(index, value, given,
                                    std::max({static_cast<int>(text.size()), 1, declaredLength}),
                                    describe);
      }
    }
  }
  // The value as the engines take it: an integer, a real or a text, or a NULL of one of them.
  const ZrbDatavar* bound = &value;
  ZrbDatavar converted;
  int type = value.getType();
  if (value.isNull()) {
    type = engineType(declaredType) ? declaredType
                                    : (engineType(type) ? type : StatementParam(value).type);
    if (type != value.getType()) {
      converted = ZrbDatavar::nullOf(type);
      bound = &converted;
    }
  } else if (!engineType(type)) {
    // A boolean or date put into a StatementParam by hand: the conventions of its constructors.
    converted = StatementParam(value).value;
    type = converted.getType();
    bound = &converted;
  }
  int length = 0;
  ZrbString reference;
  if (type == ZRB_TYPE_STRING) {
    // A text is declared at least as long as it is (the engines take no length 0).
    const int bytes = static_cast<int>(bound->stringView().size());
    length = std::max({bytes, 1, declaredLength});
    if (owner_.bindsAsLongText_INT(bound->stringView()) && index < writtenMarkers()) {
      int id = -1;
      if (!owner_.writeLongText_INT(bound->stringView(), &reference, &id)) return false;
      if (id >= 0) {
        // The text this marker held before is in no row: it goes.
        auto replaced = std::find_if(storedTexts_.begin(), storedTexts_.end(),
                                     [&](const StoredText& text) { return text.marker == index; });
        if (replaced != storedTexts_.end()) {
          owner_.deleteLongTexts_INT({replaced->id});
          storedTexts_.erase(replaced);
        }
        storedTexts_.push_back({index, id});
      }
      converted = ZrbDatavar(reference);
      bound = &converted;
      length = static_cast<int>(reference.length());
    }
  }
  return engineBindMarker_INT(index, *bound, type, length, describe);
}

bool RDA_BaseStatementImpl::failMarker_INT(int index) {
  owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                  ZRMSG_RL_PARAMETER_REFUSED, index, engineError()));
  return false;
}

int RDA_BaseStatementImpl::writtenMarkers() {
  if (writtenMarkers_ == kNotCounted) writtenMarkers_ = rdaWrittenMarkerCount(sql_.view());
  return writtenMarkers_;
}

bool RDA_BaseStatementImpl::takeBindingsSlow() {
  const bool complete = boundCount_ == bound_.size();
  boundCount_ = 0;
  if (!complete) {
    auto unbound =
        std::find_if(bound_.begin(), bound_.end(), [&](uint32_t run) { return run != run_; });
    owner_.fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                    ZRMSG_RL_MARKER_NOT_BOUND,
                                    static_cast<int>(unbound - bound_.begin())));
  }
  // Every marker is unbound for the next run; once the count has gone round, the old marks are
  // cleared so that none can pass for the new run's.
  if (run_ == kLastRun) {
    std::fill(bound_.begin(), bound_.end(), 0);
    run_ = 1;
  } else {
    ++run_;
  }
  return complete;
}

bool RDA_BaseStatementImpl::execute_INT(int* rowsAffected) {
  traceOperation("execute_INT");
  if (rowsAffected != nullptr) *rowsAffected = 0;
  if (!hasStatement() || !takeBindings()) {
    dropStoredTexts_INT();
    return false;
  }
  // The engine counts the changed rows only for a caller who asks.
  int rows = 0;
  if (engineExecute_INT(rowsAffected != nullptr ? &rows : nullptr)) {
    storedTexts_.clear();
    if (rowsAffected != nullptr) *rowsAffected = rows;
    return true;
  }
  owner_.failEngine_INT(engineError(), engineLostLock());
  dropStoredTexts_INT();
  return false;
}

RDA_BaseCursorImpl* RDA_BaseStatementImpl::runSelect_INT(bool handOver) {
  traceOperation("select_INT");
  if (!hasStatement() || !takeBindings()) {
    dropStoredTexts_INT();
    return nullptr;
  }
  RDA_BaseCursorImpl* cursor = engineSelect_INT(handOver);
  if (cursor == nullptr) {
    owner_.failEngine_INT(engineError(), engineLostLock());
    dropStoredTexts_INT();
    return nullptr;
  }
  // The statement ran (a statement that gives no rows ran whole before its cursor came back): the
  // long texts it wrote belong to its rows now, as after a run through execute.
  storedTexts_.clear();
  if (handOver) handedToCursor_ = true;
  return cursor;
}
