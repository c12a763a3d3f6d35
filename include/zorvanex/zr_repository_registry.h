#ifndef ZORVANEX_ZR_REPOSITORY_REGISTRY_H_
#define ZORVANEX_ZR_REPOSITORY_REGISTRY_H_

#include "zorvanex/zr_export.h"

/* Repositories known by name to the library's repository configuration manager, which opens
   them for RepositoryAdmin::openRepositoryByName. Names are looked up ignoring case; a name
   registered here is found before the same name in the repository-list file named by the
   configuration option REPOS/REPOSITORY_LIST. The registry is process-wide and thread-safe. */

/* The kinds of repository. */
enum ZrRepositoryType {
  /* An SQLite file; the connection is the file path. */
  ZR_REPOSITORY_FILE = 0,
  /* A database reached through a connection text; the owner is its schema. */
  ZR_REPOSITORY_DATABASE = 1
};

/* Registers (or replaces) a repository under a name. owner may be null (no owner). Returns 0,
   or -1 when name or connection is null or empty or type is not a ZrRepositoryType. */
ZR_EXTERN_C ZR_EXPORT int zrRegisterRepository(const char* name, int type, const char* connection,
                                               const char* owner);
/* Removes a registered name. Returns 0, or -1 when the name is not registered. */
ZR_EXTERN_C ZR_EXPORT int zrUnregisterRepository(const char* name);
/* Removes every registered name. Returns 0. */
ZR_EXTERN_C ZR_EXPORT int zrClearRepositoryRegistry(void);

#endif /* ZORVANEX_ZR_REPOSITORY_REGISTRY_H_ */
