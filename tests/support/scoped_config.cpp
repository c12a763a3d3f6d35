/*
 * Changes act at once on the live configuration and environment; the object only holds what is
 * needed to undo them. Nested scopes must end in reverse order, since each puts back the state it
 * found.
 */
#include "tests/support/scoped_config.h"

#include <stdlib.h>

#include "zorvanex/zr_config.h"

ScopedConfig::ScopedConfig()
    : savedOverrides_(zrbConfigGetOverrides()), savedUnavailable_(zrbConfigIsUnavailable()) {}

// Delegating first means the old state is saved before the first set(), and an exception in the
// loop still runs the destructor.
ScopedConfig::ScopedConfig(std::initializer_list<std::pair<std::string, std::string>> values)
    : ScopedConfig() {
  for (const auto& [key, value] : values) set(key, value);
}

ScopedConfig::~ScopedConfig() {
  for (const auto& [name, value] : savedEnv_) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  zrConfigSetUnavailable(savedUnavailable_ ? 1 : 0);
  zrbConfigSetOverrides(savedOverrides_);
  zrConfigReload();
}

ScopedConfig& ScopedConfig::set(const std::string& key, const std::string& value) {
  zrConfigSet(key.c_str(), value.c_str());
  return *this;
}

ScopedConfig& ScopedConfig::unset(const std::string& key) {
  zrConfigUnset(key.c_str());
  return *this;
}

ScopedConfig& ScopedConfig::mask(const std::string& key) {
  zrConfigMask(key.c_str());
  return *this;
}

ScopedConfig& ScopedConfig::env(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change saves: with A unset, env("A", "1") then env("A", "2") keeps nullopt, so
  // the destructor removes A.
  if (savedEnv_.count(name) == 0) {
    const char* old = ::getenv(name.c_str());
    savedEnv_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
  zrConfigReload();
  return *this;
}

ScopedConfig& ScopedConfig::unavailable(bool on) {
  zrConfigSetUnavailable(on ? 1 : 0);
  return *this;
}
