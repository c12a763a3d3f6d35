#ifndef ZORVANEX_TESTS_SUPPORT_SCOPED_CONFIG_H_
#define ZORVANEX_TESTS_SUPPORT_SCOPED_CONFIG_H_

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/zrb_config.h"

// Sets, masks or switches off configuration options for the length of a scope, and environment
// variables the options read (ZR_CONFIG_FILE, ZREXEC_HOME). The destructor puts back the
// overrides, the environment and the unavailable switch exactly as they were, then reloads.
class ScopedConfig {
 public:
  ScopedConfig();
  ScopedConfig(std::initializer_list<std::pair<std::string, std::string>> values);
  ~ScopedConfig();
  ScopedConfig(const ScopedConfig&) = delete;
  ScopedConfig& operator=(const ScopedConfig&) = delete;

  ScopedConfig& set(const std::string& key, const std::string& value);
  ScopedConfig& unset(const std::string& key);
  ScopedConfig& mask(const std::string& key);
  // Sets (or, with nullopt, removes) an environment variable and reloads the options.
  ScopedConfig& env(const std::string& name, const std::optional<std::string>& value);
  ScopedConfig& unavailable(bool on = true);

 private:
  ZrbConfigOverrides savedOverrides_;
  bool savedUnavailable_;
  std::map<std::string, std::optional<std::string>> savedEnv_;
};

#endif  // ZORVANEX_TESTS_SUPPORT_SCOPED_CONFIG_H_
