#pragma once

#include "catalog/repos_catalog.h"
#include "zorvanex/zrb_datavar.h"

// Short names for the table definition lists (repos_table_defs.cpp, ncoa_table_defs.cpp): they
// keep every row on one line, so a list reads like the schema it is. Only those lists use them.
namespace table_def_shorthand {

constexpr int I = ZRB_TYPE_INTEGER;
constexpr int R = ZRB_TYPE_REAL;
constexpr int S = ZRB_TYPE_STRING;
constexpr int TX = RCF_UNLIMITED_TEXT;
constexpr int MC = RCF_METRIC_COLUMNS;
constexpr int IX = RCF_INDEXED;
constexpr int F8 = RCF_RESERVED_08;
constexpr int PK = RCF_PRIMARY_KEY;
constexpr int PROFILE = PART_PROFILE;
constexpr int MONITOR = PART_MONITOR;
constexpr int CORE = PART_CORE;
constexpr int EXPLORER = PART_EXPLORER;
constexpr int SHARED = PART_SHARED;
constexpr int NCOA = PART_NCOA;
constexpr ReposColumnDef kEndRow{};

}  // namespace table_def_shorthand
