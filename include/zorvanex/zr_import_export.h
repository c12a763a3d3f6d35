#ifndef ZORVANEX_ZR_IMPORT_EXPORT_H_
#define ZORVANEX_ZR_IMPORT_EXPORT_H_

#include "zorvanex/zr_action_event.h"
#include "zorvanex/zr_export.h"
#include "zorvanex/zrb_string.h"

// Repository objects as documents: a profile job, rule, task, data exploration, custom metric,
// collection, source, dimension or threshold is exported into a document text and imported back
// (as a new object, or over an existing one); objects are also deleted by path. Types are named
// "ProfileJob", "Rule", "Task", "DataExploration", "CustomMetric", "Collection", "Source",
// "Dimension" and "Threshold"; an object path is its folder path, "/" and its name (see
// RepositoryFolderManager).
//
// Handed out by Repository::getImportExportManager, new on every call, and ended with release()
// before the repository. One manager serves one caller at a time; several managers may work on
// one repository from several threads, its data-access lock serialising their statements.
//
// Every operation reports failure by false with the reason in its error argument; no exception
// leaves an operation. An import or update is all or nothing: it runs in one transaction of the
// repository's data access, committed when the whole document was taken and rolled back
// otherwise (also when an exception was raised), and the change events of its writes reach the
// event manager only after the commit. On a SQLite file other writers wait for an import.
class RepositoryImportExportManager {
 protected:
  ~RepositoryImportExportManager() = default;

 public:
  // Ends the manager (the repository stays open).
  virtual void release() = 0;
  // Writes the object of that type and id into exportTarget (replaced whole only on success).
  // uuid is the object's uuid as the caller knows it (the document root is named by it). sink
  // (may be null; not owned, used during the call only) receives the action log.
  virtual bool exportObject(int id, const ZrbString& type, const ZrbString& uuid,
                            ZrbString& exportTarget, ZrbString& error,
                            RepositoryActionEvent* sink) = 0;
  // exportObject of the object of that type at the path.
  virtual bool exportObjectByPath(const ZrbString& path, const ZrbString& type,
                                  ZrbString& exportTarget, ZrbString& error) = 0;
  // Imports the document as a new object named by the path's last part, in the path's folder.
  // Refused when the folder does not exist or an object of the document's type and that name is
  // filed there already.
  virtual bool importObjectAtPath(const ZrbString& path, const ZrbString& document,
                                  ZrbString& error) = 0;
  // Deletes the object of that type at the path, with what belongs to it. False for a path that
  // names no object and for a type this manager does not handle.
  virtual bool deleteObjectByPath(const ZrbString& path, const ZrbString& type,
                                  ZrbString& error) = 0;
  // Whether exports are written indented, one element a line (true at first), or compact.
  virtual void setExportOption(bool indented) = 0;
  // Imports the document as a new object filed in folderId.
  virtual bool importObject(const ZrbString& document, int folderId, ZrbString& error) = 0;
  // Writes the document over the existing object of that type and id; the document's type must
  // be type. sink as for exportObject.
  virtual bool updateObjectFromImport(int id, const ZrbString& type, const ZrbString& uuid,
                                      const ZrbString& document, int folderId, ZrbString& error,
                                      RepositoryActionEvent* sink) = 0;
};

#endif  // ZORVANEX_ZR_IMPORT_EXPORT_H_
