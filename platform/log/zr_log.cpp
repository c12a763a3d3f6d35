#include "platform/log/zr_log.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/base/zrb_config.h"

void zrlogForgetLevels();

namespace {

constexpr int kDefaultLevel = ZR_LOG_WARNING;
// Thresholds are 1..6, the same from the options and from zrLogSetLevel: 1 lets every record
// through, 6 none. An option's number outside counts as the nearest of them.
constexpr int kMinThreshold = ZR_LOG_DETAIL;
constexpr int kMaxThreshold = ZR_LOG_ERROR + 1;

struct Sink {
  int id;
  ZrLogSinkFn fn;
  void* context;
};

struct LogState {
  std::mutex registryMutex;
  std::map<std::string, std::unique_ptr<ZrLogger>, std::less<>> loggers;

  // Thresholds are read from the options lazily: a change of options only marks them stale, and
  // the next level check reads them again. One thread refreshes at a time, so an older reading
  // can never be installed over a newer one.
  std::atomic<bool> stale{true};
  std::mutex refreshMutex;
  std::shared_mutex thresholdsMutex;
  std::atomic<uint64_t> generation{1};
  int rootLevel = kDefaultLevel;
  std::map<std::string, int> levels;  // upper-cased logger name -> threshold

  // Recursive: a sink or the host callback may log while a record is being written.
  std::recursive_mutex outputMutex;
  FILE* file = stderr;
  std::string filePath;
  ZrLogCallback hostCallback = nullptr;
  void* hostContext = nullptr;
  std::vector<Sink> sinks;
  int nextSinkId = 1;
};

LogState& state() {
  // Never destroyed: code running in static destructors may still log.
  static LogState* s = new LogState();
  return *s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::optional<int> parseLevel(const std::string& text) {
  bool ok = false;
  const int64_t level = ZrbString(text).asInt64(&ok);
  if (!ok) return std::nullopt;
  return static_cast<int>(std::clamp<int64_t>(level, kMinThreshold, kMaxThreshold));
}

// Set while this thread reads the options for the thresholds (reading them may log a failure,
// which must not refresh again) and while it writes a record (a sink or the host callback may
// check a level; it must not wait for a refresher that waits for the output lock).
thread_local bool tlsRefreshing = false;
thread_local int tlsWriteDepth = 0;

void refreshIfStale() {
  LogState& s = state();
  if (!s.stale.load(std::memory_order_acquire) || tlsRefreshing) return;
  std::unique_lock refreshing(s.refreshMutex, std::defer_lock);
  if (tlsWriteDepth > 0) {
    if (!refreshing.try_lock()) return;
  } else {
    refreshing.lock();
  }
  if (!s.stale.exchange(false, std::memory_order_acq_rel)) return;
  tlsRefreshing = true;
  int rootLevel = kDefaultLevel;
  std::map<std::string, int> levels;
  std::string filePath;
  if (const auto options = zrbGetConfigOptions()) {
    if (const auto root = options->get("LOG/LEVEL"))
      rootLevel = parseLevel(*root).value_or(kDefaultLevel);
    const std::string prefix = "LOG/LEVEL/";
    for (const auto& [key, value] : options->entriesWithPrefix(prefix))
      if (const auto level = parseLevel(value)) levels[key.substr(prefix.size())] = *level;
    filePath = options->get("LOG/FILE").value_or("");
  }
  tlsRefreshing = false;
  {
    std::unique_lock lock(s.thresholdsMutex);
    s.rootLevel = rootLevel;
    s.levels = std::move(levels);
    s.generation.fetch_add(1, std::memory_order_seq_cst);
  }
  zrlogForgetLevels();
  std::lock_guard lock(s.outputMutex);
  if (filePath == s.filePath) return;
  if (s.file != stderr) fclose(s.file);
  s.file = stderr;
  s.filePath = filePath;
  if (filePath.empty()) return;
  FILE* file = fopen(filePath.c_str(), "a");
  if (file == nullptr) {
    fprintf(stderr, "log file %s cannot be opened; logging to stderr\n", filePath.c_str());
    return;
  }
  s.file = file;
}

const char* levelName(int level) {
  switch (level) {
    case ZR_LOG_DETAIL:
      return "DETAIL";
    case ZR_LOG_INFO:
      return "INFO";
    case ZR_LOG_LEVEL3:
      return "LEVEL3";
    case ZR_LOG_WARNING:
      return "WARNING";
    case ZR_LOG_ERROR:
      return "ERROR";
    default:
      return "LEVEL";
  }
}

std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          now - std::chrono::system_clock::from_time_t(seconds))
                          .count();
  struct tm local {};
  localtime_r(&seconds, &local);
  char buffer[40];
  const size_t n = strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
  snprintf(buffer + n, sizeof buffer - n, ".%03d", static_cast<int>(millis));
  return buffer;
}

// A sink that logs on every record would recurse without end; deeper records are dropped.
constexpr int kMaxWriteDepth = 3;

void writeRecord(const std::string& logger, int level, const char* sourceFile, int line,
                 std::string_view text) {
  if (tlsWriteDepth >= kMaxWriteDepth) return;
  struct DepthGuard {
    DepthGuard() { ++tlsWriteDepth; }
    ~DepthGuard() { --tlsWriteDepth; }
  } depth;
  const char* file = sourceFile != nullptr ? sourceFile : "?";
  const std::string body(text);
  LogState& s = state();
  {
    std::lock_guard lock(s.outputMutex);
    if (s.hostCallback != nullptr) {
      // A host written in C++ may throw; nothing may unwind through the library's callers.
      try {
        s.hostCallback(s.hostContext, logger.c_str(), level, file, line, body.c_str());
      } catch (...) {
        fprintf(stderr, "the host log callback threw; record: %s\n", body.c_str());
      }
    } else {
      std::string record = timestamp();
      record += ' ';
      record += levelName(level);
      if (level < ZR_LOG_DETAIL || level > ZR_LOG_ERROR) record += std::to_string(level);
      record += ' ' + logger + ' ' + file + ':' + std::to_string(line) + ' ' + body + '\n';
      fwrite(record.data(), 1, record.size(), s.file);
      fflush(s.file);
    }
    const std::vector<Sink> sinks = s.sinks;  // a sink may add or remove sinks
    for (const Sink& sink : sinks)
      sink.fn(sink.context, logger.c_str(), level, file, line, body.c_str());
  }
}

}  // namespace

// Puts every logger's threshold back to unresolved. Called after the thresholds changed or were
// marked stale, so that the next check of each logger reads them again.
void zrlogForgetLevels() {
  LogState& s = state();
  std::lock_guard lock(s.registryMutex);
  for (auto& [name, logger] : s.loggers)
    logger->cachedLevel_.store(ZrLogger::kUnresolved, std::memory_order_release);
}

int ZrLogger::resolveLevel() const {
  refreshIfStale();
  LogState& s = state();
  uint64_t generation = 0;
  int level = kDefaultLevel;
  {
    std::shared_lock lock(s.thresholdsMutex);
    generation = s.generation.load(std::memory_order_acquire);
    level = s.rootLevel;
    if (!s.levels.empty()) {
      // The nearest configured name among the logger and its dotted ancestors.
      std::string key = upper(name_);
      while (true) {
        const auto it = s.levels.find(key);
        if (it != s.levels.end()) {
          level = it->second;
          break;
        }
        const size_t dot = key.rfind('.');
        if (dot == std::string::npos) break;
        key.resize(dot);
      }
    }
  }
  // A change that came in meanwhile may have cleared the caches before this store: then the value
  // is taken back, unless another check already replaced it.
  int stored = level + 1;
  cachedLevel_.store(stored, std::memory_order_seq_cst);
  if (s.stale.load(std::memory_order_seq_cst) ||
      s.generation.load(std::memory_order_seq_cst) != generation) {
    cachedLevel_.compare_exchange_strong(stored, kUnresolved);
  }
  return level;
}

void ZrLogger::logV(int level, const char* sourceFile, int line, std::string_view format,
                    std::span<const ZrbFormatArg> args) {
  if (!isEnabled(level)) return;
  writeRecord(name_, level, sourceFile, line, zrbFormatV(format, args));
}

void ZrLogger::logText(int level, const char* sourceFile, int line, std::string_view text) {
  if (!isEnabled(level)) return;
  writeRecord(name_, level, sourceFile, line, text);
}

ZrLogger* zrlogGetLogger(std::string_view name) {
  LogState& s = state();
  std::lock_guard lock(s.registryMutex);
  auto it = s.loggers.find(name);
  if (it == s.loggers.end())
    it = s.loggers.emplace(std::string(name), std::make_unique<ZrLogger>(std::string(name))).first;
  return it->second.get();
}

void zrlogReconfigure() {
  state().stale.store(true, std::memory_order_seq_cst);
  zrlogForgetLevels();
}

namespace {

void reportConfigUnavailable(const std::string& reason) {
  ZR_LOG(zrlogGetLogger("ZR.Base.Config"), ZR_LOG_ERROR, "configuration options unavailable: %s",
         reason);
}

// The configuration sits below the log and tells it of changes and of a file it could not use
// through this listener, installed when the log joins the program (the log's thresholds start
// stale, so they are read after any change made before).
[[maybe_unused]] const bool kConfigListenerInstalled = [] {
  zrbConfigSetListener({&zrlogReconfigure, &reportConfigUnavailable});
  return true;
}();

}  // namespace

int zrlogAddSink(ZrLogSinkFn fn, void* context) {
  if (fn == nullptr) return -1;
  LogState& s = state();
  std::lock_guard lock(s.outputMutex);
  const int id = s.nextSinkId++;
  s.sinks.push_back({id, fn, context});
  return id;
}

void zrlogRemoveSink(int id) {
  LogState& s = state();
  std::lock_guard lock(s.outputMutex);
  std::erase_if(s.sinks, [id](const Sink& sink) { return sink.id == id; });
}

int zrLogSetCallback(ZrLogCallback callback, void* context) {
  LogState& s = state();
  std::lock_guard lock(s.outputMutex);
  s.hostCallback = callback;
  s.hostContext = callback != nullptr ? context : nullptr;
  return 0;
}

int zrLogSetLevel(const char* name, int level) {
  if (level < kMinThreshold || level > kMaxThreshold) return -1;
  const std::string key =
      (name == nullptr || *name == '\0') ? "LOG/LEVEL" : std::string("LOG/LEVEL/") + name;
  return zrConfigSet(key.c_str(), std::to_string(level).c_str());
}

int zrLogWrite(const char* logger, int level, const char* text) {
  if (logger == nullptr || text == nullptr || level < ZR_LOG_DETAIL || level > ZR_LOG_ERROR)
    return -1;
  zrlogGetLogger(logger)->logText(level, "host", 0, text);
  return 0;
}
