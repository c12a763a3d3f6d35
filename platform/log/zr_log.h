#ifndef ZORVANEX_PLATFORM_LOG_ZR_LOG_H_
#define ZORVANEX_PLATFORM_LOG_ZR_LOG_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/zrb_format.h"
#include "zorvanex/zr_log.h"

// Log levels: a record is written when its level is at or above its logger's threshold.
enum ZrLogLevel : int {
  ZR_LOG_DETAIL = 1,  // detail, trace, successful changes
  ZR_LOG_INFO = 2,    // progress and notices
  ZR_LOG_LEVEL3 = 3,
  ZR_LOG_WARNING = 4,
  ZR_LOG_ERROR = 5,  // every failure path
};

// A named logger of the dotted hierarchy ("ZR.Repos.ReposAdmin.RDA"). Its threshold is
// LOG/LEVEL/<name> when configured, else that of the nearest configured ancestor, else LOG/LEVEL
// (default 4). Loggers live for the whole process.
class ZrLogger {
 public:
  explicit ZrLogger(std::string name) : name_(std::move(name)) {}
  const std::string& getName() const { return name_; }
  // The current threshold.
  int getLevel() const {
    const int cached = cachedLevel_.load(std::memory_order_acquire);
    return cached != kUnresolved ? cached - 1 : resolveLevel();
  }
  // One atomic load while the threshold is known, as it is from the second check on until the
  // options change.
  bool isEnabled(int level) const { return level >= getLevel(); }
  // Formats and writes one record when level reaches the threshold; nothing is formatted below.
  void logV(int level, const char* sourceFile, int line, std::string_view format,
            std::span<const ZrbFormatArg> args);
  // Writes a complete text unchanged (no formatting applied to it).
  void logText(int level, const char* sourceFile, int line, std::string_view text);

 private:
  friend void zrlogForgetLevels();
  static constexpr int kUnresolved = 0;
  // Reads the thresholds and caches the one of this logger.
  int resolveLevel() const;

  std::string name_;
  // The threshold plus one, or kUnresolved when it must be worked out again: every change of the
  // thresholds puts kUnresolved into every logger.
  mutable std::atomic<int> cachedLevel_{kUnresolved};
};

// The process-wide logger of that name (created on first use; never null).
ZrLogger* zrlogGetLogger(std::string_view name);

// Writes one record through a logger: the format is printf-style (zrb_format.h). A complete text
// (a catalogue message, a back-end error) is passed as an argument of "%s", never as the format.
template <typename... Args>
void logMessage(ZrLogger* logger, int level, const char* sourceFile, int line,
                std::string_view format, const Args&... args) {
  if (logger == nullptr || !logger->isEnabled(level)) return;
  const ZrbFormatArg packed[] = {ZrbFormatArg(args)..., ZrbFormatArg()};
  logger->logV(level, sourceFile, line, format,
               std::span<const ZrbFormatArg>(packed, sizeof...(Args)));
}

// The file name part of __FILE__, for records.
constexpr const char* zrLogBaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') base = p + 1;
  return base;
}

#define ZR_LOG(logger, level, ...) \
  logMessage((logger), (level), zrLogBaseName(__FILE__), __LINE__, __VA_ARGS__)

// Re-reads LOG/LEVEL, LOG/LEVEL/<logger> and LOG/FILE from the configuration options (called
// when the configuration changes; cheap to call).
void zrlogReconfigure();

// A sink that receives every written record; used by the test capture. Returns an id for
// removal. The sink is called with the logger name, level, file, line and the formatted text.
using ZrLogSinkFn = void (*)(void* context, const char* logger, int level, const char* sourceFile,
                             int line, const char* text);
int zrlogAddSink(ZrLogSinkFn fn, void* context);
void zrlogRemoveSink(int id);

#endif  // ZORVANEX_PLATFORM_LOG_ZR_LOG_H_
