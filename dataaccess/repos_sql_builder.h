#ifndef ZORVANEX_DATAACCESS_REPOS_SQL_BUILDER_H_
#define ZORVANEX_DATAACCESS_REPOS_SQL_BUILDER_H_

// Statements with optional parts: fixed text, then the SET assignments (or INSERT columns) and
// WHERE conditions that are present, then a fixed tail (ORDER BY ...). A part whose filter is
// absent adds neither text nor value. Values are kept in the order of their markers, whatever the
// order in which the parts were added, so the list fits the text as it is bound.

#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/statement_param.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// A filter value and whether it is present. The factories hold the repository's conventions:
// an id of -1, an empty or null text and a null date or value mean "no filter".
struct ReposFilter {
  StatementParam param;
  bool present = false;

  ReposFilter(StatementParam value, bool isPresent) : param(std::move(value)), present(isPresent) {}

  static ReposFilter id(int id) { return {StatementParam(id), id != -1}; }
  static ReposFilter text(const ZrbString& text, int width = StatementParam::kTextLimit) {
    return {StatementParam::text(text, width), !text.isEmpty()};
  }
  static ReposFilter date(const ZrbDate& date) { return {StatementParam(date), !date.isNull()}; }
  // Present unless the value is NULL.
  static ReposFilter value(StatementParam value) {
    const bool isPresent = !value.isNull();
    return {std::move(value), isPresent};
  }
};

class ReposSqlBuilder {
 public:
  // head: the fixed start ("SELECT A, B FROM T", "UPDATE T", "DELETE FROM T"), with values for
  // markers it holds itself.
  explicit ReposSqlBuilder(std::string head, ReposValueList headValues = {});
  // "INSERT INTO <table> (<columns>) VALUES (<markers>)" over the columns added by value().
  static ReposSqlBuilder insertInto(std::string_view table);

  // The head already ends in a WHERE clause of its own: every condition joins it with AND.
  ReposSqlBuilder& whereOpened();

  // An assignment of UPDATE with one marker ("NAME=?"), joined by " SET " and then ", ".
  ReposSqlBuilder& set(std::string_view assignment, StatementParam value, bool present = true);
  ReposSqlBuilder& set(std::string_view assignment, ReposFilter value) {
    return set(assignment, std::move(value.param), value.present);
  }
  // A column of insertInto with its value.
  ReposSqlBuilder& value(std::string_view column, StatementParam value, bool present = true);
  ReposSqlBuilder& value(std::string_view column, ReposFilter value) {
    return this->value(column, std::move(value.param), value.present);
  }
  // A column of insertInto with its value, put before the columns already added (a new id taken
  // once the others are known).
  ReposSqlBuilder& firstValue(std::string_view column, StatementParam value);
  // Whether insertInto has a column.
  bool hasValues() const { return assignmentCount_ > 0; }

  // A condition with one marker ("GC_ID=?"), joined by " WHERE " and then " AND ".
  ReposSqlBuilder& where(std::string_view condition, StatementParam value, bool present = true);
  ReposSqlBuilder& where(std::string_view condition, ReposFilter value) {
    return where(condition, std::move(value.param), value.present);
  }
  // A condition with values of its own (none, or several markers: "A BETWEEN ? AND ?").
  ReposSqlBuilder& whereAll(std::string_view condition, ReposValueList values = {});

  // A built statement used inside this one (a subquery): its text goes in parentheses, its values
  // at its markers, and a refused subquery refuses this statement too. The subquery is copied:
  // changing it afterwards changes nothing here.
  //
  // "<column> IN (<subquery>)" as a condition, joined as where() joins one.
  ReposSqlBuilder& whereIn(std::string_view column, const ReposSqlBuilder& subquery);
  // "(<subquery>)<after>" at the end of the head, as a FROM or JOIN source; after is fixed text
  // (its alias and join condition, the next join's start). Values of the head that follow are
  // given with further calls, in text order.
  ReposSqlBuilder& source(const ReposSqlBuilder& subquery, std::string_view after = {});
  // Fixed text at the end of the head, with values for markers it holds.
  ReposSqlBuilder& head(std::string_view text, ReposValueList values = {});

  // Fixed text after the conditions (" ORDER BY A"), with values for markers it holds.
  ReposSqlBuilder& append(std::string_view tail, ReposValueList values = {});

  // The statement text and its values in marker order.
  ZrbString sql() const;
  ReposValueList values() const { return ReposValueList(values_); }
  // The number of SET assignments (or INSERT columns) present.
  size_t assignmentCount() const { return assignmentCount_; }
  // Whether a condition is in place (a WHERE of the head counts).
  bool hasWhere() const { return whereOpened_ || !where_.empty(); }

  // Marks the statement as one that must not run: a part of it could not be made (the reason
  // was logged where that happened). Whoever runs built statements fails a refused one.
  ReposSqlBuilder& refuse() {
    refused_ = true;
    return *this;
  }
  bool refused() const { return refused_; }

 private:
  enum class Kind { kPlain, kInsert };

  void insertValues(size_t at, ReposValueList values);

  Kind kind_ = Kind::kPlain;
  std::string head_;
  std::string assignments_;  // " SET A=?, B=?" or the INSERT columns "A,B"
  std::string markers_;      // INSERT: "?,?"
  std::string where_;        // " WHERE A=? AND B=?" (or " AND ..." after an opened WHERE)
  std::string tail_;
  bool whereOpened_ = false;
  bool refused_ = false;
  // values_ holds the head's values, then the assignments', the conditions' and the tail's.
  std::vector<StatementParam> values_;
  size_t headCount_ = 0;
  size_t assignmentCount_ = 0;
  size_t whereCount_ = 0;
};

#endif  // ZORVANEX_DATAACCESS_REPOS_SQL_BUILDER_H_
