#ifndef ZORVANEX_PLATFORM_BASE_ZRB_CONFIG_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_CONFIG_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorvanex/zr_config.h"
#include "zorvanex/zrb_string.h"

// Configuration options, looked up by key ("REPOS/TABLE_LIST_PATH", "BASE/VALTORIN",
// "ZREXEC_HOME", ...). Keys ignore case. Layers, highest first:
//   1. programmatic overrides (zrConfigSet / zrConfigUnset-masking / ScopedConfig in tests);
//   2. the file named by ZR_CONFIG_FILE, else $ZREXEC_HOME/etc/zorvanex.conf when it exists:
//      KEY = VALUE lines, [SECTION] headers that prefix the keys below them ("SECTION/KEY"),
//      '#' or ';' comments, values optionally in double quotes;
//   3. the ZREXEC_HOME environment variable (key "ZREXEC_HOME");
//   4. built-in defaults (BASE/VALTORIN = true).
// A configuration file that is named but missing, unreadable or malformed makes the options
// unavailable: zrbGetConfigOptions returns null and the reason is logged.
class ZrbConfigOptions {
 public:
  // Fills value and returns true when the key has a value; otherwise leaves value null and
  // returns false. A masked key has no value.
  bool getValue(std::string_view key, ZrbString& value) const;
  // The same, as an optional.
  std::optional<std::string> get(std::string_view key) const;
  // Every key that starts with prefix (ignoring case), upper-cased, with its value, in key order.
  std::vector<std::pair<std::string, std::string>> entriesWithPrefix(std::string_view prefix) const;

  // One immutable snapshot of all layers; reloaded when the layers change.
  explicit ZrbConfigOptions(std::map<std::string, std::string> values);

 private:
  std::map<std::string, std::string> values_;  // upper-cased key -> value
};

// The options of the process (name must be empty: the system has one set of options). Null when
// the options are unavailable. The snapshot stays valid as long as the caller holds it.
std::shared_ptr<const ZrbConfigOptions> zrbGetConfigOptions(std::string_view name = "");

// Why the last load failed (empty when the options are available).
std::string zrbConfigLoadError();

// The override layer as a whole: upper-cased key -> value, or nullopt for a masked key. Lets a
// test helper put back exactly what it found.
using ZrbConfigOverrides = std::map<std::string, std::optional<std::string>>;
ZrbConfigOverrides zrbConfigGetOverrides();
void zrbConfigSetOverrides(ZrbConfigOverrides overrides);
// Whether zrConfigSetUnavailable switched the options off.
bool zrbConfigIsUnavailable();

// What the configuration tells the layer above it (the log installs this, so that this library
// needs no log): changed() after every change of the options (log thresholds are options too), and
// unavailable(reason) once per failed load of a configuration file. A failure met before a
// listener is installed is handed to the listener when it is installed. Either may be null.
// Called outside the configuration's own lock, on the thread that changed or read the options.
// Returns the listener it replaces.
struct ZrbConfigListener {
  void (*changed)() = nullptr;
  void (*unavailable)(const std::string& reason) = nullptr;
};
ZrbConfigListener zrbConfigSetListener(ZrbConfigListener listener);

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_CONFIG_H_
