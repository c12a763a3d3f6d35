#ifndef ZORVANEX_DATAACCESS_RDA_BASE_CURSOR_H_
#define ZORVANEX_DATAACCESS_RDA_BASE_CURSOR_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/rda_long_text.h"
#include "dataaccess/repos_row_set.h"
#include "platform/log/zr_log.h"
#include "platform/sqlite/zr_sqlite.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class RDA_BaseImpl;

// A cursor over a live result of a back end. next, cacheAll and release take the lock of the data
// access that made it (holder "CURS"); code that holds that lock uses the _INT operations. The
// readers of the current row (getString, getInt, getDouble, isNull, getValue) read the row that
// next fetched under that lock without taking it again, so a row costs one lock whatever the
// number of columns read: one cursor is read by one thread at a time. Only a long-text reference
// takes the lock again, to be expanded. The whole result can be read into memory (cacheAll),
// after which the rows can be walked again. Every text value passes through the owner's
// long-text expansion: a row is read whole or not at all, so the step that fetches a row holding
// a reference reads the text it stands for, and a reference whose text cannot be read (its chunks
// are gone) fails that step (next, cacheAll, copyRows), naming the column and the reference; the
// cursor then gives no further row. When the library fails to read the result, next and cacheAll
// keep its reason as the owner's last error.
class RDA_BaseCursorImpl : public ReposDataAccessCursor {
 public:
  RDA_BaseCursorImpl(const RDA_BaseCursorImpl&) = delete;
  RDA_BaseCursorImpl& operator=(const RDA_BaseCursorImpl&) = delete;

  int next() final;
  int getNumCols() final;
  ZrbString getColName(int column) final;
  ZrbString getString(int column) final;
  int getInt(int column) final;
  double getDouble(int column) final;
  bool isNull(int column) final;
  ZrbDatavar getValue(int column) final;
  void release() final;
  bool cacheAll() final;

  // Copies the column names and the remaining rows into rows (reset to the column count), every
  // value as getValue hands it out (its type, a NULL's type, a long text expanded), under one
  // lock. Where the back end hands out its row plainly the values go from the engine's row into
  // rows with no ZrbDatavar between. False when the result has no columns or fails part way:
  // the rows read before the failure stay, and the reason is kept as the owner's last error.
  bool copyRows(ReposRowSet& rows);

  // Unlocked operations.
  int next_INT();
  int getNumCols_INT();
  ZrbString getColName_INT(int column);
  ZrbString getString_INT(int column);
  ZrbDatavar getValue_INT(int column);
  // The value as the result holds it: a long-text reference stays a reference.
  ZrbDatavar getRawValue_INT(int column);
  // A text of the current library row as getRawValue_INT gives it, without a copy: true with its
  // bytes (valid until the next next_INT) where the back end holds them; false otherwise (a
  // cached row, a NULL, a number, a column out of range), for getRawValue_INT to read.
  bool getRawTextView_INT(int column, std::string_view* text) const {
    return readableUnlocked(column) && !cached_ && libraryTextView(column, text);
  }
  // Why the result failed (after next_INT gave an error).
  ZrbString libraryError_INT() const;
  // Whether it failed because another connection holds a lock the read needed.
  bool libraryLostLock_INT() const { return hasLibraryCursor() && libraryLostLock(); }
  bool cacheAll_INT();
  // Releases the library objects (the cursor stays, reading nothing).
  void release_INT();
  // Releases the library objects and frees the cursor, without the lock.
  void dispose_INT();
  // Hands every text out as the result holds it, a long-text reference as the reference (for the
  // reader of the chunks themselves). Call before the first row.
  void keepReferences_INT() { expandsReferences_ = false; }

  int getCursorId() const { return cursorId_; }

 protected:
  RDA_BaseCursorImpl(RDA_BaseImpl& owner, ZrbString sql);
  ~RDA_BaseCursorImpl() override = default;

  // The library result, implemented by each back end.
  virtual bool hasLibraryCursor() const = 0;
  // 1 a row is current, 0 the end, 2 an error.
  virtual int stepLibrary() = 0;
  virtual int libraryColumnCount() const = 0;
  virtual ZrbString libraryColumnName(int column) const = 0;
  // The value of a column of the current row, typed; column is in range.
  virtual ZrbDatavar libraryValue(int column) const = 0;
  // The same without building a ZrbDatavar, where the back end can: an integer column gives true
  // with its integer, a real column true with its real; any other value gives false and is read
  // through libraryValue.
  virtual bool libraryInteger(int /*column*/, int64_t* /*value*/) const { return false; }
  virtual bool libraryReal(int /*column*/, double* /*value*/) const { return false; }
  // A column's value as a text, as libraryValue(column).asString() gives it.
  virtual ZrbString libraryText(int column) const { return libraryValue(column).asString(); }
  // The text libraryValue(column) would give, without a copy, where the back end holds its bytes:
  // true with them (valid until the next step), false for anything else (read by libraryValue).
  virtual bool libraryTextView(int /*column*/, std::string_view* /*text*/) const { return false; }
  // Sets the first columnCount values of the current row of rows to libraryValue of each column
  // without building them, where the back end can: texts go through putText_INT (which expands
  // a long-text reference when expand is true). False, with rows unchanged, for a row the caller
  // copies through libraryValue.
  virtual bool libraryCopyRow(ReposRowSet& /*rows*/, int /*columnCount*/, bool /*expand*/) {
    return false;
  }
  virtual void releaseLibrary() = 0;
  // The library's reason for its last failure, and whether it was the engine's busy answer.
  virtual ZrbString libraryError() const = 0;
  virtual bool libraryLostLock() const { return false; }
  // Names in trace lines: "RDA_SqliteCursor", and the name of the release operation.
  virtual const char* traceClassName() const = 0;
  virtual const char* releaseTraceName() const = 0;

  // Logs the creation line (level 2); each back end calls it once it is constructed.
  void traceCreation();

  // Sets column of the current row of rows to a text of the library row; with expand, a
  // long-text reference is set as the text it refers to (when it cannot be read, the row is
  // refused: see refuseRow_INT).
  void putText_INT(ReposRowSet& rows, int column, std::string_view text, bool expand) {
    // Most texts are told apart from a reference by their first byte.
    if (expand && text.starts_with(kRdaLongTextPrefix.front())) {
      putLongText_INT(rows, column, text);
    } else {
      rows.setText(column, text);
    }
  }

  // The current row as plain values, where the back end reads its rows so (the SQLite file): set
  // by stepLibrary with each row (null when none is current, or for a back end without them). The
  // readers take integers, reals and texts from it without a call into the back end; the array
  // stays valid until the next stepLibrary or releaseLibrary.
  const SqliteValue* plainRow_ = nullptr;
  // The number of values of plainRow_ (set with it).
  int plainColumns_ = 0;

 private:
  // One level-1 line naming the operation, when the logger is that detailed (the check is one
  // load, made where the operation runs).
  void traceOperation(const char* operation) {
    if (logger_->isEnabled(ZR_LOG_DETAIL)) traceOperationLine(operation);
  }
  void traceOperationLine(const char* operation);
  // Whether column can be read from the live library result without the lock: a row that next
  // fetched from the library is current and the column is one of its columns.
  bool readableUnlocked(int column) const { return column >= 0 && column < liveColumns_; }
  // The plain value of column for a reader that needs no trace line: null when the column is not
  // readable unlocked or the row has no quick readers (see quickRow_).
  const SqliteValue* plainValue(int column) const {
    if (quickRow_ == nullptr ||
        static_cast<unsigned>(column) >= static_cast<unsigned>(liveColumns_))
      return nullptr;
    return &quickRow_[column];
  }
  // Sets the row the readers find (liveColumns_, quickRow_) after a step gave result; tracing:
  // the logger traces operations.
  void setLiveRow(int result, bool tracing) {
    liveColumns_ = 0;
    quickRow_ = nullptr;
    if (result != kReposCursorRow) {
      rowTextsRead_ = false;
      return;
    }
    // The count of the first row holds for the rest (its step may have prepared the query again).
    if (rowColumns_ < 0) rowColumns_ = plainRow_ != nullptr ? plainColumns_ : libraryColumnCount();
    liveColumns_ = rowColumns_;
    if (!tracing) quickRow_ = plainRow_;
  }
  // getInt and getDouble of any other value, and with the trace.
  [[gnu::noinline]] int readInt(int column);
  [[gnu::noinline]] double readDouble(int column);
  // libraryInteger and libraryReal, from the plain row where there is one (column is readable).
  bool plainInteger(int column, int64_t* value) const {
    if (plainRow_ == nullptr) return libraryInteger(column, value);
    if (plainRow_[column].type != kSqliteColumnInteger) return false;
    *value = plainRow_[column].integer;
    return true;
  }
  bool plainReal(int column, double* value) const {
    if (plainRow_ == nullptr) return libraryReal(column, value);
    if (plainRow_[column].type != kSqliteColumnReal) return false;
    *value = plainRow_[column].real;
    return true;
  }
  // As ZrbDatavar::asInt reads an integer, without building one: 0 beyond an int.
  static int integerAsInt(int64_t integer) {
    return integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max()
               ? static_cast<int>(integer)
               : 0;
  }
  // next_INT, inlined into next.
  [[gnu::always_inline]] inline int stepRow_INT();
  // After a step fetched a row: kReposCursorRow once every long-text reference of the row has
  // been read into rowTexts_, else kReposCursorError (refuseRow_INT). Most rows hold no text that
  // begins as a reference, which the first byte of each text tells.
  [[gnu::always_inline]] inline int readRowReferences_INT();
  [[gnu::noinline]] int expandRowReferences_INT();
  // The text of the row's column, read from the library result: false for anything else.
  bool rowTextAt(int column, std::string_view* text) const;
  // The text the reference in column of the current row stands for: the one its step read, or
  // read now. False (the owner's last error naming the column) when it cannot be read.
  bool expandReference_INT(int column, std::string_view reference, ZrbString* text);
  // Fails the current read: column's long text could not be read for reason, which becomes the
  // owner's last error, naming the column. The cursor gives no further row; the caller lets the
  // library result go once it no longer reads the row.
  void refuseRow_INT(int column, const ZrbString& reason);
  // getString under the lock (a cached row, or a long-text reference to expand).
  [[gnu::noinline]] ZrbString getStringLocked(int column);
  // getValue under the lock (a cached row, or a long-text reference to expand).
  ZrbDatavar getValueLocked(int column);
  // A long-text reference in value (column's of the current row) replaced by the text it refers
  // to; anything else, and a reference that cannot be read, stays as it is (false for the latter).
  bool expandLongText_INT(int column, ZrbDatavar* value);
  // putText_INT of a text that may be a long-text reference.
  [[gnu::noinline]] void putLongText_INT(ReposRowSet& rows, int column, std::string_view text);
  // Steps the library result to its end, appending each row's first columnCount values to rows
  // (long texts expanded with expand); the result of the last step (an error also when a long
  // text could not be read: the row is then refused).
  int appendLibraryRows_INT(ReposRowSet& rows, int columnCount, bool expand);
  // copyRows without the lock.
  bool copyRows_INT(ReposRowSet& rows);
  std::string tag() const;

  RDA_BaseImpl& owner_;
  ZrLogger* logger_;  // the owner's
  ZrbString sql_;
  int cursorId_;
  bool cached_ = false;
  // Whether long-text references are expanded (see keepReferences_INT). Cached rows hold their
  // texts expanded already.
  bool expandsReferences_ = true;
  // A row was refused (refuseRow_INT): every further step fails.
  bool refused_ = false;
  // The texts the references of the current library row stand for, by column (null where the
  // column holds none); valid while rowTextsRead_.
  std::vector<ZrbString> rowTexts_;
  bool rowTextsRead_ = false;
  // The number of columns of the library row next fetched last; 0 when no such row is current
  // (before the first, at the end, after an error, once cached or released).
  int liveColumns_ = 0;
  // plainRow_ while the current row has one and its readers trace nothing (decided when the row
  // is fetched): the readers then take its integers, reals and texts after one check. Null
  // whenever liveColumns_ is 0.
  const SqliteValue* quickRow_ = nullptr;
  // The column count of the library's rows, read with the first row (-1 before it).
  int rowColumns_ = -1;
  ReposRowSet rows_;
};

// Disposes of a cursor through dispose_INT (for std::unique_ptr in code that holds the lock).
struct RDA_CursorDispose {
  void operator()(RDA_BaseCursorImpl* cursor) const {
    if (cursor != nullptr) cursor->dispose_INT();
  }
};
using RDA_CursorPtr = std::unique_ptr<RDA_BaseCursorImpl, RDA_CursorDispose>;

#endif  // ZORVANEX_DATAACCESS_RDA_BASE_CURSOR_H_
