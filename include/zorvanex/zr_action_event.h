#ifndef ZORVANEX_ZR_ACTION_EVENT_H_
#define ZORVANEX_ZR_ACTION_EVENT_H_

#include "zorvanex/zrb_string.h"

// The action log of an export or import: a host that wants the steps of one call hands its own
// sink to the call. The library calls logEvent on the caller's thread, during the call only, and
// never releases a sink the host handed in (the host ends it when the call has returned).
class RepositoryActionEvent {
 public:
  virtual ~RepositoryActionEvent() = default;
  // One line. level: 0 error, 1 warning, 2 information, 3 debug (a sink should accept others);
  // source: what the line is about (the object's path, or its type when it has no path yet).
  // The result tells whether the line was kept; the library goes on either way. An exception
  // thrown here is caught by the library and the line is dropped.
  virtual bool logEvent(int level, const ZrbString& source, const ZrbString& message) = 0;
  // Ends a sink the library made itself.
  virtual void release() = 0;
};

#endif  // ZORVANEX_ZR_ACTION_EVENT_H_
