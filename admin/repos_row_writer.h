#ifndef ZORVANEX_ADMIN_REPOS_ROW_WRITER_H_
#define ZORVANEX_ADMIN_REPOS_ROW_WRITER_H_

// Writes the rows of one table through a data access: its bulk load where the connection offers a
// loader, else one prepared INSERT with its markers described. Used where whole tables are
// written (distribution tables copied or imported). The caller owns the transaction the rows
// belong to; a writer that is not committed leaves nothing of its own behind (a bulk load rolls
// back; the INSERTs go with the caller's transaction).

#include <vector>

#include "dataaccess/repos_data_access.h"
#include "zorvanex/zrb_string.h"

class ReposRowWriter {
 public:
  explicit ReposRowWriter(ReposDataAccess& target) : target_(target) {}
  ~ReposRowWriter();
  ReposRowWriter(const ReposRowWriter&) = delete;
  ReposRowWriter& operator=(const ReposRowWriter&) = delete;

  // Opens the writer for the table of a logical key (FRQDST5) and its columns (names that are
  // identifiers). allowBulk lets it take the bulk
  // load where the target offers one. statementText receives the INSERT the writer runs or
  // stands for (for tracing).
  bool open(const ZrbString& tableKey, const std::vector<ReposColumnInfo>& columns, bool allowBulk,
            ZrbString* statementText = nullptr);
  // One row: one value per column, in column order, typed as the values are.
  bool write(ReposValueList values);
  // Stores what a loader still holds; with a prepared INSERT every row is already written.
  bool finish();

  // The reason of the last failure.
  const ZrbString& getError() const { return error_; }
  int rowsWritten() const { return rows_; }

 private:
  bool fail();

  ReposDataAccess& target_;
  ReposStatementPtr insert_;
  bool bulk_ = false;
  size_t columnCount_ = 0;
  int rows_ = 0;
  ZrbString error_;
};

#endif  // ZORVANEX_ADMIN_REPOS_ROW_WRITER_H_
