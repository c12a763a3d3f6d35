#ifndef ZORVANEX_DATAACCESS_RDA_BASE_STATEMENT_H_
#define ZORVANEX_DATAACCESS_RDA_BASE_STATEMENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/repos_data_access.h"
#include "platform/log/zr_log.h"

class RDA_BaseImpl;
class RDA_BaseCursorImpl;

// A prepared statement of a back end, and the one binder of both back ends. Its public operations
// take the lock of the data access that prepared it (holder "STMT") around their _INT twins; the
// frame also runs its one-off statements (paramExec, paramSelect, ...) through these objects.
//
// Binding: a value is typed by the repository's conventions (StatementParam). When the value is
// one an INSERT or the SET part of an UPDATE writes, a text longer than MAX_TEXT_LEN (where the
// back end keeps long texts in chunks) and a text that begins as a reference does (on every back
// end) are stored in chunks and their reference bound instead; a filter value is always bound as
// it is. Every marker must be bound again before each run (RL1341
// names the first that was not); a list of values must match the markers (RL1340).
class RDA_BaseStatementImpl : public ReposDataAccessStatement {
 public:
  RDA_BaseStatementImpl(const RDA_BaseStatementImpl&) = delete;
  RDA_BaseStatementImpl& operator=(const RDA_BaseStatementImpl&) = delete;

  void setParameterInfo(int index, int type, int length) final;
  bool setParameter(int index, const ZrbDatavar* value) final;
  bool bindAll(ReposValueList values) final;
  bool execute() final;
  bool executeWith(ReposValueList values) final;
  ReposDataAccessCursor* select() final;
  ZrbString getErrorMessage() final;
  void release() final;

  // Unlocked operations for code that holds the lock. bindAll_INT declares every marker and
  // binds it (one pass, no lock per value).
  bool bindAll_INT(ReposValueList values);
  bool execute_INT(int* rowsAffected = nullptr);
  // The cursor takes over the engine statement; null on failure (reason in lastError).
  RDA_BaseCursorImpl* select_INT() { return runSelect_INT(true); }
  // The cursor shares the engine statement and this object may run again while the cursor is
  // open (the engine then prepares another statement for the run): a one-off query kept for its
  // next run.
  RDA_BaseCursorImpl* selectKeeping_INT() { return runSelect_INT(false); }
  // Releases the engine statement (unless a cursor took it) and frees the object.
  void dispose_INT();

  // Logs the creation line (level 2) of a statement handed to a caller.
  void traceCreation();

  int getStatementId() const { return statementId_; }
  int markerCount() const { return static_cast<int>(bound_.size()); }

 protected:
  // sql is the text the statement runs; traceSql the text its trace lines and cursors show.
  RDA_BaseStatementImpl(RDA_BaseImpl& owner, std::string_view sql, ZrbString traceSql,
                        int markerCount);
  ~RDA_BaseStatementImpl() override = default;

  // The engine's side. engineBind_INT binds a value already typed by the binder (integer, real
  // or text; a NULL of one of them), declaring type and length first when describe is set; a
  // failure gives the engine's reason. A back end that declares nothing ignores the declarations.
  virtual bool engineDescribe_INT(int index, int type, int length) = 0;
  virtual bool engineBind_INT(int index, const ZrbDatavar& value, int type, int length,
                              bool describe) = 0;
  // The same for an engine that takes values without declarations (keepsDeclarations_ false): a
  // value of the common types handed over as the binder read it, without a ZrbDatavar in between.
  // The defaults go through engineBind_INT.
  [[gnu::noinline]] virtual bool engineBindInteger_INT(int index, int64_t value);
  [[gnu::noinline]] virtual bool engineBindReal_INT(int index, double value);
  [[gnu::noinline]] virtual bool engineBindText_INT(int index, std::string_view value);
  // rowsAffected (when given) receives the rows the run changed.
  virtual bool engineExecute_INT(int* rowsAffected) = 0;
  // A cursor over the engine's result; null on failure. handOver: the cursor takes the engine
  // statement over (this object can only be released afterwards); otherwise the statement stays
  // with this object, able to run again.
  virtual RDA_BaseCursorImpl* engineSelect_INT(bool handOver) = 0;
  virtual ZrbString engineError() const = 0;
  // Whether the last failure lost a lock another connection holds (the engine's busy answer).
  virtual bool engineLostLock() const { return false; }
  virtual bool hasEngineStatement() const = 0;
  virtual void releaseEngine_INT() = 0;
  // "RDA_SqliteStatement" or "RDA_DACStatement", for trace lines.
  virtual const char* traceClassName() const = 0;

  // One level-1 line naming the operation, when the logger is that detailed (the check is one
  // load, made where the operation runs).
  void traceOperation(const char* operation) {
    if (logger_->isEnabled(ZR_LOG_DETAIL)) traceOperationLine(operation);
  }
  void traceOperationLine(const char* operation);

  RDA_BaseImpl& owner_;
  ZrLogger* logger_;  // the owner's
  ZrbString sql_;     // the trace text
  bool handedToCursor_ = false;
  // False for an engine that ignores the declarations (setParameterInfo then does nothing): set
  // once by the back end's constructor.
  bool keepsDeclarations_ = true;

 private:
  std::string tag() const;
  // Fails (1161) without an engine statement, which a cursor may have taken over.
  bool hasStatement() { return hasEngineStatement() || failNoStatement(); }
  [[gnu::cold]] bool failNoStatement();
  // setParameterInfo for an engine that keeps declarations: declares under the lock.
  [[gnu::noinline]] void describeLocked(int index, int type, int length);
  RDA_BaseCursorImpl* runSelect_INT(bool handOver);
  // Binds one value to marker index as a StatementParam of that value, declared type and length
  // binds it (describe: declare type and length first). An integer, a real or an inline text
  // goes straight to an engine that keeps no declarations; anything else takes bindValue_INT.
  // tracing: the caller found the logger tracing operations (the bind then logs its SQL line).
  [[gnu::always_inline]] inline bool bind_INT(int index, const ZrbDatavar& value, int declaredType,
                                              int declaredLength, bool describe, bool tracing);
  [[gnu::noinline]] bool bindValue_INT(int index, const ZrbDatavar& value, int declaredType,
                                       int declaredLength, bool describe);
  // Hands a value the binder typed to the engine and marks the marker bound.
  bool engineBindMarker_INT(int index, const ZrbDatavar& value, int type, int length,
                            bool describe) {
    return markBound_INT(index, engineBind_INT(index, value, type, length, describe));
  }
  // Marks the marker bound after the engine took its value (bound), else fails naming it.
  bool markBound_INT(int index, bool engineTook) {
    if (!engineTook) return failMarker_INT(index);
    uint32_t& bound = bound_[static_cast<size_t>(index)];
    if (bound != run_) {
      bound = run_;
      ++boundCount_;
    }
    return true;
  }
  // Fails naming the marker the engine refused, with the engine's reason.
  [[gnu::cold]] bool failMarker_INT(int index);
  // True when every marker was bound since the last run; otherwise fails naming the first that
  // was not. Either way the next run needs every marker bound again.
  bool takeBindings() {
    if (boundCount_ != bound_.size() || run_ == kLastRun) return takeBindingsSlow();
    boundCount_ = 0;
    ++run_;
    return true;
  }
  [[gnu::noinline]] bool takeBindingsSlow();

  int statementId_;
  // Markers 0 .. writtenMarkers()-1 hold values the statement writes (INSERT, UPDATE's SET):
  // only a long text asks, so the text is read for them at most once, when one is bound.
  int writtenMarkers();
  static constexpr int kNotCounted = -1;
  int writtenMarkers_;
  // The run each marker was last bound for: run_ while it is bound for the coming run. A run
  // moves run_ on, which unbinds every marker at once.
  std::vector<uint32_t> bound_;
  uint32_t run_ = 1;
  static constexpr uint32_t kLastRun = 0xffffffffU;
  size_t boundCount_ = 0;  // markers bound for the coming run
  // Long texts stored in BIGSTR by binds since the last run, by marker: their rows' run has not
  // stored a reference to them yet. A failed bind or run, a marker bound again and a release
  // before the run remove their chunks, so a row that is never stored leaves none behind.
  struct StoredText {
    int marker;
    int id;
  };
  std::vector<StoredText> storedTexts_;
  void dropStoredTexts_INT();
};

// Frees a statement through dispose_INT (for std::unique_ptr in code that holds the lock).
struct RDA_StatementDispose {
  void operator()(RDA_BaseStatementImpl* statement) const {
    if (statement != nullptr) statement->dispose_INT();
  }
};
using RDA_StatementPtr = std::unique_ptr<RDA_BaseStatementImpl, RDA_StatementDispose>;

#endif  // ZORVANEX_DATAACCESS_RDA_BASE_STATEMENT_H_
