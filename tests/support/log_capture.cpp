/*
 * Keeps a copy of each log record the logger hands to its sink, for tests to search. The
 * constructor registers receive with this as its context, which is how the static callback finds
 * its object. One mutex guards the list, and the lookups filter a copy taken under it.
 */
#include "tests/support/log_capture.h"

#include "platform/log/zr_log.h"

// sinkId_ is declared last, so the mutex and the list already exist if a record arrives during
// registration.
LogCapture::LogCapture() : sinkId_(zrlogAddSink(&LogCapture::receive, this)) {}

LogCapture::~LogCapture() { zrlogRemoveSink(sinkId_); }

void LogCapture::receive(void* context, const char* logger, int level, const char* sourceFile,
                         int line, const char* text) {
  auto* self = static_cast<LogCapture*>(context);
  std::lock_guard lock(self->mutex_);
  self->records_.push_back({logger, level, sourceFile, line, text});
}

std::vector<LogRecord> LogCapture::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<LogRecord> LogCapture::atLevel(int level) const {
  std::vector<LogRecord> found;
  // records() returns a copy, so moving entries out of it leaves records_ intact.
  for (LogRecord& r : records())
    if (r.level == level) found.push_back(std::move(r));
  return found;
}

std::vector<LogRecord> LogCapture::withPrefix(std::string_view prefix, int level) const {
  std::vector<LogRecord> found;
  for (LogRecord& r : records())
    if ((level == 0 || r.level == level) && std::string_view(r.text).starts_with(prefix))
      found.push_back(std::move(r));
  return found;
}

std::vector<LogRecord> LogCapture::containing(std::string_view fragment, int level) const {
  std::vector<LogRecord> found;
  for (LogRecord& r : records())
    if ((level == 0 || r.level == level) && r.text.find(fragment) != std::string::npos)
      found.push_back(std::move(r));
  return found;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}
