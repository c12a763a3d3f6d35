#ifndef ZORVANEX_TESTS_ADMIN_TABLE_WRITER_H_
#define ZORVANEX_TESTS_ADMIN_TABLE_WRITER_H_

// A host writer of frequency tables as the export tests run it beside an export, in a thread of
// the test or in a process of its own (zr_table_file_helper write): each row is one host
// transaction of its own, begun through a store, its INSERT run by selectWithParameters, ended
// with commit. Built on the public headers alone.

#include <time.h>

#include <cstdint>
#include <string>

#include "zorvanex/zorvanex.h"

// One attempt of the writer: the row numbered number (FR_VALUE "writer-<number>", FR_COUNT
// number) into table (as SQL names it), and when it began and ended on the monotonic clock,
// which every process of the machine reads alike.
struct TableWrite {
  int64_t number = 0;
  int table = 0;  // the index of the table among the writer's tables
  bool committed = false;
  int64_t began = 0;  // nanoseconds
  int64_t ended = 0;
};

inline int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Writes one row; committed only when the begin, the INSERT and the commit all answered true.
inline TableWrite writeTableRow(Repository& repository, RepositoryStore& store,
                                const std::string& table, int tableIndex, int64_t number) {
  TableWrite write;
  write.number = number;
  write.table = tableIndex;
  write.began = monotonicNanoseconds();
  bool busy = false;
  if (store.beginTransaction(false, &busy)) {
    const ZrbDatavar values[] = {ZrbDatavar("writer-" + std::to_string(number)),
                                 ZrbDatavar(static_cast<long long>(number)), ZrbDatavar(0.5)};
    ZrbString error;
    ReposDataAccessCursor* cursor = repository.selectWithParameters(
        ZrbString("INSERT INTO " + table + " (FR_VALUE, FR_COUNT, FR_PCT) VALUES (?, ?, ?)"),
        &error, values);
    if (cursor != nullptr) {
      cursor->release();
      write.committed = store.endTransaction(true);
    } else {
      store.endTransaction(false);
    }
  }
  write.ended = monotonicNanoseconds();
  return write;
}

#endif  // ZORVANEX_TESTS_ADMIN_TABLE_WRITER_H_
