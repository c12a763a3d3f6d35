/*
 * Carries the rows of an old profile store into the new repository, one row per call, across the
 * layouts the store had at its versions. A static table gives a new table's first version, SELECT
 * and reader class; the factory picks from it, and the reader then expects prepare, nextRow until
 * it returns false, and finish. nextRow steps the source cursor, clears the INSERT's parameters,
 * lets copyRow bind them and executes the INSERT. Subclasses change only how the SELECT is built
 * or a row is bound. Values travel by position, so a SELECT's column order has to match the new
 * table's.
 */
#include "admin/profile_store_readers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <new>
#include <span>
#include <string_view>

#include "platform/base/zrb_format.h"
#include "zorvanex/zrb_date.h"

// The readers of an old profile store's tables: one table row per new table key names the first
// version that has the table, the SELECT for each range of versions and how the rows are made.

namespace {

// A version above every old store's: a range that runs to the end, or a table never read.
constexpr double kEveryVersion = 1e9;
bool below(double version, double threshold) { return profileVersionBelow(version, threshold); }

// The SELECT for the versions below `before`. An unused entry has `before` 0.
struct VersionedSelect {
  // Exclusive: a version equal to it belongs to the next entry. DSN at 1.4 skips the entry with
  // 1.4 and takes the one with 1.6.
  double before = 0;
  const char* sql = nullptr;
};

enum class ReaderKind {
  kPlain,              // the table's rows as the SELECT gives them
  kMadeUpRow,          // without a SELECT: one row of made-up values
  kQuerySourceFilter,  // below 1.8 a query source's filter expression is its filter SQL
  kFrequency,          // a per-field frequency table, named in the SELECT
};

// One value of a made-up row: an integer, the current date as a real, or a text.
struct MadeUpValue {
  enum Kind { kInteger, kNow, kText } kind;
  int number = 0;
  const char* text = nullptr;
};

// Bound to parameters 0 to 5 in this order, so the entries follow the new table's columns. The
// leading 1 matches the rpt_id of 1 that the JOB SELECT and the made-up job give.
constexpr MadeUpValue kReportRow[] = {
    {MadeUpValue::kInteger, 1}, {MadeUpValue::kInteger, 0}, {MadeUpValue::kText, 0, "Default"},
    {MadeUpValue::kNow},        {MadeUpValue::kNow},        {MadeUpValue::kText, 0, "UPGRADE"}};
// Job 1 of report 1, in the column order of the JOB SELECT. Below 1.4 the DSN and JOBCFG SELECTs
// give 1 as job_id too, so their rows belong to this job; the numbers have to change together.
constexpr MadeUpValue kJobRow[] = {{MadeUpValue::kInteger, 1},
                                   {MadeUpValue::kInteger, 1},
                                   {MadeUpValue::kNow},
                                   {MadeUpValue::kText, 0, "Default"}};

struct ReaderDef {
  std::string_view key;
  double firstVersion;  // below it the table is skipped
  ReaderKind kind;
  // The first entry whose `before` lies above the version gives the SELECT; none: the plain one.
  std::array<VersionedSelect, 3> selects;
  std::span<const MadeUpValue> madeUp = {};
  // Seed rows of the new file that the old store's own rows replace (see TableRead).
  const char* seedInOld = "";
  const char* seedDelete = "";
};

// Entries are found by key, so their order is free, but inside one entry the thresholds must rise,
// as the first match wins. A SELECT returns its columns in the new table's order, with a constant
// where the old version had no such column; the aliases play no part in the copying. In REDUN2
// below 2.0, r_common goes to the fourth column and 0 to the sixth. kEveryVersion as first version
// keeps a table from being read.
const ReaderDef kReaders[] = {
    {"INFO", kEveryVersion, ReaderKind::kPlain, {}},
    {"UCURID", kEveryVersion, ReaderKind::kPlain, {}},
    {"FOLDER", kEveryVersion, ReaderKind::kPlain, {}},
    {"REPORT", 0, ReaderKind::kMadeUpRow, {{{kEveryVersion, ""}}}, kReportRow},
    {"JOB",
     0,
     ReaderKind::kMadeUpRow,
     {{{1.4, ""}, {kEveryVersion, "select job_id, 1 as rpt_id, job_date, job_desc from job"}}},
     kJobRow},
    {"DSN",
     0,
     ReaderKind::kPlain,
     {{{1.4, "select dsn_id, 1 as job_id, dsn_name, dsn_conn, 'N' as dsn_tf from dsn"},
       {1.6, "select dsn_id, job_id, dsn_name, dsn_conn, 'N' as dsn_tf from dsn"},
       {kEveryVersion,
        "select dsn_id, job_id, dsn_name, dsn_conn, dsn_textfile as dsn_tf from dsn"}}}},
    {"JOBCFG",
     0,
     ReaderKind::kPlain,
     {{{1.4, "select 1 as job_id, v_key, v_value from key_values"}}}},
    {"TBL",
     0,
     ReaderKind::kQuerySourceFilter,
     {{{1.1,
        "select dsn_id, tbl_id, tbl_schema, tbl_name, tbl_filter, tbl_filter_expr, '' as "
        "tbl_fsql, tbl_tot_rows, tbl_tot_filtered, 1 as tbl_sint from tbl"},
       {1.8,
        "select dsn_id, tbl_id, tbl_schema, tbl_name, tbl_filter, tbl_filter_expr, '' as "
        "tbl_fsql, tbl_tot_rows, tbl_tot_filtered, tbl_sample_int from tbl"},
       {kEveryVersion,
        "select dsn_id, tbl_id, tbl_schema, tbl_name, tbl_filter, tbl_filter_expr, "
        "tbl_filter_sql, tbl_tot_rows, tbl_tot_filtered, tbl_sample_int from tbl"}}}},
    {"FLD",
     0,
     ReaderKind::kPlain,
     {{{1.4,
        "select dsn_id, tbl_id, fld_id, fld_type, fld_name, met_0, met_1, met_2, "
        "met_3,met_4, met_5, met_6, met_7, met_8, met_9, met_10, met_11, met_12, met_13, "
        "met_14, met_15,met_16, met_17, met_18, met_19, met_20, met_21, met_22, 0 as met_23 "
        "from fld"},
       {kEveryVersion,
        "select dsn_id, tbl_id, fld_id, fld_type, fld_name, met_0, met_1, met_2, met_3,met_4, "
        "met_5, met_6, met_7, met_8, met_9, met_10, met_11, met_12, met_13, met_14, "
        "met_15,met_16, met_17, met_18, met_19, met_20, met_21, met_22, met_23 from fld"}}}},
    {"PATDST",
     0,
     ReaderKind::kPlain,
     {{{kEveryVersion, "select fld_id, pa_value, pa_count from patdist"}}}},
    {"PTILE",
     0,
     ReaderKind::kPlain,
     {{{kEveryVersion, "select fld_id, pt_interval as pt_intvl, pt_value from ptile"}}}},
    {"OUTLR",
     0,
     ReaderKind::kPlain,
     {{{kEveryVersion, "select fld_id, ou_type, ou_ordinal as ou_ordnl, ou_value from outlier"}}}},
    {"PKFK",
     1.1,
     ReaderKind::kPlain,
     {{{kEveryVersion, "select fld_id, pf_fld_id, pf_percent from pkfk"}}}},
    {"MCDIST", 1.1, ReaderKind::kPlain, {}},
    {"FLDPRP",
     1.1,
     ReaderKind::kPlain,
     {{{kEveryVersion, "select dsn_id, tbl_id, fld_id, pr_name, pr_value from fld_prop"}}}},
    {"EXELOG",
     1.2,
     ReaderKind::kPlain,
     {{{kEveryVersion,
        "select el_id, dsn_id, tbl_id, el_task, el_status, el_seconds, el_message from "
        "exec_log"}}}},
    {"TBLNOT",
     1.4,
     ReaderKind::kPlain,
     {{{1.8,
        "select tn_id, tbl_id, tn_type, tn_note, tn_user, tn_date, 0 as ncat_id from "
        "tbl_notes"},
       {kEveryVersion,
        "select tn_id, tbl_id, tn_type, tn_note, tn_user, tn_date, ncat_id from tbl_notes"}}}},
    {"FLDNOT",
     1.4,
     ReaderKind::kPlain,
     {{{1.8, "select fn_id, fld_id, fn_note, fn_user, fn_date, 0 as ncat_id from fld_notes"},
       {kEveryVersion,
        "select fn_id, fld_id, fn_note, fn_user, fn_date, ncat_id from fld_notes"}}}},
    {"ALERT",
     1.5,
     ReaderKind::kPlain,
     {{{1.6,
        "select al_id, job_id, al_dsn, al_schema, al_tbl, al_fld, al_filt, al_desc, "
        "al_rule, al_error, 'N' as al_textfile from alert"},
       {kEveryVersion,
        "select al_id, job_id, al_dsn, al_schema, al_tbl, al_fld, al_filt, al_desc, al_rule, "
        "al_error, al_textfile from alert"}}}},
    {"ALPROP", 1.5, ReaderKind::kPlain, {}},
    {"CHART",
     1.5,
     ReaderKind::kPlain,
     {{{1.6,
        "select ch_id, ch_dsn, ch_schema, ch_tbl, ch_fld, ch_filt, ch_desc, 'N' as "
        "ch_textfile from chart"},
       {kEveryVersion,
        "select ch_id, ch_dsn, ch_schema, ch_tbl, ch_fld, ch_filt, ch_desc, ch_textfile from "
        "chart"}}}},
    {"CHPROP", 1.5, ReaderKind::kPlain, {}},
    {"TFINF",
     1.6,
     ReaderKind::kPlain,
     {{{1.7,
        "select tbl_name, tf_filename, tf_delimiter, tf_textqual, tf_skiprows, "
        "tf_recwidth, 0 as tf_maxrows, 'N' as tf_truncate from tf_info"},
       {kEveryVersion,
        "select tbl_name, tf_filename, tf_delimiter, tf_textqual, tf_skiprows, tf_recwidth, "
        "tf_maxrows, tf_truncate from tf_info"}}}},
    {"TFFINF",
     1.6,
     ReaderKind::kPlain,
     {{{kEveryVersion,
        "select tbl_name, tff_fieldname, tff_type, tff_length, tff_startpos, tff_ordinal from "
        "tff_info"}}}},
    // A new repository starts with note category 0 ("General"); an old store's own category 0
    // takes its place rather than standing beside it.
    {"NOTCAT",
     1.8,
     ReaderKind::kPlain,
     {{{kEveryVersion, "select ncat_id, ncat_desc from note_cat"}}},
     {},
     "select 1 from note_cat where ncat_id = 0",
     "DELETE FROM \"NOTCAT\" WHERE NCAT_ID = 0"},
    {"REDUN2",
     1.1,
     ReaderKind::kPlain,
     {{{2.0,
        "select fld_id, r_fld_id, r_left, r_common as r_cmnlft, r_right, 0 as r_cmnrgt from "
        "redun"},
       {kEveryVersion,
        "select fld_id, r_fld_id, r_left, r_cmn_left, r_right, r_cmn_right from redun2"}}}},
};

// Every per-field frequency table; its SELECT names the old table (see FrequencyReader).
constexpr ReaderDef kFrequencyReader = {
    "FRQDST",
    0,
    ReaderKind::kFrequency,
    {{{1.9, "select fr_value, fr_count from %s where fld_id = %d"},
      {kEveryVersion, "select fr_value, fr_count from %s"}}}};
constexpr std::string_view kFrequencyKeyPrefix = "frqdst";
// Below 1.9 the one old table: its name, then the field id, form the reader's table name.
constexpr size_t kOldFrequencyNameLength = 7;  // "frqdist"

// The prefix test comes first because the frequency tables have a number in their key: FRQDST12
// matches on its first six characters whatever follows. A key found nowhere gives null, which
// createTableReader turns into a plain reader with first version 0.
const ReaderDef* readerDefOf(const ZrbString& key) {
  if (key.view().size() >= kFrequencyKeyPrefix.size() &&
      key.substr(0, kFrequencyKeyPrefix.size()).equalsIgnoreCase(kFrequencyKeyPrefix))
    return &kFrequencyReader;
  for (const ReaderDef& def : kReaders) {
    if (key.equalsIgnoreCase(def.key)) return &def;
  }
  return nullptr;
}

// Walks the ranges in rising order. DSN at 1.5 is not below 1.4 but is below 1.6, so the second
// SELECT is chosen. JOBCFG at 1.4 fits no entry, and the unused ones are passed over by their null
// sql; the null result makes buildSelect compose a SELECT from the new column names.
const char* selectFor(const ReaderDef& def, double version) {
  for (const VersionedSelect& select : def.selects) {
    if (select.sql != nullptr && below(version, select.before)) return select.sql;
  }
  return nullptr;
}

// Makes up its one row where the readers' table gives it no SELECT.
class MadeUpRowReader final : public TableRead {
 public:
  MadeUpRowReader(const char* select, std::span<const MadeUpValue> row)
      : TableRead(select), row_(row) {}

 protected:
  // Without a SELECT the text is left empty, which makes prepare return before it touches the old
  // store, so no cursor exists and nextRow goes straight to copyRow. Resetting made_ lets a reader
  // that is prepared again give its row once more.
  bool buildSelect() override {
    if (!makesUpItsRow()) return TableRead::buildSelect();
    made_ = 0;
    setSelect(ZrbString(""));
    return true;
  }
  bool copyRow() override {
    if (!makesUpItsRow()) return TableRead::copyRow();
    // The second call ends the table: nextRow returns false with both error texts empty, which is
    // how the end differs from a failure.
    if (made_ != 0) return false;
    // Read once, so that the two date values of a REPORT row are equal.
    const double now = ZrbDate::currentDate().asDouble();
    for (size_t i = 0; i < row_.size(); ++i) {
      const int parameter = static_cast<int>(i);
      switch (row_[i].kind) {
        case MadeUpValue::kInteger:
          insert()->bindInt(parameter, row_[i].number);
          break;
        case MadeUpValue::kNow:
          insert()->bindDouble(parameter, now);
          break;
        case MadeUpValue::kText:
          insert()->bindText(parameter, row_[i].text);
          break;
      }
    }
    ++made_;
    return true;
  }

 private:
  bool makesUpItsRow() const { return chosenSelect() != nullptr && *chosenSelect() == '\0'; }

  std::span<const MadeUpValue> row_;
  int made_ = 0;
};

// TBL below 1.8: a source without a table name is a query, and what the old store kept as its
// filter expression is the query's SQL.
class QuerySourceFilterReader final : public TableRead {
 public:
  using TableRead::TableRead;

 protected:
  // The plain copy binds the whole row first, then the two filter parameters are bound again
  // crosswise. Both copies read from the source row, which binding does not change, so no
  // temporary is needed: the expression in column 5 goes to parameter 6 and column 6 to parameter
  // 5.
  bool copyRow() override {
    if (!TableRead::copyRow()) return false;
    constexpr int kName = 3, kFilterExpression = 5, kFilterSql = 6;
    const SqliteValue* row = currentRow();
    if (below(version(), 1.8) && row != nullptr && row[kName].type == kSqliteColumnText &&
        row[kName].text.empty()) {
      copyColumn(kFilterSql, kFilterExpression);
      copyColumn(kFilterExpression, kFilterSql);
    }
    return true;
  }
};

// A per-field frequency table. Below 1.9 all of them lie in one old table: the reader's table
// name is that table's name followed by the field id whose rows it reads.
class FrequencyReader final : public TableRead {
 public:
  using TableRead::TableRead;

 protected:
  // Fills the placeholders of the chosen SELECT: from 1.9 on just the table name, below it the old
  // table's name and the field id. The 1.9 tested here has to stay equal to the threshold in
  // kFrequencyReader, otherwise the arguments no longer fit the format.
  bool buildSelect() override {
    const ZrbString& name = tableName();
    if (!below(version(), 1.9)) {
      setSelect(zrbStringFormat(chosenSelect(), name));
      return true;
    }
    // The table name frqdist12 splits into frqdist and 12, and so reads the rows of field 12 from
    // the shared table. A bare frqdist has no id and is refused.
    if (name.view().size() <= kOldFrequencyNameLength) return false;
    const std::string_view digits = name.view().substr(kOldFrequencyNameLength);
    int fieldId = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), fieldId);
    // Demands that the digits run to the end: frqdist12x stops at the x and is refused, as is a
    // number too large for int.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    setSelect(zrbStringFormat(chosenSelect(), name.substr(0, kOldFrequencyNameLength), fieldId));
    return true;
  }
};

}  // namespace

bool profileVersionBelow(double version, double threshold) {
  constexpr double kSlack = 1e-9;
  return version < threshold - kSlack;
}

TableRead::~TableRead() = default;

bool TableRead::prepare(double version, SqliteDatabase* source, SqliteStatement* insert,
                        const std::vector<ZrbString>* columns, const ZrbString& tableName,
                        RepositoryStatusCallback* callback) {
  version_ = version;
  source_ = source;
  insert_ = insert;
  columns_ = columns;
  tableName_ = tableName;
  callback_ = callback;
  // A reader may be prepared again, so what an earlier run still holds is released first, the
  // cursor before the statement that made it.
  if (cursor_ != nullptr) cursor_->release();
  if (statement_ != nullptr) statement_->release();
  cursor_ = nullptr;
  statement_ = nullptr;
  row_ = nullptr;
  columnCount_ = 0;
  readError_ = ZrbString();
  sourceFailed_ = false;
  if (!buildSelect()) return false;
  if (select_.isEmpty()) return true;
  callback_->trace(select_);
  const auto failed = [&](const ZrbString& reason, int code) {
    callback_->trace(reason);
    readError_ = reason;
    // kSqliteError is the engine's general code for SQL it cannot run, such as one naming a
    // missing table; another failure code points at the store itself, for example a damaged file.
    sourceFailed_ = code != kSqliteOk && code != kSqliteError;
    return false;
  };
  statement_ = source_->prepare(select_.view());
  if (statement_ == nullptr) return failed(source_->getErrorMessage(), source_->getErrorCode());
  cursor_ = statement_->select();
  if (cursor_ == nullptr) return failed(statement_->getErrorMessage(), statement_->getErrorCode());
  columnCount_ = cursor_->getColumnCount();
  return true;
}

bool TableRead::buildSelect() {
  if (chosenSelect_ != nullptr) {
    select_ = ZrbString(chosenSelect_);
    return true;
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns_->size(); ++i) {
    if (i > 0) sql += ",";
    sql += (*columns_)[i].view();
  }
  sql += " FROM ";
  sql += tableName_.view();
  select_ = ZrbString(sql);
  return true;
}

// Works for the lower-case SELECTs of the readers' table and for the composed one with its
// upper-case FROM: the search runs on a lowered copy of equal length, so the position found also
// fits the original text. For select fr_value, fr_count from frqdist where fld_id = 12 the result
// is frqdist, cut at the next space.
ZrbString TableRead::sourceTable() const {
  // Every SELECT of the readers ends "from <table>", optionally followed by a WHERE.
  static constexpr std::string_view kFrom = " from ";
  std::string lower(select_.view());
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = lower.rfind(kFrom);
  if (at == std::string::npos) return ZrbString();
  const std::string_view rest = select_.view().substr(at + kFrom.size());
  return ZrbString(rest.substr(0, rest.find(' ')));
}

bool TableRead::nextRow(bool& readError) {
  readError = false;
  insertError_ = ZrbString();
  readError_ = ZrbString();
  if (cursor_ != nullptr) {
    const int step = cursor_->next();
    if (step == kSqliteCursorEnd) return false;
    if (step != kSqliteCursorRow) {
      readError = true;
      readError_ = cursor_->getErrorMessage();
      if (readError_.isEmpty()) readError_ = ZrbString("the old store gave no row");
      return false;
    }
    row_ = cursor_->currentRow();
  }
  const int parameters = static_cast<int>(columns_->size());
  // Each parameter starts as NULL, so one that copyRow leaves alone, such as a column the SELECT
  // does not return, does not keep the value of the row before.
  for (int parameter = 0; parameter < parameters; ++parameter) insert_->bindNull(parameter);
  if (!copyRow()) return false;
  if (!insert_->execute()) {
    insertError_ = insert_->getErrorMessage();
    if (insertError_.isEmpty()) insertError_ = ZrbString("the INSERT failed");
    return false;
  }
  return true;
}

bool TableRead::copyRow() {
  const int parameters = static_cast<int>(columns_->size());
  for (int i = 0; i < parameters; ++i) copyColumn(i, i);
  return true;
}

void TableRead::copyColumn(int parameter, int column) {
  // The first test covers a reader without a SELECT, the last one a new table with more columns
  // than the SELECT returns; the parameter then keeps the NULL that nextRow bound.
  if (row_ == nullptr || column < 0 || column >= columnCount_) return;
  const SqliteValue& value = row_[column];
  switch (value.type) {
    case kSqliteColumnNull:
      insert_->bindNull(parameter);
      break;
    case kSqliteColumnInteger:
      insert_->bindInt(parameter, value.integer);
      break;
    case kSqliteColumnReal:
      insert_->bindDouble(parameter, value.real);
      break;
    default:
      insert_->bindText(parameter, value.text);
      break;
  }
}

// The destructor releases nothing, so a reader ended any other way would leave its cursor and
// statement open. finishTable runs while they still exist; after this call the caller's pointer is
// dead.
void TableRead::finish() {
  finishTable();
  if (cursor_ != nullptr) cursor_->release();
  if (statement_ != nullptr) statement_->release();
  cursor_ = nullptr;
  statement_ = nullptr;
  delete this;
}

TableRead* createTableReader(const ZrbString& key, double version) {
  static const ReaderDef kPlainReader = {"", 0, ReaderKind::kPlain, {}};
  const ReaderDef* found = readerDefOf(key);
  const ReaderDef& def = found != nullptr ? *found : kPlainReader;
  if (below(version, def.firstVersion)) return nullptr;
  const char* select = selectFor(def, version);
  TableRead* reader = nullptr;
  switch (def.kind) {
    case ReaderKind::kPlain:
      reader = new (std::nothrow) TableRead(select);
      break;
    case ReaderKind::kMadeUpRow:
      reader = new (std::nothrow) MadeUpRowReader(select, def.madeUp);
      break;
    case ReaderKind::kQuerySourceFilter:
      reader = new (std::nothrow) QuerySourceFilterReader(select);
      break;
    case ReaderKind::kFrequency:
      reader = new (std::nothrow) FrequencyReader(select);
      break;
  }
  if (reader == nullptr) return nullptr;
  reader->seedInOld_ = def.seedInOld;
  reader->seedDelete_ = def.seedDelete;
  return reader;
}
