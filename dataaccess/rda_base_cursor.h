#ifndef ZORVANEX_DATAACCESS_RDA_BASE_CURSOR_H_
#define ZORVANEX_DATAACCESS_RDA_BASE_CURSOR_H_

#include <string>

#include "dataaccess/repos_row_set.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class RDA_BaseImpl;

// A cursor over a live result of a back end. Its public operations take the lock of the data
// access that made it (holder "CURS"); code that holds that lock uses the _INT operations. The
// whole result can be read into memory (cacheAll), after which the rows can be walked again.
// Every text value passes through the owner's long-text expansion.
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

  // Unlocked operations.
  int next_INT();
  int getNumCols_INT();
  ZrbString getColName_INT(int column);
  ZrbString getString_INT(int column);
  ZrbDatavar getValue_INT(int column);
  // The value as the result holds it: a long-text reference stays a reference.
  ZrbDatavar getRawValue_INT(int column);
  // Why the result failed (after next_INT gave an error).
  ZrbString libraryError_INT() const;
  bool cacheAll_INT();
  // Releases the library objects (the cursor stays, reading nothing).
  void release_INT();
  // Releases the library objects and frees the cursor, without the lock.
  void dispose_INT();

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
  virtual void releaseLibrary() = 0;
  // The library's reason for its last failure.
  virtual ZrbString libraryError() const = 0;
  // Names in trace lines: "RDA_SqliteCursor", and the name of the release operation.
  virtual const char* traceClassName() const = 0;
  virtual const char* releaseTraceName() const = 0;

  // Logs the creation line (level 2); each back end calls it once it is constructed.
  void traceCreation();

 private:
  // One level-1 line naming the operation, when the logger is that detailed.
  void traceOperation(const char* operation);
  std::string tag() const;

  RDA_BaseImpl& owner_;
  ZrbString sql_;
  int cursorId_;
  bool cached_ = false;
  ReposRowSet rows_;
};

// Disposes of a cursor through dispose_INT (for std::unique_ptr in code that holds the lock).
struct RDA_CursorDispose {
  void operator()(RDA_BaseCursorImpl* cursor) const {
    if (cursor != nullptr) cursor->dispose_INT();
  }
};

#endif  // ZORVANEX_DATAACCESS_RDA_BASE_CURSOR_H_
