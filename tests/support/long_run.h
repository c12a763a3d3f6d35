#ifndef ZORVANEX_TESTS_SUPPORT_LONG_RUN_H_
#define ZORVANEX_TESTS_SUPPORT_LONG_RUN_H_

// The scale a test runs at. The default run proves each behaviour at a small scale (a kill test
// kills at a few points); the long target (scripts/test-long.sh, `ctest -C long -L long`) runs the
// cases listed in ZR_TEST_LONG (cmake/zr_test_costs.cmake) again with ZR_TEST_LONG=1 set, at the
// scale that finds the rare fault (hundreds of kills, many more rounds).
//   const int kills = longRun() ? 100 : 8;
// True when ZR_TEST_LONG is set to anything but "" or "0". Any thread may call it.
bool longRun();

#endif  // ZORVANEX_TESTS_SUPPORT_LONG_RUN_H_
