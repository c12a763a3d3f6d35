#ifndef ZORVANEX_TESTS_SUPPORT_STORE_FAULT_INJECTION_H_
#define ZORVANEX_TESTS_SUPPORT_STORE_FAULT_INJECTION_H_

// Faults planted in a real repository by triggers, so a store meets a refused row or a refused
// commit exactly as it would meet one from the engine.
//
// SQLite triggers fire per row: a refused UPDATE or DELETE needs a matching row to refuse.

#include <string>
#include <string_view>

#include "dataaccess/repos_data_access.h"

enum class StoreStatementKind { kInsert, kUpdate, kDelete };

// Every statement of that kind on the table (a catalogue key) fails from now on; with a
// condition on the row (when: "NEW.SEQ_ID = 120", written alike for both engines), only those
// that meet a row that fulfils it.
bool refuseStatements(ReposDataAccess& dataAccess, std::string_view tableKey,
                      StoreStatementKind kind, std::string* error, std::string_view when = {});

// Takes back refuseStatements: statements of that kind on the table run again.
bool allowStatements(ReposDataAccess& dataAccess, std::string_view tableKey,
                     StoreStatementKind kind, std::string* error);

// Every transaction that inserts a row into the table fails at its COMMIT: the engine checks a
// deferred constraint then (SQLite: a foreign key violated by a row a trigger plants; PostgreSQL:
// a deferred constraint trigger that raises). An insert outside a transaction fails at once.
bool refuseCommitsAfterInsert(ReposDataAccess& dataAccess, std::string_view tableKey,
                              std::string* error);

#endif  // ZORVANEX_TESTS_SUPPORT_STORE_FAULT_INJECTION_H_
