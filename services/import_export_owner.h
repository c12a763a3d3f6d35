#ifndef ZORVANEX_SERVICES_IMPORT_EXPORT_OWNER_H_
#define ZORVANEX_SERVICES_IMPORT_EXPORT_OWNER_H_

// What the type managers and the handlers of one import or export need from the import/export
// manager that runs them: its serialization context and logger, the serialization of a finished
// document, the path of an object, and the stores of the call. The manager implements it; the
// type managers and handlers see only this side, so they never include the manager.

#include "platform/log/zr_log.h"
#include "platform/reposres/zr_metadata_document.h"
#include "zorvanex/zrb_string.h"

class CommonRDAImpl;
class ExplorerRDAImpl;
class MonitorRDAImpl;
class ProfileRDAImpl;

class ImportExportOwner {
 public:
  // Null when the document library gave none.
  virtual RepositoryMetadataSerializationContext* context() const = 0;
  virtual ZrLogger* logger() const = 0;
  // Writes root into exportTarget with the export option; progress lines at level 2. The
  // export's last use of the context: it is reset after, whatever the result.
  virtual bool serializeObject(RepositoryMetadataObject* root, ZrbString& exportTarget,
                               ZrbString& error) = 0;
  // The object's path; when it cannot be built, RL1591 is logged and the path is
  // "[UNKNOWN type Id=id UUID=uuid]". Empty when there is no folder manager.
  virtual ZrbString objectPathOrUnknown(int id, const ZrbString& type, const ZrbString& uuid) = 0;

  // Whether the manager was made over a repository (without one it reaches no store).
  virtual bool hasRepository() const = 0;
  // The manager's store of each kind, made over the repository's data access when first asked
  // for and kept until the manager is released: every type manager and handler of the manager
  // works on the same store, so an import's writes run on the store whose transaction the manager
  // holds. Borrowed, never released by the caller. Null without a repository or when the store
  // cannot be allocated. Called on the thread that uses the manager.
  virtual CommonRDAImpl* commonStore() = 0;
  virtual MonitorRDAImpl* monitorStore() = 0;
  virtual ExplorerRDAImpl* explorerStore() = 0;
  virtual ProfileRDAImpl* profileStore() = 0;

 protected:
  // The manager is ended through its own release(), never through this side.
  ~ImportExportOwner() = default;
};

#endif  // ZORVANEX_SERVICES_IMPORT_EXPORT_OWNER_H_
