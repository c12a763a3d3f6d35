#ifndef ZORVANEX_TESTS_SUPPORT_UNIQUE_NAME_H_
#define ZORVANEX_TESTS_SUPPORT_UNIQUE_NAME_H_

#include <string>
#include <string_view>

// A name for something a test makes on a shared server (a PostgreSQL schema): the prefix, the
// process id, a random tag drawn once per process and a counter, as in "ZRT_RDA_4711_9F3A61C2_3".
// Test programs run side by side against one server and process ids come round again, while a
// crashed or timed-out program leaves its schema behind: the tag keeps a later program from
// meeting an earlier one's leftovers. Upper-case letters, digits and '_'; at most 27 bytes after
// the prefix. Any thread may call it.
std::string uniqueTestName(std::string_view prefix);

#endif  // ZORVANEX_TESTS_SUPPORT_UNIQUE_NAME_H_
