// Custom metrics as documents: a CUSTM row with its fields (CMFLD) is exported as a
// "CustomMetric" object with a "Fields" list, on its own or inside another object's
// "CustomMetrics"; an import reuses a stored metric or creates one with its fields.

#include <set>
#include <string>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/messages/zrb_messages.h"
#include "services/import_export_owner.h"
#include "services/metadata_handler.h"
#include "services/object_managers.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

constexpr const char* kCustomMetric = "CustomMetric";

// A text column of the row; a NULL reads as a null text.
ZrbString nullableText(ReposDataAccessCursor& row, int column) {
  // A column the cursor lacks (index -1 from cursorColumn) reads like a NULL, so callers pass the
  // index on without checking it.
  if (column < 0 || row.isNull(column)) return ZrbString();
  return row.getString(column);
}

// A metric field's type as the document gives it: an empty one is none, as a NULL column is
// exported empty.
ZrbString fieldType(RepositoryMetadataObject* field) {
  ZrbString type;
  field->getProperty(ZrbString("CM_TYPE"), type);
  // The null text matters to importCustomMetricFields: a stored NULL type comes out of
  // nullableText as null too, so both sides build their key from the same value.
  if (type.isEmpty()) type.setNull();
  return type;
}

// Why insertCustomMetric gave no id: the name another metric holds, else the store's reason.
ZrbString metricInsertFailure(CommonRDAImpl& store, const ZrbString& name) {
  // Asks the store a second time, after the failed insert, whether the name is held. An empty name
  // skips that query: as a filter it would list every metric and any row would pass for a
  // duplicate.
  return refusalText(&store, !name.isEmpty() && hasRow(store.getCustomMetrics(name)),
                     ZRMSG_MA_DUPLICATE_METRIC);
}

}  // namespace

// Hands id, name and uuid to one lookup, takes its first row, copies the row's columns into root
// as properties and then exports the fields.
bool RepositoryMetadataExporter::exportCustomMetric(RepositoryMetadataObject* root,
                                                    ZrbString& error) {
  // The root object's name is its uuid, and the lookup below gets it as such.
  objectUuid_ = root->getName();
  ZrbString name("");
  root->getProperty(ZrbString("CM_DESC"), name);
  if (!requireCommonStore("export of a custom metric", error)) return false;
  const ZrReleasePtr<ReposDataAccessCursor> metric(
      commonStore()->findCustomMetric(objectId_, name, objectUuid_));
  // A metric without a row is not exported as an empty document: nothing of it was found.
  const int step = metric != nullptr ? metric->next() : kReposCursorEnd;
  // A failed read is kept apart from an empty result, so that only a lookup that really ended
  // without a row is reported as not found.
  if (step == kReposCursorError) return failRead(error);
  if (step != kReposCursorRow) {
    const ZrbString text = zrbStringFormat(
        "Unable to export custom metric, object not found with name=\"%s\" id=%d", name, objectId_);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    return fail(error, text);
  }
  setRowProperties(root, *metric);
  const int idColumn = cursorColumn(*metric, "CM_ID");
  // The fields are read by the id of the row that was found, which replaces the id the export
  // began with. Without a CM_ID column the earlier id stays.
  if (idColumn >= 0) objectId_ = metric->getInt(idColumn);
  return exportCustomMetricFields(root, objectId_, error);
}

// Walks the field rows of one metric and adds an object for each to the metric's "Fields" list.
// Both exportCustomMetric and exportCustomMetrics end in it, after the metric's own properties are
// set.
bool RepositoryMetadataExporter::exportCustomMetricFields(RepositoryMetadataObject* customMetric,
                                                          int customMetricId, ZrbString& error) {
  if (customMetric == nullptr || commonStore() == nullptr) return true;
  const ZrReleasePtr<ReposDataAccessCursor> fields(readCustomMetricFields(customMetricId));
  if (fields == nullptr) {
    const ZrbString text =
        zrbStringFormat("Unable to find fields for custom metric=%d", customMetricId);
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", text);
    context()->addMessage(3, text);
    return true;
  }
  const ZrbString list("Fields");
  const int nameColumn = cursorColumn(*fields, "CM_FLDNM");
  for (int step; (step = fields->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    // The field gets a new uuid on each export, so two exports of one metric differ there. The
    // import does not compare these uuids: it tells fields apart by CM_FLDNM and CM_TYPE.
    RepositoryMetadataObject* field =
        context()->createObject(ZrbString("CustomMetricField"), zrbGetUUID());
    // A row the context makes no object for is left out, and the walk goes on with the next.
    if (field == nullptr) continue;
    setRowProperties(field, *fields);
    customMetric->addChild(list, field);
    context()->addMessage(3, zrbStringFormat("Including custom metric field in export, name=%s",
                                             nullableText(*fields, nameColumn)));
  }
  return true;
}

// Adds the metrics found for an id to the "CustomMetrics" list of another object, each with its
// fields. Finding no row is a success here, while exportCustomMetric, whose root is the metric
// itself, refuses.
bool RepositoryMetadataExporter::exportCustomMetrics(RepositoryMetadataObject* parent,
                                                     int customMetricId, ZrbString& error) {
  if (parent == nullptr || commonStore() == nullptr) return true;
  const ZrReleasePtr<ReposDataAccessCursor> metrics(
      commonStore()->findCustomMetric(customMetricId, ZrbString(""), ZrbString("")));
  if (metrics == nullptr) return true;
  const int idColumn = cursorColumn(*metrics, "CM_ID");
  const int uuidColumn = cursorColumn(*metrics, "CM_UUID");
  const int nameColumn = cursorColumn(*metrics, "CM_DESC");
  bool result = true;
  for (int step; (step = metrics->next()) != kReposCursorEnd;) {
    if (step != kReposCursorRow) return failRead(error);
    const ZrbString uuid = nullableText(*metrics, uuidColumn);
    // The id is held as text because getObject matches a property by its text; asInt turns it back
    // into a number for the field query.
    const ZrbString idText = nullableText(*metrics, idColumn);
    // A row with a uuid gets an object of that name. One without is asked for by its id: CM_ID 7
    // asks for the "CustomMetric" object whose CM_ID is "7", so a second parent using metric 7
    // gets the same object.
    RepositoryMetadataObject* metric =
        !uuid.isEmpty()
            ? context()->createObject(ZrbString(kCustomMetric), uuid)
            : context()->getObject(ZrbString(kCustomMetric), ZrbString("CM_ID"), idText);
    if (metric == nullptr) continue;
    // A metric without a uuid is one object per document: met again, it is in place with its
    // fields already.
    ZrbString filled;
    // This has to be asked before setRowProperties, which sets CM_DESC from the row: asked after
    // it, a new object would look exported already and its fields would be left out. Only the
    // answer counts; the text read into filled is not used.
    const bool exportedBefore = metric->getProperty(ZrbString("CM_DESC"), filled);
    setRowProperties(metric, *metrics);
    // The metric is listed under this parent even when it was exported before; only its fields are
    // not added again.
    parent->addChild(ZrbString("CustomMetrics"), metric);
    context()->addMessage(
        2, zrbStringFormat("Export custom metric desc=%s", nullableText(*metrics, nameColumn)));
    if (!exportedBefore) result = exportCustomMetricFields(metric, idText.asInt(), error);
  }
  return result;
}

// Deals with the fields alone: the manager has already inserted or updated the metric's own row
// when it calls this.
bool RepositoryMetadataImporter::importCustomMetric(int /*folderId*/, ZrbString& error,
                                                    bool created) {
  if (source_ == nullptr) return false;
  if (!requireCommonStore("import of a custom metric", error)) return false;
  // An update replaces the metric's fields; a new metric has none to drop.
  if (!created && !commonStore()->clearCustomMetric(targetId_)) {
    return fail(error, zrbStringFormat("Error clearing existing custom metric: %s",
                                       storeFailureText(commonStore())));
  }
  return importCustomMetricFields(source_, targetId_, error);
}

// Adds the document's fields that the metric does not have yet. The stored fields are first
// gathered as keys made of name and type, then each child is inserted only if its key is new. This
// lets the method run on new metrics and stored ones alike.
bool RepositoryMetadataImporter::importCustomMetricFields(RepositoryMetadataObject* source,
                                                          int customMetricId, ZrbString& error) {
  if (source == nullptr) return true;
  if (!requireCommonStore("import of custom metric fields", error)) return false;
  // The list is fetched only to learn whether there is one, and is released when this if ends;
  // forEachChild finds it again by its name.
  if (ZrReleasePtr<RepositoryMetadataObjectList> fields(source->getChildList(ZrbString("Fields")));
      fields == nullptr) {
    ZR_LOG(owner()->logger(), ZR_LOG_INFO, "No custom metric fields found to import.");
    return true;
  }
  // The metric's fields as stored; a stored metric's listing gives no cursor only when its query
  // failed.
  std::set<std::string> known;
  const ZrReleasePtr<ReposDataAccessCursor> stored(
      commonStore()->getCustomMetricFields(customMetricId));
  // With a negative id there is no stored metric to list, so a missing cursor is no error and
  // known stays empty.
  if (stored == nullptr && customMetricId >= 0) {
    return fail(error, zrbStringFormat("Error reading fields of custom metric: %s",
                                       storeFailureText(commonStore())));
  }
  if (stored != nullptr) {
    const int nameColumn = cursorColumn(*stored, "CM_FLDNM");
    const int typeColumn = cursorColumn(*stored, "CM_TYPE");
    const bool read = readEveryRow(*stored, [&](ReposDataAccessCursor& row) {
      ZrbString key;
      // The key is built by the same call as for the document's fields below, since the two are
      // compared as plain strings. A row that yields no key is passed over.
      if (makeQualifiedName(nullableText(row, nameColumn), nullableText(row, typeColumn), key)) {
        known.insert(key.str());
      }
      return true;
    });
    // A list read only in part is not used: a stored field missing from known would be inserted
    // again.
    if (!read) {
      return fail(error, zrbStringFormat("Error reading fields of custom metric: %s",
                                         storeFailureText(commonStore())));
    }
  }
  // A false answer from the callback ends the walk, so the first field that fails stops the
  // import. Fields inserted before it are not taken back here.
  return forEachChild(
      source, "Fields", "CustomMetricField", error, [&](RepositoryMetadataObject* field) {
        ZrbString name("");
        field->getProperty(ZrbString("CM_FLDNM"), name);
        // A nameless field refuses the import instead of being skipped, and the message names both
        // the field and the metric it belongs to.
        if (name.isEmpty()) {
          return fail(error, zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                             ZRMSG_RL_IMPORT_CHILD_WITHOUT_VALUE,
                                             field->getTypeName(), field->getName(), "Fields",
                                             source->getTypeName(), source->getName(), "CM_FLDNM"));
        }
        const ZrbString type = fieldType(field);
        ZrbString key;
        makeQualifiedName(name, type, key);
        // A field the metric has already counts as imported, so going through the same fields
        // again inserts nothing.
        if (known.count(key.str()) > 0) return true;
        context()->addMessage(
            2, zrbStringFormat("Creating custom metric field \"%s\", type=%s for custom metric "
                               "import.",
                               name, type.isNull() ? ZrbString("") : type));
        // The store is given the type as it is, null included; only the message above shows a null
        // type as empty text.
        if (!commonStore()->insertCustomMetricField(customMetricId, name, type)) {
          return fail(error, zrbStringFormat("Error creating field for custom metric: %s",
                                             storeFailureText(commonStore())));
        }
        // Also guards against repeats within the document: if it lists the same name and type
        // twice, the first is inserted and the second is skipped as known.
        known.insert(key.str());
        return true;
      });
}

// Finds the stored metric for one embedded in another object, in three steps: the target id kept
// for the object, a lookup by name, an insert. True does not promise an id: a metric without a
// name leaves id at -1, and a null customMetric leaves it untouched.
bool RepositoryMetadataImporter::findOrCreateCustomMetric(RepositoryMetadataObject* customMetric,
                                                          int& id, ZrbString& error) {
  if (customMetric == nullptr) return true;
  id = -1;
  context()->getTargetId(customMetric, ZrbString("TARGETID"), id);
  // An object resolved earlier in the import ends here, before any query and without going through
  // its fields again.
  if (id >= 0) return true;
  // Set again because getTargetId was given id to write to; from here on, -1 means that no stored
  // metric was found.
  id = -1;
  ZrbString name("");
  ZrbString expression("");
  ZrbString preExpression("");
  ZrbString postExpression("");
  readProperties(customMetric, {{"CM_DESC", &name},
                                {"CM_EXP", &expression},
                                {"CM_PREXP", &preExpression},
                                {"CM_POSTXP", &postExpression}});
  // No name names no metric (an empty filter would list them all).
  if (name.isEmpty()) return true;
  if (!requireCommonStore("import of a custom metric", error)) return false;
  {
    // A lookup by a name gives no cursor only when its query failed.
    const ZrReleasePtr<ReposDataAccessCursor> stored(commonStore()->getCustomMetrics(name));
    const int step = firstStep(stored.get());
    if (step == kReposCursorError) {
      return fail(error, zrbStringFormat("Error looking up custom metric \"%s\" for import: %s",
                                         name, storeFailureText(commonStore())));
    }
    // Only the first row of that name is used. Without a row, or without a CM_ID column, id stays
    // -1 and the metric is created below.
    const int idColumn = step == kReposCursorRow ? cursorColumn(*stored, "CM_ID") : -1;
    if (idColumn >= 0) id = stored->getInt(idColumn);
  }
  if (id == -1) {
    context()->addMessage(2, zrbStringFormat("Creating custom metric \"%s\" for import.", name));
    // The order is pre-expression, expression, post-expression. All are plain texts, so swapping
    // two would still compile and store them in the wrong places.
    id = commonStore()->insertCustomMetric(name, preExpression, expression, postExpression);
    if (id == -1) {
      const ZrbString text = zrbStringFormat("Error creating custom metric for import: %s",
                                             metricInsertFailure(*commonStore(), name));
      ZR_LOG(owner()->logger(), ZR_LOG_ERROR, "%s", text);
      return fail(error, text);
    }
  } else {
    context()->addMessage(2,
                          zrbStringFormat("Using existing custom metric \"%s\" for import.", name));
  }
  // Fields new to a metric found by name are added to it too.
  const bool result = importCustomMetricFields(customMetric, id, error);
  // Kept whatever the field import answered, because the metric itself is stored by now.
  context()->setTargetId(customMetric, ZrbString("TARGETID"), id);
  return result;
}

// Imports a document whose root is a metric. The lookup goes by the document's own name and uuid,
// so newName plays no part in finding a stored metric and applies only when one is created.
bool CustomMetricManagerImpl::importObject(RepositoryMetadataObject* root, int folderId,
                                           const ZrbString& newName, ZrbString& error) {
  CommonRDAImpl* const store = obtainCommonStore("import", error);
  if (store == nullptr) return false;
  ZrbString documentName("");
  root->getProperty(ZrbString("CM_DESC"), documentName);
  int id = -1;
  {
    // A lookup by a name or uuid gives no cursor only when its query failed.
    const ZrReleasePtr<ReposDataAccessCursor> stored(
        store->findCustomMetric(-1, documentName, root->getName()));
    // Tells lookupStep whether there was anything to search by. Without a name and a uuid, a
    // missing cursor need not mean that the query failed.
    const bool keyed = !documentName.isEmpty() || !root->getName().isEmpty();
    const int step = lookupStep(stored.get(), keyed);
    if (step == kReposCursorError) {
      error = zrbStringFormat("Error looking up custom metric \"%s\" for import: %s", documentName,
                              storeFailureText(store));
      context()->addMessage(0, error);
      return false;
    }
    if (step == kReposCursorRow) {
      const int idColumn = cursorColumn(*stored, "CM_ID");
      const int uuidColumn = cursorColumn(*stored, "CM_UUID");
      if (idColumn >= 0) id = stored->getInt(idColumn);
      // The root takes over the stored uuid, which may differ from the document's when the metric
      // was found by its name.
      if (uuidColumn >= 0) root->setName(stored->getString(uuidColumn));
    }
  }
  // A stored metric is reused as it is.
  if (id != -1) {
    // Returning here leaves the document's fields unread, whereas findOrCreateCustomMetric adds
    // missing fields to a metric it reuses.
    context()->setTargetId(root, ZrbString("TARGETID"), id);
    return true;
  }
  ZrbString name;
  // A false answer ends the import before anything is written to the store.
  if (!importName(root, "CM_DESC", newName,
                  "Changing custom metric Name from original \"%s\" to new \"%s\" on import.", name,
                  error)) {
    return false;
  }
  ZrbString preExpression("");
  ZrbString expression("");
  ZrbString postExpression("");
  RepositoryMetadataImporter::readProperties(
      root,
      {{"CM_POSTXP", &postExpression}, {"CM_PREXP", &preExpression}, {"CM_EXP", &expression}});
  id = store->insertCustomMetric(name, preExpression, expression, postExpression);
  if (id == -1 || id == 0) {
    error = metricInsertFailure(*store, name);
    context()->addMessage(0, error);
    return false;
  }
  // The new id is kept for root before the importer is built, as the importer is given no id of
  // its own.
  context()->setTargetId(root, ZrbString("TARGETID"), id);
  recordObjectInfo(root, id, root->getName(), "Created custom metric import object");
  RepositoryMetadataImporter importer(owner_, root);
  // The last argument says the metric was created just now, so the step that clears existing
  // fields is skipped.
  return importer.importCustomMetric(folderId, error, true);
}

// The uuid is settled first because that step can refuse the update, then the metric's row is
// written, and the fields come last.
bool CustomMetricManagerImpl::updateObject(RepositoryMetadataObject* root, int id,
                                           const ZrbString& uuid, int folderId,
                                           const ZrbString& name, ZrbString& error) {
  CommonRDAImpl* const store = obtainCommonStore("update", error);
  if (store == nullptr) return false;
  // Ids below 1 name no stored metric, so there is nothing to update and the call succeeds.
  if (id < 1) return true;
  ZrbString documentName("");
  ZrbString preExpression("");
  ZrbString expression("");
  ZrbString postExpression("");
  RepositoryMetadataImporter::readProperties(root, {{"CM_DESC", &documentName},
                                                    {"CM_PREXP", &preExpression},
                                                    {"CM_EXP", &expression},
                                                    {"CM_POSTXP", &postExpression}});
  const ZrbString chosenName = chooseName(kCustomMetric, documentName, name);
  // A document without a uuid keeps the metric's own.
  const ZrbString documentUuid = root->getName().isEmpty() ? uuid : root->getName();
  // The id of -1 and the empty name leave the uuid as the only thing to search by.
  const auto findByUuid = [&](const ZrbString& held) {
    return lastRowId(store->findCustomMetric(-1, ZrbString(""), held), "CM_ID");
  };
  const std::optional<ZrbString> chosenUuid =
      chooseUuid(kCustomMetric, documentUuid, uuid, id, findByUuid, store, error);
  // No value means the uuid was refused; leaving here keeps the stored row as it was.
  if (!chosenUuid) return false;
  if (!store->updateCustomMetric(id, chosenName, preExpression, expression, postExpression,
                                 *chosenUuid)) {
    const ZrbString reason = storeFailureText(store);
    // The store may have no reason to give, and the message is then a whole sentence instead of
    // one ending in a bare colon.
    error = reason.isEmpty()
                ? ZrbString("Error updating custom metric in database")
                : zrbStringFormat("Error updating custom metric in database: %s", reason);
    context()->addMessage(0, error);
    return false;
  }
  RepositoryMetadataImporter importer(owner_, root);
  return importer.importCustomMetric(folderId, error);
}
