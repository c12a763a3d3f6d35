#ifndef ZORVANEX_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define ZORVANEX_TESTS_FUZZ_FUZZ_SUPPORT_H_

// What the fuzz targets share: a work folder of the process, inputs written to files there, the
// library's log kept quiet, and one SQLite file repository made once and reused by every input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zorvanex/zr_repository.h"
#include "zorvanex/zr_repository_admin.h"

// The input as text (bytes as they are, NUL bytes included).
inline std::string_view fuzzText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under TMPDIR, made on first use and removed at exit. The library's
// log is silenced and its table-set folder pointed at an empty folder on first use as well, so
// no site file takes part.
const std::string& fuzzFolder();

// Writes bytes to name in the fuzz folder, replacing the file; its path. Aborts when the file
// cannot be written (the target would test nothing).
std::string writeFuzzFile(std::string_view name, std::string_view bytes);

// Removes a file of the fuzz folder if it is there.
void removeFuzzFile(std::string_view name);

// The administration object without a list file, made once.
RepositoryAdmin& fuzzAdmin();

// A file repository made by the library's create in the fuzz folder on first use and kept open
// for the process. Aborts when it cannot be made.
Repository& fuzzRepository();

// Marks the program as one whose inputs use fuzzRepository(); returns true so that it can
// initialise a static. A libFuzzer program so marked makes the repository before its first input,
// so that making it is not timed as part of that input.
bool fuzzUsesRepository();

// Runs body inside a host transaction on the fuzz repository that is rolled back afterwards, so
// every input meets the repository as the first one did, whatever the body wrote.
template <typename Body>
void withRolledBackRepository(Body&& body);

// Aborts with what when condition is false: a broken property is a finding like a crash.
void fuzzCheck(bool condition, std::string_view what);

// The begin and rollback withRolledBackRepository wraps around its body.
void beginFuzzTransaction();
void rollBackFuzzTransaction();

template <typename Body>
void withRolledBackRepository(Body&& body) {
  beginFuzzTransaction();
  body(fuzzRepository());
  rollBackFuzzTransaction();
}

#endif  // ZORVANEX_TESTS_FUZZ_FUZZ_SUPPORT_H_
