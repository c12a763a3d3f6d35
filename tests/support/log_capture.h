#ifndef ZORVANEX_TESTS_SUPPORT_LOG_CAPTURE_H_
#define ZORVANEX_TESTS_SUPPORT_LOG_CAPTURE_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct LogRecord {
  std::string logger;
  int level;
  std::string file;
  int line;
  std::string text;
};

// Collects every record written (after the level filter) while it lives, from every thread.
// Lookups take a level (0 for any) and match the text by prefix ("RL1296:") or by a fragment.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  std::vector<LogRecord> atLevel(int level) const;
  // Records whose text starts with prefix.
  std::vector<LogRecord> withPrefix(std::string_view prefix, int level = 0) const;
  // Records whose text contains fragment anywhere.
  std::vector<LogRecord> containing(std::string_view fragment, int level = 0) const;
  bool hasPrefix(std::string_view prefix, int level = 0) const {
    return !withPrefix(prefix, level).empty();
  }
  bool contains(std::string_view fragment, int level = 0) const {
    return !containing(fragment, level).empty();
  }
  void clear();

 private:
  static void receive(void* context, const char* logger, int level, const char* sourceFile,
                      int line, const char* text);

  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
  int sinkId_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_LOG_CAPTURE_H_
