#ifndef ZORVANEX_PLATFORM_CONNCACHE_CONN_CACHE_SINGLETON_H_
#define ZORVANEX_PLATFORM_CONNCACHE_CONN_CACHE_SINGLETON_H_

// The process-wide cache of connections to named data sources (DSNs), through which the field
// mappings reach the external tables they write into.
//
// A DSN's connection text is the configuration option "FIELDMAP/DSN/<dsn>" (any text the
// connection library takes, ZRXTYPE naming the driver). One connection is kept per DSN and
// connection type and shared by every user of the cache; it stays open while any object holds
// the cache, and the last release closes it. The type (0 to 3) only tells cached connections
// apart.
//
// One object is used by one thread at a time; objects of several threads share the cache under
// its lock. A connection handed out is shared: a caller uses it, and its statements, on one
// thread at a time and ends its use with DacConnection::release.

#include <string>

#include "platform/dac/dac.h"
#include "zorvanex/zrb_string.h"

class ConnCacheSingleton {
 public:
  ConnCacheSingleton() = default;
  // Releases the cache when it is still held.
  ~ConnCacheSingleton();
  ConnCacheSingleton(const ConnCacheSingleton&) = delete;
  ConnCacheSingleton& operator=(const ConnCacheSingleton&) = delete;

  // Joins the cache (flags are not read). False, with the reason in getErrorMessage, when the
  // connection library cannot be reached; a second call while holding it changes nothing.
  bool acquire(int flags);
  // The connection of dsn for a connection type, opened on the first request and shared after
  // that; the caller holds one reference and ends it with DacConnection::release. Null, with the
  // reason in getErrorMessage, when the cache is not held, no connection text is configured for
  // the DSN (RL1740 naming it) or the connection fails (the connection library's reason).
  DacConnection* connect(const ZrbString& dsn, int type);
  // Why the last acquire or connect failed.
  ZrbString getErrorMessage() const { return ZrbString(error_); }
  // Leaves the cache; the last object to leave closes the cached connections.
  void release();

 private:
  bool held_ = false;
  std::string error_;
};

#endif  // ZORVANEX_PLATFORM_CONNCACHE_CONN_CACHE_SINGLETON_H_
