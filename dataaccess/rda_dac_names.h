#ifndef ZORVANEX_DATAACCESS_RDA_DAC_NAMES_H_
#define ZORVANEX_DATAACCESS_RDA_DAC_NAMES_H_

// Physical names of a repository in a database. Its prefix is "[schema.]tablePrefix": the
// schema (owner) that holds the tables and a text put before every table key, either possibly
// empty. The prefix is formatted into every statement, so only prefixes that pass
// rdaIsValidTablePrefix are ever used.

#include <string_view>

#include "zorvanex/zrb_string.h"

// Letters, digits, '_' and '$' (ASCII), with at most one dot, which must follow a schema name.
bool rdaIsValidTablePrefix(std::string_view prefix);

// The schema part of the prefix (before its dot); empty without a dot.
ZrbString rdaPrefixSchema(std::string_view prefix);
// The table-prefix part (after the dot; the whole prefix without one).
ZrbString rdaPrefixTablePart(std::string_view prefix);

// A table name for SQL. Qualified: the schema and the prefixed key each in the identifier quote,
// joined by a dot when there is a schema; quote may be empty (the engine then folds the names).
// Unqualified: the prefixed key alone, unquoted. index >= 0 is appended to the key.
ZrbString rdaDacTableName(std::string_view prefix, std::string_view quote, std::string_view key,
                          bool qualified, int index);

// An index name: the table-prefix part, or "ZR" when it is empty, the suffix and the number.
ZrbString rdaDacIndexName(std::string_view prefix, int number, std::string_view suffix);

#endif  // ZORVANEX_DATAACCESS_RDA_DAC_NAMES_H_
