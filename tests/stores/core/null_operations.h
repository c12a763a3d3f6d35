#ifndef ZORVANEX_TESTS_STORES_CORE_NULL_OPERATIONS_H_
#define ZORVANEX_TESTS_STORES_CORE_NULL_OPERATIONS_H_

// The null-operation check lives in tests/support, where every store's tests reach it.
#include "tests/support/null_operations.h"

#endif  // ZORVANEX_TESTS_STORES_CORE_NULL_OPERATIONS_H_
