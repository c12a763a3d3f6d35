#ifndef ZORVANEX_ADMIN_REPOS_ROW_WRITER_H_
#define ZORVANEX_ADMIN_REPOS_ROW_WRITER_H_

// Writes the rows of one table through a data access: its bulk load where the connection offers a
// loader, else one prepared INSERT with its markers described. Used where whole tables are
// written (distribution tables copied or imported). The caller owns the transaction the rows
// belong to; a writer that is not committed leaves nothing of its own behind (a bulk load rolls
// back; the INSERTs go with the caller's transaction).

#include <string>
#include <utility>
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
  // Columns (by position) whose texts are long texts as writeBigString keeps them: a text the
  // target stores in BIGSTR (MAX_TEXT_LEN bytes or more, or one that begins as a reference does)
  // is stored there by writeBigString on every route, a direct SQLite file too, and its row is
  // written with the reference as a literal, past the binding (which would store a text of the
  // reference form as a long text again). Only for a writer with a prepared INSERT; call after
  // open.
  void storeLongTextsOf(std::vector<size_t> columns) { longTextColumns_ = std::move(columns); }
  // One row: one value per column, in column order, typed as the values are.
  bool write(ReposValueList values);
  // Stores what a loader still holds; with a prepared INSERT every row is already written.
  bool finish();

  // The reason of the last failure.
  const ZrbString& getError() const { return error_; }
  int rowsWritten() const { return rows_; }

 private:
  bool fail();
  // Whether a value of a long-text column goes to BIGSTR.
  bool goesToLongTexts(const StatementParam& value) const;
  // A row one of whose long texts goes to BIGSTR: stored, then inserted by a statement of its own.
  bool writeWithReferences(ReposValueList values);

  ReposDataAccess& target_;
  ReposStatementPtr insert_;
  bool bulk_ = false;
  size_t columnCount_ = 0;
  std::string insertHead_;  // "INSERT INTO <table> (<columns>) VALUES ("
  std::vector<size_t> longTextColumns_;
  int textLimit_ = 0;
  int rows_ = 0;
  ZrbString error_;
};

#endif  // ZORVANEX_ADMIN_REPOS_ROW_WRITER_H_
