/*
 * Shares open connections within a process by counting holders and mapping DSN and type to a
 * connection. acquire adds the object to the count, connect answers from the map or opens a
 * connection from the configured text, and release, also run by the destructor, takes the object
 * out. One mutex guards both count and map, and connect refuses to work before acquire.
 */
#include "platform/conncache/conn_cache_singleton.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/base/zrb_config.h"
#include "platform/messages/zrb_messages.h"

namespace {

// The connections of the process, by DSN and type, each holding one reference of the cache.
struct Cache {
  std::mutex mutex;
  int users = 0;
  std::map<std::pair<std::string, int>, DacConnection*> connections;
};

Cache& cache() {
  // Never deleted, so an object destroyed during static destruction at exit can still release into
  // it.
  static Cache* const instance = new Cache();
  return *instance;
}

}  // namespace

ConnCacheSingleton::~ConnCacheSingleton() { release(); }

bool ConnCacheSingleton::acquire(int /*flags*/) {
  error_.clear();
  if (held_) return true;
  Cache& shared = cache();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  ++shared.users;
  held_ = true;
  return true;
}

DacConnection* ConnCacheSingleton::connect(const ZrbString& dsn, int type) {
  error_.clear();
  if (!held_) {
    error_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT)
                 .str();
    return nullptr;
  }
  Cache& shared = cache();
  // Held while a connection is opened too, so two threads asking for the same new key cannot both
  // open it.
  const std::lock_guard<std::mutex> lock(shared.mutex);
  const auto key = std::make_pair(dsn.str(), type);
  if (auto found = shared.connections.find(key); found != shared.connections.end()) {
    found->second->addRef();
    return found->second;
  }
  ZrbString text;
  const auto options = zrbGetConfigOptions();
  if (dsn.isEmpty() || options == nullptr ||
      !options->getValue("FIELDMAP/DSN/" + dsn.str(), text) || text.isEmpty()) {
    error_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_FIELDMAP_DSN_UNKNOWN, dsn)
                 .str();
    return nullptr;
  }
  const DacPtr<DacDataSource> source(dacCreateDataSource());
  if (source == nullptr) {
    error_ =
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_DATA_SOURCE_FAILED)
            .str();
    return nullptr;
  }
  ZrbString name;
  DacConnection* connection =
      source->connect(text.view(), &name) ? source->getConnection(name.view()) : nullptr;
  if (connection == nullptr) {
    error_ = source->getErrorMessage().str();
    return nullptr;
  }
  // The reference from getConnection stays with the map and addRef makes the caller's own.
  shared.connections.emplace(key, connection);
  connection->addRef();
  return connection;
}

void ConnCacheSingleton::release() {
  if (!held_) return;
  held_ = false;
  Cache& shared = cache();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  // With two holders the first release stops here at 1; the second reaches 0 and drops the map's
  // references.
  if (--shared.users > 0) return;
  for (auto& [key, connection] : shared.connections) connection->release();
  shared.connections.clear();
}
