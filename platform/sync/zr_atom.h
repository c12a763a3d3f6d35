#ifndef ZORVANEX_PLATFORM_SYNC_ZR_ATOM_H_
#define ZORVANEX_PLATFORM_SYNC_ZR_ATOM_H_

#include <atomic>

// An integer that threads read and write without a lock (the lock trace records the current
// holder of a data-access lock in one).
using ZrAtom = std::atomic<int>;

// Sets the starting value.
inline void zrAtomInit(ZrAtom& atom, int value) { atom.store(value); }

inline int zrAtomGet(const ZrAtom& atom) { return atom.load(); }

// Stores value whatever the atom holds, and tells whether it held expected: false means another
// thread changed it since the caller read expected.
inline bool zrAtomSet(ZrAtom& atom, int expected, int value) {
  return atom.exchange(value) == expected;
}

// Ends the atom's use: it reads 0 until it is initialised again.
inline void zrAtomDestroy(ZrAtom& atom) { atom.store(0); }

#endif  // ZORVANEX_PLATFORM_SYNC_ZR_ATOM_H_
