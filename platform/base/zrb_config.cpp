/*
 * Merges defaults, environment, configuration file and host overrides into one immutable set of
 * options. A lookup reads the lower layers if they are not cached, lays the overrides on top and
 * shares the result as a snapshot until something changes. Setters alter the shared state under
 * its mutex, drop what became stale and then notify the listener with the lock released. A
 * separate mutex guards the listener, so its callbacks can read options again.
 */
#include "platform/base/zrb_config.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// The one form in which keys are stored and looked up: " repos/x " becomes "REPOS/X". A key that
// skips this step would not be found.
std::string normalizeKey(std::string_view key) { return ZrbString(key).trim().uppercase().str(); }

// The layers below the overrides as last read: the file, the environment and the defaults. A
// failed read is cached too, so the reason is logged once per reload and not on every lookup.
struct LoadedLayers {
  bool available = false;
  std::map<std::string, std::string> values;
  // Set by a failed read and empty otherwise; available stays false in that case.
  std::string error;
};

struct ConfigState {
  // Guards the other fields here and is not recursive, so no listener may be called while it is
  // held.
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>> overrides;  // nullopt: masked
  // Empty means the next lookup reads the environment and the file again. Its content depends on
  // the ZREXEC_HOME override but on no other.
  std::optional<LoadedLayers> loaded;
  // The merged result, built on demand. Every change to overrides or loaded must reset it, or
  // readers keep getting old values.
  std::shared_ptr<const ZrbConfigOptions> snapshot;
  bool unavailable = false;
};

// The listener lives outside ConfigState, so installing it allocates nothing (the log installs it
// while the library is being loaded, which may be a dlopen that a dlclose undoes).
std::mutex listenerMutex;
ZrbConfigListener listener;
std::string unreported;  // a load failure met before a listener was installed

ConfigState& state() {
  // Never destroyed: loggers and other process-wide objects read options from static destructors.
  static ConfigState* s = new ConfigState();
  return *s;
}

// Tells only that the path exists; opening it can still fail, and parseFile reports that.
bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The result points into s, so it must not outlive the text behind s.
std::string_view trimView(std::string_view s) {
  const size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

// Reads KEY = VALUE lines under optional [SECTION] headers. Returns an error text, empty when the
// file was read whole.
std::string parseFile(const std::string& path, std::map<std::string, std::string>& values) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "configuration file " + path + " cannot be opened: " + std::strerror(errno);
  std::string section;
  std::string raw;
  int lineNumber = 0;
  while (std::getline(in, raw)) {
    ++lineNumber;
    const std::string_view line = trimView(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (line[0] == '[') {
      // A lone "[" fails the first test, so the substr after it has at least two characters to
      // work with.
      if (line.back() != ']' || trimView(line.substr(1, line.size() - 2)).empty())
        return where + "malformed section header";
      section = normalizeKey(line.substr(1, line.size() - 2));
      continue;
    }
    // The first '=' splits the line, so a value may contain more of them: A = b=c gives "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return where + "expected KEY = VALUE";
    const std::string_view key = trimView(line.substr(0, equals));
    if (key.empty()) return where + "empty key";
    std::string_view value = trimView(line.substr(equals + 1));
    if (!value.empty() && value[0] == '"') {
      // The size test catches a value that is a single quote, which would otherwise serve as both
      // its opening and closing mark.
      if (value.size() < 2 || value.back() != '"') return where + "unterminated quoted value";
      // Blanks inside the quotes survive, as trimming came before; no escape sequences are
      // interpreted.
      value = value.substr(1, value.size() - 2);
    }
    // Under [repos], the line "path = x" is stored as "REPOS/PATH". A key that occurs twice keeps
    // its last value.
    values[section.empty() ? normalizeKey(key) : section + "/" + normalizeKey(key)] =
        std::string(value);
  }
  // getline also ends the loop at a normal end of file; only bad() marks a read error.
  if (in.bad()) return "configuration file " + path + " cannot be read";
  return {};
}

// Fills the layers from lowest to highest, so a later assignment replaces an earlier one. The
// overrides serve here only to find the home directory; zrbGetConfigOptions applies them.
LoadedLayers loadLayers(const std::map<std::string, std::optional<std::string>>& overrides) {
  LoadedLayers layers;
  layers.values["BASE/VALTORIN"] = "true";
  const char* envHome = ::getenv("ZREXEC_HOME");
  if (envHome != nullptr && *envHome != '\0') layers.values["ZREXEC_HOME"] = envHome;

  std::string path;
  bool named = false;
  const char* envFile = ::getenv("ZR_CONFIG_FILE");
  if (envFile != nullptr && *envFile != '\0') {
    path = envFile;
    named = true;
  } else {
    // A home set by the host wins over the environment's, as it does for lookups.
    std::string home = envHome != nullptr ? envHome : "";
    const auto it = overrides.find("ZREXEC_HOME");
    if (it != overrides.end()) home = it->second.value_or("");  // masked: no home at all
    if (!home.empty()) path = home + "/etc/zorvanex.conf";
  }
  // A file named by ZR_CONFIG_FILE must open, or the load fails; the one under the home directory
  // may be absent.
  if (!path.empty() && (named || fileExists(path))) {
    std::map<std::string, std::string> fileValues;
    layers.error = parseFile(path, fileValues);
    if (!layers.error.empty()) return layers;
    // A ZREXEC_HOME entry in the file changes the option's value but not which file is read, as
    // the path is already chosen.
    for (auto& [key, value] : fileValues) layers.values[key] = std::move(value);
  }
  layers.available = true;
  return layers;
}

// Everything that changes the options is told to the listener (log thresholds are options too).
void changed() {
  // The pointer is copied under the lock and called after it, so a callback that installs another
  // listener does not deadlock.
  void (*fn)() = nullptr;
  {
    std::lock_guard lock(listenerMutex);
    fn = listener.changed;
  }
  if (fn != nullptr) fn();
}

// Hands a load failure to the listener, or keeps it until one is installed.
void reportUnavailable(const std::string& reason) {
  void (*fn)(const std::string&) = nullptr;
  {
    std::lock_guard lock(listenerMutex);
    fn = listener.unavailable;
    // Only the latest failure is kept; zrbConfigSetListener passes it on.
    if (fn == nullptr) unreported = reason;
  }
  if (fn != nullptr) fn(reason);
}

}  // namespace

ZrbConfigOptions::ZrbConfigOptions(std::map<std::string, std::string> values)
    : values_(std::move(values)) {}

bool ZrbConfigOptions::getValue(std::string_view key, ZrbString& value) const {
  const auto it = values_.find(normalizeKey(key));
  if (it == values_.end()) {
    value.setNull();
    return false;
  }
  value = ZrbString(it->second);
  return true;
}

std::optional<std::string> ZrbConfigOptions::get(std::string_view key) const {
  const auto it = values_.find(normalizeKey(key));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<std::string, std::string>> ZrbConfigOptions::entriesWithPrefix(
    std::string_view prefix) const {
  // Keys are sorted, so those sharing a prefix are neighbours: the walk starts at the first key
  // not below the prefix and ends at the first without it. An empty prefix returns every entry.
  const std::string upper = normalizeKey(prefix);
  std::vector<std::pair<std::string, std::string>> entries;
  for (auto it = values_.lower_bound(upper); it != values_.end() && it->first.starts_with(upper);
       ++it)
    entries.emplace_back(it->first, it->second);
  return entries;
}

std::shared_ptr<const ZrbConfigOptions> zrbGetConfigOptions(std::string_view name) {
  if (!name.empty()) return nullptr;
  ConfigState& s = state();
  std::string failure;
  {
    // Held while the file is read too, so concurrent callers wait for one load instead of each
    // doing their own.
    std::lock_guard lock(s.mutex);
    // Tested before the snapshot, which stays cached while the options are switched off.
    if (s.unavailable) return nullptr;
    if (s.snapshot) return s.snapshot;
    if (!s.loaded) {
      s.loaded = loadLayers(s.overrides);
      // Filled only by the call that did the load. Later calls find the cached failure, leave this
      // empty and return null without another report.
      failure = s.loaded->error;
    }
    if (s.loaded->available) {
      // A copy, because the loaded layers are needed again when an override changes or is removed.
      std::map<std::string, std::string> values = s.loaded->values;
      for (const auto& [key, value] : s.overrides) {
        if (value)
          values[key] = *value;
        else
          values.erase(key);
      }
      s.snapshot = std::make_shared<const ZrbConfigOptions>(std::move(values));
      return s.snapshot;
    }
  }
  // Reported outside the lock: the listener (the log) reads options itself.
  if (!failure.empty()) reportUnavailable(failure);
  return nullptr;
}

ZrbConfigListener zrbConfigSetListener(ZrbConfigListener newListener) {
  std::string pending;
  ZrbConfigListener previous;
  {
    std::lock_guard lock(listenerMutex);
    previous = listener;
    listener = newListener;
    // The swap empties unreported, so a failure is handed over once. A listener without this
    // callback leaves it waiting.
    if (newListener.unavailable != nullptr) pending.swap(unreported);
  }
  if (!pending.empty()) newListener.unavailable(pending);
  return previous;
}

std::string zrbConfigLoadError() {
  ConfigState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.unavailable) return "configuration options switched off for testing";
  return s.loaded ? s.loaded->error : std::string();
}

ZrbConfigOverrides zrbConfigGetOverrides() {
  ConfigState& s = state();
  std::lock_guard lock(s.mutex);
  return s.overrides;
}

void zrbConfigSetOverrides(ZrbConfigOverrides overrides) {
  ConfigState& s = state();
  {
    std::lock_guard lock(s.mutex);
    ZrbConfigOverrides normalized;
    // Keys that differ only in case or outer blanks fall together here, and the last one in map
    // order wins.
    for (auto& [key, value] : overrides) normalized[normalizeKey(key)] = std::move(value);
    // ZREXEC_HOME may name another file, so the file layer is read again.
    if (normalized.count("ZREXEC_HOME") != 0 || s.overrides.count("ZREXEC_HOME") != 0)
      s.loaded.reset();
    s.overrides = std::move(normalized);
    s.snapshot.reset();
  }
  // Called after the lock is released, since the listener may look up options and take the same
  // mutex.
  changed();
}

bool zrbConfigIsUnavailable() {
  ConfigState& s = state();
  std::lock_guard lock(s.mutex);
  return s.unavailable;
}

namespace {

bool validKey(const char* key) { return key != nullptr && !trimView(key).empty(); }

// Shared by set and mask: nullopt hides the key even if a lower layer has it. Returns -1 for a
// null or blank key, 0 otherwise.
int setOverride(const char* key, std::optional<std::string> value) {
  if (!validKey(key)) return -1;
  ConfigState& s = state();
  {
    std::lock_guard lock(s.mutex);
    const std::string k = normalizeKey(key);
    if (k == "ZREXEC_HOME") s.loaded.reset();
    s.overrides[k] = std::move(value);
    s.snapshot.reset();
  }
  changed();
  return 0;
}

}  // namespace

int zrConfigSet(const char* key, const char* value) {
  // Null is refused rather than taken as a mask; an empty string is a proper value.
  if (value == nullptr) return -1;
  return setOverride(key, std::string(value));
}

int zrConfigMask(const char* key) { return setOverride(key, std::nullopt); }

// Removes a set value or a mask, so the lower layers show through again. Succeeds also when the
// key had no override.
int zrConfigUnset(const char* key) {
  if (!validKey(key)) return -1;
  ConfigState& s = state();
  {
    std::lock_guard lock(s.mutex);
    const std::string k = normalizeKey(key);
    if (k == "ZREXEC_HOME") s.loaded.reset();
    s.overrides.erase(k);
    s.snapshot.reset();
  }
  changed();
  return 0;
}

// Only drops the caches; the file is read at the next lookup, so 0 does not mean that it parsed.
// Overrides are kept.
int zrConfigReload(void) {
  ConfigState& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.loaded.reset();
    s.snapshot.reset();
  }
  changed();
  return 0;
}

// Returns the full byte length of the value, even when the copy is cut: "hello" with size 4 stores
// "hel" and returns 5. Size 0 asks for the length alone and permits a null buffer.
int zrConfigGet(const char* key, char* buffer, int size) {
  if (!validKey(key) || size < 0 || (buffer == nullptr && size > 0)) return -1;
  const std::shared_ptr<const ZrbConfigOptions> options = zrbGetConfigOptions();
  if (!options) return -1;
  const std::optional<std::string> value = options->get(key);
  if (!value) return -1;
  if (size > 0) {
    // One byte is set aside for the NUL that cStrSize counts, so the copy takes at most size
    // bytes.
    const ZrbString cut = ZrbString(*value).truncateBytes(static_cast<size_t>(size) - 1);
    std::memcpy(buffer, cut.c_str(), cut.cStrSize());
  }
  return static_cast<int>(value->size());
}

int zrConfigSetUnavailable(int unavailable) {
  ConfigState& s = state();
  {
    std::lock_guard lock(s.mutex);
    // Caches stay in place, so switching back on serves the same snapshot without reading the
    // file.
    s.unavailable = unavailable != 0;
  }
  changed();
  return 0;
}
