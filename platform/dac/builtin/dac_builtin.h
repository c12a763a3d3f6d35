#ifndef ZORVANEX_PLATFORM_DAC_BUILTIN_DAC_BUILTIN_H_
#define ZORVANEX_PLATFORM_DAC_BUILTIN_DAC_BUILTIN_H_

#include "platform/dac/dac.h"

// The built-in drivers of the connection library are every folder under platform/dac/drivers/
// that declares itself with zr_dac_driver() in its CMakeLists.txt; this target registers them, so
// the library's core names none of them and a new driver is a new folder and nothing else.

// Registers every built-in driver with dacRegisterDriver, once per process (later calls do
// nothing). dacCreateDataSource calls it; call it directly only to look a driver up before any
// data source exists. Thread-safe. A driver whose name is taken already (a test driver registered
// first) is left out and the reason logged.
void dacRegisterBuiltInDrivers();

#endif  // ZORVANEX_PLATFORM_DAC_BUILTIN_DAC_BUILTIN_H_
