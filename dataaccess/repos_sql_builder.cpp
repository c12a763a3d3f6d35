/*
 * Builds a statement from separate pieces of text that sql() joins in a fixed order, while all
 * values sit in one list. headCount_, assignmentCount_ and whereCount_ divide that list into
 * sections, and each adding call inserts at the end of its section, except firstValue, which
 * inserts at the start. An insert ahead of the tail must raise the matching count, or later values
 * land at the wrong markers.
 */
#include "dataaccess/repos_sql_builder.h"

#include <iterator>

// The list is only a view of the caller's values, so they are copied here.
ReposSqlBuilder::ReposSqlBuilder(std::string head, ReposValueList headValues)
    : head_(std::move(head)),
      values_(headValues.begin(), headValues.end()),
      headCount_(headValues.size()) {}

ReposSqlBuilder ReposSqlBuilder::insertInto(std::string_view table) {
  std::string head = "INSERT INTO ";
  head += table;
  ReposSqlBuilder builder(std::move(head));
  builder.kind_ = Kind::kInsert;
  return builder;
}

// Must come before the first condition, since the joining word is chosen as each condition is
// added.
ReposSqlBuilder& ReposSqlBuilder::whereOpened() {
  whereOpened_ = true;
  return *this;
}

void ReposSqlBuilder::insertValues(size_t at, ReposValueList values) {
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), values.begin(), values.end());
}

ReposSqlBuilder& ReposSqlBuilder::set(std::string_view assignment, StatementParam value,
                                      bool present) {
  if (!present) return *this;
  assignments_ += assignmentCount_ == 0 ? " SET " : ", ";
  assignments_ += assignment;
  // After 1 head value and 2 assignments this goes to index 3, ahead of the values of conditions
  // already added.
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(headCount_ + assignmentCount_),
                 std::move(value));
  ++assignmentCount_;
  return *this;
}

ReposSqlBuilder& ReposSqlBuilder::value(std::string_view column, StatementParam value,
                                        bool present) {
  if (!present) return *this;
  if (assignmentCount_ > 0) {
    assignments_ += ',';
    markers_ += ',';
  }
  assignments_ += column;
  markers_ += '?';
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(headCount_ + assignmentCount_),
                 std::move(value));
  ++assignmentCount_;
  return *this;
}

// With columns "A,B" in place, "ID" gives "ID,A,B", and its value goes ahead of theirs, right
// after the head's.
ReposSqlBuilder& ReposSqlBuilder::firstValue(std::string_view column, StatementParam value) {
  std::string columns(column);
  if (assignmentCount_ > 0) columns += ',';
  assignments_.insert(0, columns);
  markers_.insert(0, assignmentCount_ > 0 ? "?," : "?");
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(headCount_), std::move(value));
  ++assignmentCount_;
  return *this;
}

ReposSqlBuilder& ReposSqlBuilder::where(std::string_view condition, StatementParam value,
                                        bool present) {
  if (!present) return *this;
  where_ += hasWhere() ? " AND " : " WHERE ";
  where_ += condition;
  // The condition must hold exactly one marker, as the count rises by one.
  values_.insert(
      values_.begin() + static_cast<std::ptrdiff_t>(headCount_ + assignmentCount_ + whereCount_),
      std::move(value));
  ++whereCount_;
  return *this;
}

ReposSqlBuilder& ReposSqlBuilder::whereAll(std::string_view condition, ReposValueList values) {
  where_ += hasWhere() ? " AND " : " WHERE ";
  where_ += condition;
  insertValues(headCount_ + assignmentCount_ + whereCount_, values);
  // Counts values, not conditions: "A BETWEEN ? AND ?" adds 2 and a condition without markers adds
  // 0, so hasWhere() has to look at the text instead.
  whereCount_ += values.size();
  return *this;
}

ReposSqlBuilder& ReposSqlBuilder::whereIn(std::string_view column,
                                          const ReposSqlBuilder& subquery) {
  // Refusal only sets a flag; the text and values are still added.
  if (subquery.refused()) refuse();
  std::string condition(column);
  condition += " IN (";
  condition += subquery.sql().view();
  condition += ')';
  return whereAll(condition, subquery.values());
}

ReposSqlBuilder& ReposSqlBuilder::source(const ReposSqlBuilder& subquery, std::string_view after) {
  if (subquery.refused()) refuse();
  std::string text("(");
  text += subquery.sql().view();
  text += ')';
  text += after;
  return head(text, subquery.values());
}

ReposSqlBuilder& ReposSqlBuilder::head(std::string_view text, ReposValueList values) {
  head_ += text;
  insertValues(headCount_, values);
  headCount_ += values.size();
  return *this;
}

ReposSqlBuilder& ReposSqlBuilder::append(std::string_view tail, ReposValueList values) {
  tail_ += tail;
  // Tail values need no count, because the other inserts are placed from the front of the list.
  values_.insert(values_.end(), values.begin(), values.end());
  return *this;
}

ZrbString ReposSqlBuilder::sql() const {
  std::string text;
  // The fixed INSERT text around the pieces takes 13 characters, within the 16 spare.
  text.reserve(head_.size() + assignments_.size() + markers_.size() + where_.size() + tail_.size() +
               16);
  text += head_;
  if (kind_ == Kind::kInsert) {
    text += " (";
    text += assignments_;
    text += ") VALUES (";
    text += markers_;
    text += ')';
  } else {
    text += assignments_;
  }
  text += where_;
  text += tail_;
  return ZrbString(std::move(text));
}
