#ifndef ZORVANEX_SERVICES_CURSOR_COLUMNS_H_
#define ZORVANEX_SERVICES_CURSOR_COLUMNS_H_

// How the services read a cursor's columns: by the column's name, looked up once per cursor with
// cursorColumn and then read at that index on every row. The one row shape whose column names
// differ by object type, the repository object row of the metadata store and the folder
// listings, is read through RepositoryObjectRow::Column (stores/kit/object_types.h).

#include <string_view>

class ReposDataAccessCursor;

// The index of the column of that name (compared without regard to case) in a cursor's rows; -1
// when it has none.
int cursorColumn(ReposDataAccessCursor& rows, std::string_view name);

#endif  // ZORVANEX_SERVICES_CURSOR_COLUMNS_H_
