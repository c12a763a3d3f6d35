#ifndef ZORVANEX_DATAACCESS_REPOS_CURSOR_WALK_H_
#define ZORVANEX_DATAACCESS_REPOS_CURSOR_WALK_H_

#include "zorvanex/zr_repos_cursor.h"

// Walks a cursor from its current position: onRow(cursor) for each row, until it returns false.
// True only when the cursor reached its end with every row taken; false when onRow stopped the
// walk or a step failed (a cursor handed out by a store, in-memory copy or not, reports a failed
// read at its next(): the data access keeps the reason). Every reader that takes "no more rows"
// for "nothing there" walks through here, so that a failed read is never taken for an end.
template <typename OnRow>
bool readEveryRow(ReposDataAccessCursor& cursor, OnRow&& onRow) {
  int step;
  while ((step = cursor.next()) == kReposCursorRow) {
    if (!onRow(cursor)) return false;
  }
  return step == kReposCursorEnd;
}

// The first step of a cursor read for one row: kReposCursorRow with the row current,
// kReposCursorEnd when there is none, kReposCursorError for a null cursor or a failed step.
inline int firstStep(ReposDataAccessCursor* cursor) {
  return cursor == nullptr ? kReposCursorError : cursor->next();
}

#endif  // ZORVANEX_DATAACCESS_REPOS_CURSOR_WALK_H_
