#ifndef ZORVANEX_ADMIN_PROFILE_STORE_READERS_H_
#define ZORVANEX_ADMIN_PROFILE_STORE_READERS_H_

#include <vector>

#include "platform/sqlite/zr_sqlite.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zrb_string.h"

// Reading the tables of an old profile store: the single SQLite file of lower-case tables (job,
// dsn, tbl, fld, frqdist, ...) that kept profile results before the unified repository, with
// one INFO row PROFILE_RESULTSET whose version is a real (1.8). A reader knows how the old store
// kept one table at its version and feeds its rows, one at a time, into a prepared INSERT of the
// new file repository; parameter i of that INSERT is column i of the new table.
//
// Readers are made by createTableReader and ended with finish(), never deleted. A reader belongs
// to the thread that made it; the old store, the INSERT, the column names and the callback are
// borrowed and must outlive it.
class TableRead {
 public:
  TableRead(const TableRead&) = delete;
  TableRead& operator=(const TableRead&) = delete;

  // Keeps the arguments and, unless the reader makes its rows up, traces its SELECT to callback
  // and runs it on source. False (the source's reason traced) when the SELECT cannot be built,
  // prepared or run: an old table the store does not have, or one it has in another layout;
  // sourceFailed() tells those apart from a store the engine cannot read, and sourceTable() names
  // the table to look for in the store's catalogue.
  bool prepare(double version, SqliteDatabase* source, SqliteStatement* insert,
               const std::vector<ZrbString>* columns, const ZrbString& tableName,
               RepositoryStatusCallback* callback);
  // Inserts the next row: true when one row went in. False at the end; then readError tells
  // whether the old store failed to give a row, and insertError() whether the INSERT failed.
  bool nextRow(bool& readError);
  // The engine's reason when the last nextRow stopped because the INSERT failed; empty otherwise.
  const ZrbString& insertError() const { return insertError_; }
  // The engine's reason when the last nextRow stopped because the old store failed to give a row,
  // or when prepare failed on the old store; empty otherwise.
  const ZrbString& readError() const { return readError_; }
  // Whether the last prepare failed for another reason than the SQL itself (a table or column the
  // old store lacks): the engine found the store damaged, could not read the file, ...
  bool sourceFailed() const { return sourceFailed_; }
  // Copies source column `column` of the current row into INSERT parameter `parameter` as it is
  // stored (NULL, integer, real or text). A column the SELECT does not return leaves it NULL.
  void copyColumn(int parameter, int column);
  // Runs finishTable, releases the cursor and the statement on the old store, and ends the reader.
  void finish();

  // The SELECT prepare ran; empty for a reader that makes its rows up.
  const ZrbString& selectText() const { return select_; }
  // The old table (or view) that SELECT reads, as written after its FROM; empty when there is no
  // SELECT.
  ZrbString sourceTable() const;
  // Rows of the new table the new file already holds and the old store replaces: a query on the
  // old store that gives a row when it has its own, and the DELETE that clears them in the new
  // file. Both empty when the table has none.
  const char* seedRowsInOldStore() const { return seedInOld_; }
  const char* seedRowsDelete() const { return seedDelete_; }

 protected:
  // select: the SELECT text the readers' table chose for the version (null: the plain SELECT of
  // the new column names; empty: none, the reader makes its rows up).
  explicit TableRead(const char* select) : chosenSelect_(select) {}
  virtual ~TableRead();

  // Sets the SELECT text. Plain: the chosen text, else "SELECT " with the column names joined
  // by "," and " FROM " with the table name.
  virtual bool buildSelect();
  // Binds one row's parameters; false when there is no row to insert. Plain: every column i
  // into parameter i.
  virtual bool copyRow();
  // Called by finish before the reader ends.
  virtual void finishTable() {}

  const char* chosenSelect() const { return chosenSelect_; }
  double version() const { return version_; }
  const ZrbString& tableName() const { return tableName_; }
  SqliteStatement* insert() const { return insert_; }
  // The current row's values; null when the reader has no SELECT.
  const SqliteValue* currentRow() const { return row_; }
  void setSelect(const ZrbString& select) { select_ = select; }

 private:
  friend TableRead* createTableReader(const ZrbString& key, double version);

  const char* chosenSelect_;
  const char* seedInOld_ = "";
  const char* seedDelete_ = "";
  const std::vector<ZrbString>* columns_ = nullptr;
  SqliteDatabase* source_ = nullptr;
  SqliteStatement* insert_ = nullptr;
  SqliteStatement* statement_ = nullptr;  // owned
  SqliteCursor* cursor_ = nullptr;        // owned
  const SqliteValue* row_ = nullptr;
  int columnCount_ = 0;
  double version_ = 0;
  ZrbString tableName_;
  ZrbString select_;
  ZrbString insertError_;
  ZrbString readError_;
  bool sourceFailed_ = false;
  RepositoryStatusCallback* callback_ = nullptr;
};

// Whether an old store's version lies below a threshold of the readers (1.1 ... 2.0): versions
// are reals written with one decimal, and one stored as 1.4 may read back a hair below it.
bool profileVersionBelow(double version, double threshold);

// The reader of the new table key (compared without regard to case) for an old store at
// version: a key starting with "frqdst" reads a per-field frequency table, REPORT and JOB below
// 1.4 make up their one row, TBL below 1.8 moves a query source's filter. Null when the table is
// not read at that version (INFO, UCURID and FOLDER never are) or memory runs out; the caller
// ends the reader with finish().
TableRead* createTableReader(const ZrbString& key, double version);

#endif  // ZORVANEX_ADMIN_PROFILE_STORE_READERS_H_
