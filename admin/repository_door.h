#ifndef ZORVANEX_ADMIN_REPOSITORY_DOOR_H_
#define ZORVANEX_ADMIN_REPOSITORY_DOOR_H_

// The way the library's own services reach the stores of the repository that made them: typed
// store classes over the repository's one data access, so a service calls what the store class
// offers beyond the host interface (its data access, its internal reads) without casting a store
// back down. RepositoryImpl is the one implementation; the services hold it as this interface and
// never see the rest of the repository.

class CommonRDAImpl;
class ExplorerRDAImpl;
class MetadataRDAImpl;
class MonitorRDAImpl;
class ProfileRDAImpl;

class RepositoryDoor {
 public:
  // Each call makes a new store over the repository's data access (shared, never released by the
  // store); the caller ends it with its release() before the repository. Null, nothing else done,
  // when it cannot be allocated. Called on the thread that uses the repository.
  virtual CommonRDAImpl* newCommonStore() = 0;
  virtual MetadataRDAImpl* newMetadataStore() = 0;
  virtual ExplorerRDAImpl* newExplorerStore() = 0;
  virtual MonitorRDAImpl* newMonitorStore() = 0;
  virtual ProfileRDAImpl* newProfileStore() = 0;

 protected:
  // The repository is ended through its own release(), never through this side.
  ~RepositoryDoor() = default;
};

#endif  // ZORVANEX_ADMIN_REPOSITORY_DOOR_H_
