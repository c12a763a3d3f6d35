#ifndef ZORVANEX_ADMIN_REPOS_TABLE_SET_FILE_H_
#define ZORVANEX_ADMIN_REPOS_TABLE_SET_FILE_H_

#include <string_view>
#include <vector>

#include "admin/repos_table_set_reader.h"
#include "zorvanex/zrb_string.h"

// Reads one table-set file into sets: a set already held under the same name (in any case) is
// extended in place, a new one is appended. False, with the reason and the file in error, when
// the file cannot be read or breaks the format; sets may then hold part of the file.
bool parseTableSetFile(std::string_view path, std::vector<ReposTableSet>& sets, ZrbString& error);

#endif  // ZORVANEX_ADMIN_REPOS_TABLE_SET_FILE_H_
