/*
 * Keeps one process-wide table of database drivers, keyed by name without regard to ASCII case.
 * The free functions at the end forward to a single registry object, whose mutex guards each
 * lookup and change. Drivers are shared, so one that is removed stays alive for callers that still
 * hold the pointer they found.
 */
#include <map>
#include <mutex>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_core.h"

namespace {

std::string upperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Drivers by upper-cased name.
class DacRegistry {
 public:
  // The name is copied out before the pointer moves into the map. emplace leaves an existing entry
  // alone, so "abc" is refused while "ABC" is registered.
  bool add(std::shared_ptr<DacDriver> driver, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string name = upperName(driver->name());
    if (!drivers_.emplace(name, std::move(driver)).second) {
      *error = zrbFormat("a driver for ZRXTYPE=%s is registered already", name);
      return false;
    }
    return true;
  }

  void remove(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    drivers_.erase(upperName(name));
  }

  std::shared_ptr<DacDriver> find(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = drivers_.find(upperName(name));
    return found != drivers_.end() ? found->second : nullptr;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<DacDriver>> drivers_;
};

DacRegistry& registry() {
  static DacRegistry* instance = new DacRegistry();  // lives as long as the process
  return *instance;
}

}  // namespace

bool dacRegisterDriver(std::shared_ptr<DacDriver> driver, std::string* error) {
  // Refused here because add calls driver->name() without a check.
  if (driver == nullptr) {
    *error = "no driver given";
    return false;
  }
  return registry().add(std::move(driver), error);
}

void dacUnregisterDriver(std::string_view name) { registry().remove(name); }

std::shared_ptr<DacDriver> dacFindDriver(std::string_view name) { return registry().find(name); }
