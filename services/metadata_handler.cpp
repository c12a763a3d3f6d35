/*
 * Shared groundwork for the export and import handlers: cursor helpers for lookups, the
 * constructors that borrow stores from the owner, and the translation between database rows,
 * document properties and C++ variables. On export, a cursor's row becomes text properties of a
 * document object; on import, typed properties are read into variables the caller has preset. The
 * handler failures raised here pass through fail(), so the action log and the caller's error carry
 * the same text.
 */
#include "services/metadata_handler.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "stores/kit/store_handle.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

bool hasRow(ReposDataAccessCursor* rows) {
  const ZrReleasePtr<ReposDataAccessCursor> cursor(rows);
  return cursor != nullptr && cursor->next() == 1;
}

int lookupStep(ReposDataAccessCursor* rows, bool keyed) {
  // The condition groups as (rows != nullptr || keyed). Only a null cursor without a key skips
  // firstStep and reads as the end; a null cursor with a key still goes to firstStep, so a failed
  // query is not taken for a missing row.
  return rows != nullptr || keyed ? firstStep(rows) : kReposCursorEnd;
}

int lastRowId(ReposDataAccessCursor* cursor, std::string_view idColumn) {
  const ZrReleasePtr<ReposDataAccessCursor> rows(cursor);
  if (rows == nullptr) return -1;
  const int column = cursorColumn(*rows, idColumn);
  int id = -1;
  // The walk goes on to the last row even when the column is missing, because a failed step must
  // still be noticed. Rows with 4 and then 9 give 9.
  const bool read = readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
    if (column >= 0) id = row.getInt(column);
    return true;
  });
  // A failed step discards any id already met: after reading 4, a failure gives -2, not 4.
  return read ? id : kLookupFailed;
}

ZrbString refusalText(BaseRDAImpl* store, bool duplicate, int number) {
  if (duplicate) return zrb_get_message(__FILE__, __LINE__, kCatalogMonitorAdmin, number);
  return storeFailureText(store);
}

RepositoryMetadataHelper::RepositoryMetadataHelper(ImportExportOwner* owner)
    : owner_(owner), commonStore_(owner != nullptr ? owner->commonStore() : nullptr) {}

// Only forgets the borrowed pointers. The store belongs to the owner and may still serve its other
// handlers, so it must not be released here.
RepositoryMetadataHelper::~RepositoryMetadataHelper() {
  commonStore_ = nullptr;
  owner_ = nullptr;
}

RepositoryMetadataSerializationContext* RepositoryMetadataHelper::context() const {
  return owner_->context();
}

bool RepositoryMetadataHelper::fail(ZrbString& error, const ZrbString& text) const {
  context()->addMessage(0, text);
  error = text;
  return false;
}

// The reason is taken through the common store whichever store made the read, since the owner
// makes its stores over the repository's one data access.
bool RepositoryMetadataHelper::failRead(ZrbString& error) const {
  return fail(error, storeFailureText(commonStore_));
}

bool RepositoryMetadataHelper::requireCommonStore(std::string_view operation,
                                                  ZrbString& error) const {
  if (commonStore_ != nullptr) return true;
  return fail(error, zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                     ZRMSG_RL_SERVICE_NO_STORE, operation, "common"));
}

RepositoryMetadataExporter::RepositoryMetadataExporter(ImportExportOwner* owner, int objectId,
                                                       const ZrbString& objectUuid)
    : RepositoryMetadataHelper(owner), objectId_(objectId), objectUuid_(objectUuid) {}

RepositoryMetadataExporter::~RepositoryMetadataExporter() = default;

void RepositoryMetadataExporter::release(RepositoryMetadataExporter* handler) { delete handler; }

void RepositoryMetadataExporter::setRowProperties(RepositoryMetadataObject* object,
                                                  ReposDataAccessCursor& row) {
  setRowProperties(object, row, columnNames(row));
}

// names must come from this same cursor: a name's position in the vector is used as the column
// number to read.
void RepositoryMetadataExporter::setRowProperties(RepositoryMetadataObject* object,
                                                  ReposDataAccessCursor& row,
                                                  const std::vector<ZrbString>& names) {
  const ZrbString none("");
  for (size_t column = 0; column < names.size(); ++column) {
    const int at = static_cast<int>(column);
    object->setProperty(names[column], row.isNull(at) ? none : row.getString(at));
  }
}

std::vector<ZrbString> RepositoryMetadataExporter::columnNames(ReposDataAccessCursor& rows) {
  std::vector<ZrbString> names;
  const int columns = rows.getNumCols();
  // A negative column count would turn into a huge size_t in reserve. Clamped to 0, it gives an
  // empty list, as the loop below does not run either.
  names.reserve(static_cast<size_t>(std::max(columns, 0)));
  for (int column = 0; column < columns; ++column) names.push_back(rows.getColName(column));
  return names;
}

void RepositoryMetadataExporter::addRowValues(ReposDataAccessCursor& row, RowValues& values) {
  const int columns = row.getNumCols();
  for (int column = 0; column < columns; ++column) {
    // A plain insert would keep the value of an earlier row. With RU_ID "5" already in values, a
    // row holding "7" leaves "7"; columns this row lacks keep what they had.
    values.insert_or_assign(row.getColName(column).str(),
                            row.isNull(column) ? ZrbString("") : row.getString(column));
  }
}

MonitorObjectExporter::MonitorObjectExporter(ImportExportOwner* owner, int objectId,
                                             const ZrbString& objectUuid)
    : RepositoryMetadataExporter(owner, objectId, objectUuid),
      monitorStore_(owner != nullptr ? owner->monitorStore() : nullptr) {}

MonitorObjectExporter::~MonitorObjectExporter() = default;

RepositoryMetadataImporter::RepositoryMetadataImporter(ImportExportOwner* owner,
                                                       RepositoryMetadataObject* source,
                                                       TargetRule rule, int initialTargetId)
    : RepositoryMetadataHelper(owner),
      targetId_(initialTargetId),
      targetUuid_(""),
      source_(source) {
  if (rule != TargetRule::kApply || source == nullptr || context() == nullptr) return;
  context()->getTargetString(source, ZrbString("TARGETUUID"), targetUuid_);
  // An id given by the caller wins over the document's record: starting at 12 with TARGETID 30
  // keeps 12, while starting at 0 takes 30. The UUID above is read in both cases.
  if (targetId_ <= 0) context()->getTargetId(source, ZrbString("TARGETID"), targetId_);
}

RepositoryMetadataImporter::~RepositoryMetadataImporter() = default;

void RepositoryMetadataImporter::release(RepositoryMetadataImporter* handler) { delete handler; }

bool RepositoryMetadataImporter::makeQualifiedName(const ZrbString& name,
                                                   const ZrbString& qualifier, ZrbString& key) {
  if (name.isNull()) return false;
  // Null and empty qualifiers differ: "cpu" with "host" gives "cpu_host", with an empty qualifier
  // "cpu_", and with a null one "cpu".
  key = qualifier.isNull() ? name : zrbStringFormat("%s_%s", name, qualifier);
  return true;
}

void RepositoryMetadataImporter::readProperties(RepositoryMetadataObject* object,
                                                std::initializer_list<PropertyRead> reads) {
  for (const PropertyRead& read : reads) {
    const ZrbString name(read.name);
    // The getter is chosen at compile time from the type each pointer points to. The pointers are
    // dereferenced unchecked, so none may be null.
    std::visit(
        [&](auto* into) {
          using Target = std::remove_pointer_t<decltype(into)>;
          if constexpr (std::is_same_v<Target, ZrbString>) {
            object->getProperty(name, *into);
          } else if constexpr (std::is_same_v<Target, int>) {
            object->getIntProperty(name, *into);
          } else if constexpr (std::is_same_v<Target, double>) {
            object->getDoubleProperty(name, *into);
          } else {
            // The last branch stands for bool. A type added to PropertyTarget needs its own branch
            // before this one, or it would be handed to getBoolProperty.
            object->getBoolProperty(name, *into);
          }
        },
        read.into);
  }
}

ZrbString RepositoryMetadataImporter::unexpectedChild(RepositoryMetadataObject* parent,
                                                      std::string_view listName,
                                                      RepositoryMetadataObject* child) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                         ZRMSG_RL_IMPORT_UNEXPECTED_CHILD, child->getTypeName(), listName,
                         parent->getTypeName(), parent->getName());
}
