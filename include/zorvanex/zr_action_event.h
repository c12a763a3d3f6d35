#ifndef ZORVANEX_ZR_ACTION_EVENT_H_
#define ZORVANEX_ZR_ACTION_EVENT_H_

#include <string>

#include "zorvanex/zr_export.h"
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

// The built-in sink: keeps every line in one text, lines separated by "\n", each "(source)
// prefix message" with the prefix "Error: ", "Warn: ", "Info: ", "Debug: " or "Trace: " for the
// levels 0 to 4 and "Unknown: " for any other. Made with new by whoever uses it and ended with
// release(). Not thread-safe: one call's sink.
class RepositoryActionEventStringImpl final : public RepositoryActionEvent {
 public:
  RepositoryActionEventStringImpl() = default;
  bool logEvent(int level, const ZrbString& source, const ZrbString& message) override {
    static constexpr const char* kPrefixes[] = {
        "Error: ", "Warn: ", "Info: ", "Debug: ", "Trace: "};
    const char* prefix = level >= 0 && level <= 4 ? kPrefixes[level] : "Unknown: ";
    std::string line = text_.empty() ? std::string() : std::string("\n");
    line += '(';
    line += source.view();
    line += ") ";
    line += prefix;
    line += message.view();
    text_ += line;
    return true;
  }
  void release() override { delete this; }
  // Every line so far.
  ZrbString getText() const { return ZrbString(text_); }

 private:
  ~RepositoryActionEventStringImpl() override = default;
  std::string text_;
};

#endif  // ZORVANEX_ZR_ACTION_EVENT_H_
