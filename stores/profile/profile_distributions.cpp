// Reading, counting and comparing the value, pattern and match-code distributions of fields, in
// any of their layouts (profile_distribution_layouts.h): the shared FRQDST, a field's own table
// FRQDST<field id>, and MCDIST under match codes.
//
// A comparison joins one field's rows with another's. In a shared table each side is a
// materialised sub-select of one field's rows, so the engine reads each side once and joins them
// by hash or by a temporary index on the join column; joined directly, FRQDST would be searched
// through the other field's rows once per row wherever its (FLD_ID, FR_VAL) index of the table
// set PROFILEIX is missing. A field's own table has its index on the value and is joined as it
// is.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/messages/zrb_messages.h"
#include "stores/profile/profile_rdaimpl.h"

namespace {

using Role = DistributionRole;

// A statement written piece by piece, its values kept in the order of its markers.
class Composed {
 public:
  Composed& operator<<(std::string_view text) {
    sql_.append(text);
    return *this;
  }
  // A marker and its value.
  Composed& bind(StatementParam value) {
    sql_ += '?';
    values_.push_back(std::move(value));
    return *this;
  }
  ReposSqlBuilder built() const { return ReposSqlBuilder(sql_, values_); }
  ZrbString sql() const { return ZrbString(sql_); }
  const std::vector<StatementParam>& values() const { return values_; }

 private:
  std::string sql_;
  std::vector<StatementParam> values_;
};

// One field's rows of a layout, named by an alias in a comparison.
struct Side {
  const char* alias;
  int field;
  // MCDIST only: the definition the rows are kept to; -1 (or not kept) for every definition.
  int matchCodeId = -1;
  bool keepMatchCodeId = false;
  // MCDIST only: one row per match code, its counts summed.
  bool perMatchCode = false;
};

class Distributions {
 public:
  Distributions(ReposDataAccess& dataAccess, const DistributionLayout& layout)
      : dataAccess_(dataAccess), layout_(layout) {}

  const char* column(Role role) const { return layout_.column(role); }
  std::string column(const char* alias, Role role) const {
    return std::string(alias) + "." + column(role);
  }

  // The physical name of the field's table in this layout.
  std::string table(int field) const {
    return dataAccess_.getTableName(layout_.table.key, true, layout_.ownTable ? field : -1).str();
  }

  // The field's rows of a single-field statement: " FROM <table>" and, in a shared table, the
  // field's condition.
  void fromField(Composed& q, int field) const {
    q << " FROM " << table(field);
    if (layout_.ownTable) return;
    q << " WHERE FLD_ID=";
    q.bind(field);
  }

  // The field id as a column of the result: a field's own table has none, so the id is bound.
  void fieldColumn(Composed& q, const char* alias, int field) const {
    if (layout_.ownTable) {
      q << "CAST(";
      q.bind(field) << " AS INTEGER)";
      return;
    }
    if (*alias != '\0') q << alias << ".";
    q << "FLD_ID";
  }

  // "WITH a AS MATERIALIZED (...), b AS MATERIALIZED (...) " over the sides of a shared table;
  // nothing for a field's own tables, which are named in from().
  void with(Composed& q, std::initializer_list<Side> sides) const {
    if (layout_.ownTable) return;
    const char* joiner = "WITH ";
    for (const Side& side : sides) {
      q << joiner << side.alias << " AS MATERIALIZED (SELECT ";
      if (side.perMatchCode) {
        q << column(Role::kMatchCode) << ", SUM(" << column(Role::kCount) << ") AS "
          << column(Role::kCount);
      } else {
        q << dataAccess_.getColumnList(layout_.table.key).view();
      }
      // A range of one id: the engine then reckons with a side of many rows and joins it through
      // a temporary index, where an equality would make it expect a few rows and search the
      // other side through once per row.
      q << " FROM " << table(side.field) << " WHERE FLD_ID BETWEEN ";
      q.bind(side.field) << " AND ";
      q.bind(side.field);
      if (side.keepMatchCodeId) {
        q << " AND MC_ID=";
        q.bind(side.matchCodeId);
      }
      if (side.perMatchCode) q << " GROUP BY " << column(Role::kMatchCode);
      q << ")";
      joiner = ", ";
    }
    q << " ";
  }

  // A side as the FROM clause names it.
  std::string from(const Side& side) const {
    return layout_.ownTable ? table(side.field) + " " + side.alias : side.alias;
  }

  // "a.J=b.J" on the join column (and, under match codes, the same definition).
  std::string joined(const char* a, const char* b) const {
    std::string on =
        std::string(a) + "." + layout_.joinColumn() + "=" + b + "." + layout_.joinColumn();
    if (layout_.comparesMatchCodes && !perMatchCode_) {
      on += std::string(" AND ") + a + ".MC_ID=" + b + ".MC_ID";
    }
    return on;
  }
  void comparesPerMatchCode() { perMatchCode_ = true; }

 private:
  ReposDataAccess& dataAccess_;
  const DistributionLayout& layout_;
  bool perMatchCode_ = false;
};

}  // namespace

ReposDataAccessCursor* ProfileRDAImpl::getFrequencyDistribution(int fieldId, bool shared,
                                                                bool matchCodes, int matchCodeId) {
  if (!hasDataAccess()) return nullptr;
  const DistributionLayout& layout = frequencyLayout(shared, matchCodes);
  const Distributions d(*getDataAccess(), layout);
  Composed q;
  q << "SELECT " << d.column(Role::kValue) << ", " << d.column(Role::kCount) << ", "
    << d.column(Role::kMatchCode) << ", ";
  d.fieldColumn(q, "", fieldId);
  if (matchCodes) q << ", MC_ID";
  d.fromField(q, fieldId);
  if (matchCodes && matchCodeId != -1) {
    q << " AND MC_ID=";
    q.bind(matchCodeId);
  }
  q << " ORDER BY " << d.column(Role::kCount) << " DESC";
  return preparedSelect(q.built());
}

ReposDataAccessCursor* ProfileRDAImpl::getCommonValues(int firstFieldId, int secondFieldId,
                                                       bool shared, bool matchCodes,
                                                       int matchCodeId) {
  if (!hasDataAccess()) return nullptr;
  const Distributions d(*getDataAccess(), frequencyLayout(shared, matchCodes));
  const bool oneDefinition = matchCodes && matchCodeId != -1;
  const Side a{"a", firstFieldId, matchCodeId, oneDefinition};
  const Side b{"b", secondFieldId, matchCodeId, oneDefinition};
  Composed q;
  d.with(q, {a, b});
  q << "SELECT ";
  for (const Side& side : {a, b}) {
    q << d.column(side.alias, Role::kValue) << ", " << d.column(side.alias, Role::kCount) << ", "
      << d.column(side.alias, Role::kMatchCode) << ", ";
    d.fieldColumn(q, side.alias, side.field);
    q << (side.alias == a.alias ? ", " : "");
  }
  if (matchCodes) q << ", a.MC_ID, b.MC_ID";
  q << " FROM " << d.from(a) << ", " << d.from(b) << " WHERE " << d.joined("a", "b")
    << " ORDER BY a." << (matchCodes ? "MC_VALUE, a.FR_VAL" : d.column(Role::kValue));
  return preparedSelect(q.built());
}

ReposDataAccessCursor* ProfileRDAImpl::getValuesOnlyInFirst(int firstFieldId, int secondFieldId,
                                                            bool shared, bool matchCodes,
                                                            int matchCodeId) {
  if (!hasDataAccess()) return nullptr;
  const Distributions d(*getDataAccess(), frequencyLayout(shared, matchCodes));
  // Under match codes both sides keep to the one definition given, -1 included.
  const Side a{"a", firstFieldId, matchCodeId, matchCodes};
  const Side b{"b", secondFieldId, matchCodeId, matchCodes};
  Composed q;
  d.with(q, {a, b});
  const std::string bCount = d.column("b", Role::kCount);
  q << "SELECT " << d.column("a", Role::kValue) << ", " << d.column("a", Role::kCount) << ", "
    << bCount << " FROM " << d.from(a) << " LEFT OUTER JOIN " << d.from(b) << " ON "
    << d.joined("a", "b") << " WHERE " << bCount << " IS NULL";
  return select(q.built());
}

ReposDataAccessCursor* ProfileRDAImpl::getFrequencyValuesOnlyInSecond(int firstFieldId,
                                                                      int secondFieldId,
                                                                      bool shared) {
  return getValuesOnlyInFirst(secondFieldId, firstFieldId, shared, false, -1);
}

ReposDataAccessCursor* ProfileRDAImpl::getPatternDistribution(int fieldId) {
  return select("SELECT %s FROM %s WHERE FLD_ID=?", {SqlName::columnsOf(kPATDST), kPATDST},
                {fieldId});
}

bool ProfileRDAImpl::deleteMatchCodeDistribution(int fieldId) {
  return exec("DELETE FROM %s WHERE FLD_ID=?", kMCDIST, {fieldId});
}

bool ProfileRDAImpl::getFrequencyRowCount(int fieldId, bool shared, int* count) {
  if (!hasDataAccess()) return false;
  const Distributions d(*getDataAccess(), frequencyLayout(shared));
  Composed q;
  q << "SELECT COUNT(" << (shared ? "FLD_ID" : d.column(Role::kCount)) << ")";
  d.fromField(q, fieldId);
  return this->count(q.built(), count);
}

bool ProfileRDAImpl::getFrequencyTotal(int fieldId, bool shared, int* total) {
  if (!hasDataAccess()) return false;
  const Distributions d(*getDataAccess(), frequencyLayout(shared));
  Composed q;
  q << "SELECT SUM(" << d.column(Role::kCount) << ")";
  d.fromField(q, fieldId);
  return count(q.built(), total);
}

bool ProfileRDAImpl::getPatternRowCount(int fieldId, int* count) {
  return this->count("SELECT COUNT(FLD_ID) FROM %s WHERE FLD_ID=?", kPATDST, {fieldId}, count);
}

bool ProfileRDAImpl::readFigures(const ReposSqlBuilder& query, std::span<int> figures,
                                 StoreWhere where) {
  std::vector<int64_t> read(figures.size(), 0);
  const RowRead row = firstRow(
      query,
      [&](ReposDataAccessCursor& values) {
        for (size_t i = 0; i < read.size(); ++i)
          read[i] = values.getValue(static_cast<int>(i)).asInt64();
      },
      where);
  if (row == RowRead::kError) return false;
  // A sum beyond an int would be handed out wrong: the call fails instead.
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i] < std::numeric_limits<int>::min() || read[i] > std::numeric_limits<int>::max()) {
      logError(zrb_get_message(where.file_name(), static_cast<int>(where.line()),
                               kCatalogRepositoryLibrary, ZRMSG_RL_SINGLETON_OUT_OF_RANGE,
                               std::to_string(read[i])),
               where);
      return false;
    }
    figures[i] = static_cast<int>(read[i]);
  }
  return true;
}

void ProfileRDAImpl::writeFigures(std::span<const int> figures, std::initializer_list<int*> outs) {
  size_t i = 0;
  for (int* out : outs) {
    if (out != nullptr) *out = figures[i];
    ++i;
  }
}

bool ProfileRDAImpl::getDistributionOverlap(int firstFieldId, int secondFieldId, bool matchCodes,
                                            int, bool shared, int* firstRows, int* firstTotal,
                                            int* secondRows, int* secondTotal, int* common,
                                            int* commonFirstTotal, int* commonSecondTotal) {
  if (!hasDataAccess()) return false;
  Distributions d(*getDataAccess(), frequencyLayout(shared, matchCodes));
  // Under match codes a field's rows are its distinct match codes, and the overlap compares the
  // two fields' counts summed per match code.
  if (matchCodes) d.comparesPerMatchCode();
  const std::string counted = matchCodes ? std::string("DISTINCT ") + d.column(Role::kMatchCode)
                                         : std::string(d.column(Role::kCount));
  auto ofField = [&](int field) {
    Composed q;
    q << "SELECT COUNT(" << counted << "), SUM(" << d.column(Role::kCount) << ")";
    d.fromField(q, field);
    return q.built();
  };
  const Side a{"a", firstFieldId, -1, false, matchCodes};
  const Side b{"b", secondFieldId, -1, false, matchCodes};
  Composed overlap;
  d.with(overlap, {a, b});
  overlap << "SELECT COUNT(*), SUM(" << d.column("a", Role::kCount) << "), SUM("
          << d.column("b", Role::kCount) << ") FROM " << d.from(a) << ", " << d.from(b) << " WHERE "
          << d.joined("a", "b");
  // Every figure is read before any is written.
  int figures[7] = {};
  if (!readFigures(ofField(firstFieldId), std::span(figures, 2)) ||
      !readFigures(ofField(secondFieldId), std::span(figures + 2, 2)) ||
      !readFigures(overlap.built(), std::span(figures + 4, 3))) {
    return false;
  }
  writeFigures(figures, {firstRows, firstTotal, secondRows, secondTotal, common, commonFirstTotal,
                         commonSecondTotal});
  return true;
}

bool ProfileRDAImpl::getFrequencyOnlyInSecondTotals(int firstFieldId, int secondFieldId, int* count,
                                                    int* sum) {
  if (!hasDataAccess()) return false;
  const Distributions d(*getDataAccess(), kSharedFrequencies);
  Composed q;
  d.with(q, {{"a", firstFieldId}, {"b", secondFieldId}});
  q << "SELECT COUNT(*), SUM(b.FR_CNT) FROM b LEFT OUTER JOIN a ON b.FR_VAL=a.FR_VAL WHERE "
       "a.FR_VAL IS NULL";
  int figures[2] = {};
  if (!readFigures(q.built(), figures)) return false;
  writeFigures(figures, {count, sum});
  return true;
}

bool ProfileRDAImpl::getFrequencyOverlapTotals(int firstFieldId, int secondFieldId, int* rows,
                                               int* total, int* commonRows, int* commonFirstTotal,
                                               int* commonSecondTotal) {
  if (!hasDataAccess()) return false;
  const Distributions d(*getDataAccess(), kSharedFrequencies);
  Composed q;
  d.with(q, {{"a", firstFieldId}, {"b", secondFieldId}});
  // A row is common when both its values are non-empty texts.
  constexpr const char* kCommon = "CASE WHEN a.FR_VAL<>'' AND b.FR_VAL<>'' THEN ";
  q << "SELECT COUNT(*), SUM(a.FR_CNT), SUM(" << kCommon << "1 ELSE 0 END), SUM(" << kCommon
    << "a.FR_CNT ELSE 0 END), SUM(" << kCommon
    << "b.FR_CNT ELSE 0 END) FROM a LEFT OUTER JOIN b ON a.FR_VAL=b.FR_VAL";
  int figures[5] = {};
  if (!readFigures(q.built(), figures)) return false;
  writeFigures(figures, {rows, total, commonRows, commonFirstTotal, commonSecondTotal});
  // Two empty distributions give five zeros and false.
  return figures[0] > 0;
}
