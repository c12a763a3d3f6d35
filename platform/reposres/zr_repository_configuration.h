#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_REPOSITORY_CONFIGURATION_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_REPOSITORY_CONFIGURATION_H_

#include "zorvanex/zr_repository_registry.h"
#include "zorvanex/zrb_string.h"

// How one named repository is reached.
class RepositoryConfiguration {
 public:
  // ZR_REPOSITORY_FILE (0): the connection is an SQLite file path; ZR_REPOSITORY_DATABASE (1):
  // the connection is a connection text and the owner its schema (may be empty).
  virtual int getType() const = 0;
  virtual ZrbString getConnection() const = 0;
  virtual ZrbString getOwner() const = 0;
  // Frees the configuration.
  virtual void release() = 0;

 protected:
  virtual ~RepositoryConfiguration() = default;
};

// Finds repositories by name, ignoring case: first among the names hosts and tests registered
// (zr_repository_registry.h), then in the repository-list file named by the configuration
// option REPOS/REPOSITORY_LIST, read anew on every lookup. A list file that cannot be read is
// logged and treated as listing nothing.
class RepositoryConfigurationManager {
 public:
  // A new configuration the caller releases, or null when the name is not known.
  virtual RepositoryConfiguration* findRepository(const ZrbString& name) = 0;
  // Nothing to free: the manager lives as long as the process, so callers may release it or not.
  virtual void release() = 0;

 protected:
  virtual ~RepositoryConfigurationManager() = default;
};

// The process's manager (never null).
RepositoryConfigurationManager* getRepositoryConfigurationManager();

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_REPOSITORY_CONFIGURATION_H_
