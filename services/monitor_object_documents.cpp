// Sources, dimensions and thresholds as documents: the export of one row into an object, the
// inclusion of a task's dimensions and thresholds, and the import and update of the three type
// managers, each one body over a row of what the three types differ in.

#include "services/monitor_object_documents.h"

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "platform/sys/np_osinf.h"
#include "services/import_export_owner.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_monitor_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

constexpr int kMaxBands = ThresholdManagerImpl::kMaxBands;

// What an import or update writes into a row.
struct MonitorObjectValues {
  ZrbString name;
  ZrbString description;
  ZrbString user;
  ZrbString uuid;
  int folder = -1;
  int bandCount = 0;
  ZrbString names[kMaxBands];
  double starts[kMaxBands] = {};
  double ends[kMaxBands] = {};
  int colours[kMaxBands] = {};
};

using FindRow = ReposDataAccessCursor* (MonitorRDAImpl::*)(int, const ZrbString&, const ZrbString&);

// What the three types differ in.
struct MonitorObjectKind {
  const char* typeName;
  const char* noun;
  const char* idColumn;
  const char* nameColumn;
  const char* uuidColumn;
  // Read into the row's description; null: the type has none.
  const char* descriptionColumn;
  // The value an inclusion in a task export names the object by in the action log.
  const char* displayColumn;
  FindRow find;
  // A stored row is also looked for by name when the document's UUID matches none (a source is
  // looked for by name only when the document has no UUID).
  bool byNameAfterUuid;
  // A reused row's stored UUID becomes the object's name.
  bool takesStoredUuid;
  // A new row needs a name.
  bool needsName;
  bool hasBands;
  // The log level of the line telling that an import at a path renames the object.
  int renameLevel;
  bool (*insert)(MonitorRDAImpl& store, const MonitorObjectValues& values, int* id);
  bool (*update)(MonitorRDAImpl& store, int id, const MonitorObjectValues& values);
};

constexpr MonitorObjectKind kSource{
    "Source",
    "source",
    "ES_ID",
    "ES_NAME",
    "ES_UUID",
    nullptr,
    "ES_NAME",
    &MonitorRDAImpl::findSource,
    false,
    true,
    false,
    false,
    ZR_LOG_DETAIL,
    [](MonitorRDAImpl& store, const MonitorObjectValues& v, int* id) {
      return store.insertSource(v.name, v.uuid, v.user, v.folder, id);
    },
    [](MonitorRDAImpl& store, int id, const MonitorObjectValues& v) {
      return store.updateSource(id, v.name, v.user, v.folder);
    }};
constexpr MonitorObjectKind kDimension{
    "Dimension",
    "dimension",
    "DIM_ID",
    "DIM_NAME",
    "UUID",
    "DIM_DESC",
    "DIM_NAME",
    &MonitorRDAImpl::findDimension,
    true,
    false,
    true,
    false,
    ZR_LOG_DETAIL,
    [](MonitorRDAImpl& store, const MonitorObjectValues& v, int* id) {
      return store.insertDimension(v.name, v.description, v.user, v.uuid, v.folder, id);
    },
    [](MonitorRDAImpl& store, int id, const MonitorObjectValues& v) {
      return store.updateDimension(id, v.name, v.description, v.user, v.folder);
    }};
constexpr MonitorObjectKind kThreshold{
    "Threshold",
    "threshold",
    "THR_ID",
    "THR_NAME",
    "UUID",
    "THR_DESC",
    "THR_DESC",
    &MonitorRDAImpl::findThreshold,
    true,
    false,
    true,
    true,
    ZR_LOG_LEVEL3,
    [](MonitorRDAImpl& store, const MonitorObjectValues& v, int* id) {
      return store.insertThreshold(v.name, v.description, v.user, v.uuid, v.folder, v.bandCount,
                                   v.names, v.starts, v.ends, v.colours, id);
    },
    [](MonitorRDAImpl& store, int id, const MonitorObjectValues& v) {
      return store.updateThreshold(id, v.name, v.description, v.user, v.folder, v.bandCount,
                                   v.names, v.starts, v.ends, v.colours);
    }};

const MonitorObjectKind& kindOf(MonitorObjectType type) {
  switch (type) {
    case MonitorObjectType::kSource:
      return kSource;
    case MonitorObjectType::kDimension:
      return kDimension;
    case MonitorObjectType::kThreshold:
      break;
  }
  return kThreshold;
}

ZrbString noMonitorStore(const char* operation, const MonitorObjectKind& kind) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_SERVICE_NO_STORE,
                         zrbFormat("%s of a %s object", operation, kind.typeName), "monitor");
}

// The id column of the cursor's first row (and its UUID column into uuid when given); -1 when
// there is no row, kLookupFailed when the read failed (the data access keeps why). Every lookup
// here has a name or a UUID, so no cursor means its query failed.
int firstRowId(ReposDataAccessCursor* found, const MonitorObjectKind& kind, ZrbString* uuid) {
  const ReposCursorPtr rows(found);
  const int step = firstStep(rows.get());
  if (step == kReposCursorError) return kLookupFailed;
  if (step != kReposCursorRow) return -1;
  int id = -1;
  for (int column = 0; column < rows->getNumCols(); ++column) {
    const ZrbString name = rows->getColName(column);
    if (name.compare(kind.idColumn, false) == 0) {
      id = rows->getInt(column);
    } else if (uuid != nullptr && name.compare(kind.uuidColumn, false) == 0) {
      *uuid = rows->getString(column);
    }
  }
  return id;
}

// The stored row the document object stands for: by its UUID, then (as the kind says) by name,
// which also gives uuid the stored UUID. kLookupFailed when a read failed.
int findStoredId(const MonitorObjectKind& kind, MonitorRDAImpl* store, const ZrbString& name,
                 ZrbString& uuid) {
  if (!uuid.isEmpty()) {
    const int id = firstRowId((store->*kind.find)(-1, name, uuid), kind, nullptr);
    if (id != -1 || !kind.byNameAfterUuid) return id;
  }
  if (name.isEmpty()) return -1;
  return firstRowId((store->*kind.find)(-1, name, ZrbString()), kind, &uuid);
}

// The row values an import or update writes, read from the object.
MonitorObjectValues readValues(const MonitorObjectKind& kind, RepositoryMetadataObject* object,
                               const ZrbString& name, int folderId) {
  MonitorObjectValues values;
  values.name = name;
  values.description = ZrbString("");
  if (kind.descriptionColumn != nullptr) {
    object->getProperty(ZrbString(kind.descriptionColumn), values.description);
  }
  values.user = getCurrentUserName();
  values.uuid = object->getName();
  values.folder = folderId;
  if (kind.hasBands) {
    values.bandCount = ThresholdManagerImpl::readRanges(object, values.names, values.starts,
                                                        values.ends, values.colours);
  }
  return values;
}

}  // namespace

bool MonitorObjectExporter::exportSource(RepositoryMetadataObject* object, ZrbString& error) {
  return exportRow(MonitorObjectType::kSource, object, error);
}

bool MonitorObjectExporter::exportDimension(RepositoryMetadataObject* object, ZrbString& error) {
  return exportRow(MonitorObjectType::kDimension, object, error);
}

bool MonitorObjectExporter::exportThreshold(RepositoryMetadataObject* object, ZrbString& error) {
  return exportRow(MonitorObjectType::kThreshold, object, error);
}

bool MonitorObjectExporter::exportRow(MonitorObjectType type, RepositoryMetadataObject* object,
                                      ZrbString& error) {
  if (object == nullptr) return false;
  const MonitorObjectKind& kind = kindOf(type);
  objectUuid_ = object->getName();
  ZrbString name("");
  object->getProperty(ZrbString(kind.nameColumn), name);
  if (monitorStore_ == nullptr) return fail(error, noMonitorStore("export", kind));
  const ReposCursorPtr rows((monitorStore_->*kind.find)(objectId_, name, objectUuid_));
  // A row that is not there is a failure with its reason, whether the lookup failed or found
  // nothing.
  const int step = rows != nullptr ? rows->next() : kReposCursorEnd;
  if (step == kReposCursorError) return failRead(error);
  if (step != kReposCursorRow) {
    const ZrbString text = zrbStringFormat(
        "Unable to export %s, object not found with name=\"%s\" id=%d", kind.noun, name, objectId_);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    return fail(error, text);
  }
  for (int column = 0; column < rows->getNumCols(); ++column) {
    if (rows->getColName(column).compare(kind.idColumn, false) == 0) {
      objectId_ = rows->getInt(column);
    }
  }
  setRowProperties(object, *rows);
  return true;
}

bool RepositoryMetadataExporter::includeDimension(MonitorRDAImpl* store, int dimensionId,
                                                  ZrbString& error) {
  return includeMonitorObject(MonitorObjectType::kDimension, store, dimensionId, error);
}

bool RepositoryMetadataExporter::includeThreshold(MonitorRDAImpl* store, int thresholdId,
                                                  ZrbString& error) {
  return includeMonitorObject(MonitorObjectType::kThreshold, store, thresholdId, error);
}

bool RepositoryMetadataExporter::includeMonitorObject(MonitorObjectType type, MonitorRDAImpl* store,
                                                      int id, ZrbString& error) {
  const MonitorObjectKind& kind = kindOf(type);
  if (store == nullptr) return fail(error, noMonitorStore("export", kind));
  RowValues values;
  {
    const ReposCursorPtr rows((store->*kind.find)(id, ZrbString(""), ZrbString("")));
    if (rows != nullptr && !readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
          addRowValues(row, values);
          return true;
        })) {
      return failRead(error);
    }
  }
  RepositoryMetadataObject* object = context()->getObject(
      ZrbString(kind.typeName), ZrbString(kind.idColumn), values[kind.idColumn]);
  if (object == nullptr) return true;
  for (const auto& [column, value] : values) {
    object->setProperty(ZrbString(column), value);
    if (column == kind.uuidColumn) object->setName(value);
  }
  const ZrbString& display = values[kind.displayColumn];
  if (!display.isEmpty()) {
    context()->addMessage(2, zrbStringFormat("Including %s \"%s\" with task", kind.noun, display));
  }
  MonitorObjectExporter* exporter =
      new (std::nothrow) MonitorObjectExporter(owner(), id, values[kind.uuidColumn]);
  if (exporter == nullptr) return true;
  const bool exported = exporter->exportRow(type, object, error);
  RepositoryMetadataExporter::release(exporter);
  return exported;
}

MonitorObjectManagerImpl::MonitorObjectManagerImpl(ImportExportOwner* owner,
                                                   const TypeManagerRow& row,
                                                   MonitorObjectType type)
    : TypeManagerImpl(owner, row), type_(type) {}

bool MonitorObjectManagerImpl::importObject(RepositoryMetadataObject* root, int folderId,
                                            const ZrbString& newName, ZrbString& error) {
  const MonitorObjectKind& kind = kindOf(type_);
  MonitorRDAImpl* const store = obtainMonitorStore("import", error);
  if (store == nullptr) return false;
  ZrbString name("");
  root->getProperty(ZrbString(kind.nameColumn), name);
  ZrbString uuid = root->getName();
  const int found = findStoredId(kind, store, name, uuid);
  if (found == kLookupFailed) {
    error = zrbStringFormat("Unable to look up %s object \"%s\" during import: %s", kind.noun, name,
                            storeFailureText(store));
    context()->addMessage(0, error);
    return false;
  }
  if (found != -1) {
    context()->setTargetId(root, ZrbString("TARGETID"), found);
    if (kind.takesStoredUuid) root->setName(uuid);
    return true;
  }
  if (!newName.isEmpty()) {
    ZR_LOG(owner_->logger(), kind.renameLevel,
           "Changing %s Name from original \"%s\" to new \"%s\" on import.", kind.noun, name,
           newName);
    name = newName;
  }
  if (kind.needsName && name.isEmpty()) {
    error = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                            ZRMSG_RL_IMPORT_OBJECT_WITHOUT_NAME, kind.typeName, root->getName(),
                            kind.nameColumn);
    context()->addMessage(0, error);
    return false;
  }
  const MonitorObjectValues values = readValues(kind, root, name, folderId);
  int id = -1;
  if (!kind.insert(*store, values, &id) || id < 1) {
    error = zrbStringFormat("Unable to create %s object \"%s\" during import:  %s", kind.noun, name,
                            storeFailureText(store));
    context()->addMessage(0, error);
    return false;
  }
  context()->setTargetId(root, ZrbString("TARGETID"), id);
  recordObjectInfo(root, id, values.uuid, zrbFormat("Created %s import object", kind.noun));
  MonitorObjectImporter importer(owner_, root);
  return type_ == MonitorObjectType::kSource ? importer.importSourceContents(folderId, error)
                                             : importer.importContents(folderId, error);
}

bool MonitorObjectManagerImpl::updateObject(RepositoryMetadataObject* root, int id,
                                            const ZrbString& uuid, int folderId,
                                            const ZrbString& name, ZrbString& error) {
  const MonitorObjectKind& kind = kindOf(type_);
  MonitorRDAImpl* const store = obtainMonitorStore("update", error);
  if (store == nullptr) return false;
  if (id < 1) return true;
  ZrbString documentName("");
  root->getProperty(ZrbString(kind.nameColumn), documentName);
  const ZrbString chosenName = chooseName(kind.typeName, documentName, name);
  // The uuid is not stored by an update: the decision shows in the action log only.
  const auto findByUuid = [&](const ZrbString& documentUuid) {
    return lastRowId((store->*kind.find)(-1, ZrbString(""), documentUuid), kind.idColumn);
  };
  if (!chooseUuid(kind.typeName, root->getName(), uuid, id, findByUuid, store, error)) {
    return false;
  }
  const bool updated = kind.update(*store, id, readValues(kind, root, chosenName, folderId));
  if (!updated) {
    const ZrbString reason = storeFailureText(store);
    error = reason.isEmpty()
                ? zrbStringFormat("Error updating %s in database", kind.noun)
                : zrbStringFormat("Error updating %s in database: %s", kind.noun, reason);
    context()->addMessage(0, error);
  }
  // The contents step runs whether or not the row was written; neither type has contents.
  MonitorObjectImporter importer(owner_, root);
  if (type_ == MonitorObjectType::kSource) {
    importer.importSourceContents(folderId, error);
  } else {
    importer.importContents(folderId, error);
  }
  return updated;
}

int DimensionManagerImpl::findDimensionId(MonitorRDAImpl* store, const ZrbString& name,
                                          ZrbString& uuid) {
  return findStoredId(kDimension, store, name, uuid);
}

int ThresholdManagerImpl::findThresholdId(MonitorRDAImpl* store, const ZrbString& name,
                                          ZrbString& uuid) {
  return findStoredId(kThreshold, store, name, uuid);
}

int ThresholdManagerImpl::readRanges(RepositoryMetadataObject* object, ZrbString names[kMaxBands],
                                     double starts[kMaxBands], double ends[kMaxBands],
                                     int colours[kMaxBands]) {
  int count = 0;
  for (int band = 0; band < kMaxBands; ++band) {
    const ZrbString nameKey = zrbStringFormat("NAME_%d", band);
    const ZrbString startKey = zrbStringFormat("START_%d", band);
    const ZrbString endKey = zrbStringFormat("END_%d", band);
    const ZrbString colourKey = zrbStringFormat("COLOR_%d", band);
    ZrbString name("");
    ZrbString start("");
    ZrbString end("");
    ZrbString colour("");
    object->getProperty(nameKey, name);
    object->getProperty(startKey, start);
    object->getProperty(endKey, end);
    object->getProperty(colourKey, colour);
    if (name.isEmpty() && start.isEmpty() && end.isEmpty() && colour.isEmpty()) break;
    names[band] = name;
    starts[band] = 0.0;
    ends[band] = 0.0;
    colours[band] = 0;
    // Typed reads: a value that does not read is noted by the context, which refuses the import.
    object->getDoubleProperty(startKey, starts[band]);
    object->getDoubleProperty(endKey, ends[band]);
    object->getIntProperty(colourKey, colours[band]);
    ++count;
  }
  return count;
}

MonitorObjectImporter::MonitorObjectImporter(ImportExportOwner* owner,
                                             RepositoryMetadataObject* source)
    : RepositoryMetadataImporter(owner, source, TargetRule::kNone) {}

bool MonitorObjectImporter::importSourceContents(int /*folderId*/, ZrbString& /*error*/) {
  return source_ != nullptr;
}

bool MonitorObjectImporter::importContents(int /*folderId*/, ZrbString& /*error*/) { return true; }
