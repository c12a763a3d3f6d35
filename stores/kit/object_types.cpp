/*
 * Maps object type names and property names to table and column names, and builds from them the
 * SELECT that reads any type in one row shape. The data is a constant table; a catalogue object is
 * only a view of it, full or empty. Lookups are linear scans that answer an unknown name with null
 * or an empty text.
 */
#include "stores/kit/object_types.h"

#include <array>

#include "dataaccess/repos_data_access.h"
#include "platform/base/zrb_format.h"

namespace {

// The catalogue, in its order; the first four are the folder-listing types.
constexpr std::array<ObjectTypeInfo, 8> kObjectTypes{{
    {kObjectTypeDataExploration, "MPRJ", "PRJ_UUID", "PRJ_ID", "PRJ_NM", "FLDR_ID", "PRJ_COMM",
     "PADATE", "PCUSER", "PMDATE", "PMUSER"},
    {kObjectTypeProfileJob, "JSETUP", "SU_UUID", "SU_ID", "SU_NAME", "FLDR_ID", "SU_DESC",
     "SU_CRDAT", "SU_CRUSR", "SU_EDDAT", "SU_EDUSR"},
    {kObjectTypeRule, "RULE", "RU_UUID", "RU_ID", "RU_DESC", "FLDR_ID", "RU_COMM", "RU_CRDAT",
     "RU_CRUSR", "RU_EDDAT", "RU_USER"},
    {kObjectTypeTask, "MJOB", "JB_CODE", "JB_ID", "JB_DESC", "FLDR_ID", "JB_COMM", "JB_CRDAT",
     "JB_CRUSR", "JB_EDDAT", "JB_EDUSR"},
    {kObjectTypeSource, "EXSRC", "ES_UUID", "ES_ID", "ES_NAME", "FLDR_ID", "ES_DESC", "ES_CRDAT",
     "ES_CRUSR", "ES_EDDAT", "ES_EDUSR"},
    {kObjectTypeDimension, "DIMENS", "UUID", "DIM_ID", "DIM_NAME", "FLDR_ID", "DIM_DESC", "CRDAT",
     "CRUSR", "EDDAT", "EDUSR"},
    {kObjectTypeDashboard, "RPTGRP", "UUID", "GRP_ID", "GRP_NAME", "FLDR_ID", "GRP_DESC", "CRDAT",
     "CRUSR", "EDDAT", "EDUSR"},
    {kObjectTypeThreshold, "THRHLD", "UUID", "THR_ID", "THR_NAME", "FLDR_ID", "THR_DESC", "CRDAT",
     "CRUSR", "EDDAT", "EDUSR"},
}};
// Counts from the start of kObjectTypes, so a row inserted among the first four changes what
// folder listings contain.
constexpr size_t kFolderListingTypeCount = 4;

struct PropertyEntry {
  std::string_view property;
  ObjectTypeInfo::ColumnAccessor accessor;
};

// Pairs each property with a getter and not a column, so one table serves every object type.
constexpr std::array<PropertyEntry, 9> kProperties{{
    {kPropertyId, &ObjectTypeInfo::getIdColumn},
    {kPropertyUUID, &ObjectTypeInfo::getUuidColumn},
    {kPropertyFolderId, &ObjectTypeInfo::getFolderIdColumn},
    {kPropertyName, &ObjectTypeInfo::getNameColumn},
    {kPropertyDesc, &ObjectTypeInfo::getDescColumn},
    {kPropertyCreatedDate, &ObjectTypeInfo::getCreatedDateColumn},
    {kPropertyCreatedUser, &ObjectTypeInfo::getCreatedUserColumn},
    {kPropertyModifiedDate, &ObjectTypeInfo::getModifiedDateColumn},
    {kPropertyModifiedUser, &ObjectTypeInfo::getModifiedUserColumn},
}};

}  // namespace

ObjectTypeInfo::ColumnAccessor ObjectTypeInfo::propertyAccessor(std::string_view property) {
  for (const PropertyEntry& entry : kProperties)
    if (entry.property == property) return entry.accessor;
  return nullptr;
}

// A null accessor must not be called, hence the test. For Rule, "Name" gives RU_DESC and "Desc"
// gives RU_COMM; "name" gives the empty text.
std::string_view ObjectTypeInfo::getPropertyColumn(std::string_view property) const {
  const ColumnAccessor accessor = propertyAccessor(property);
  return accessor == nullptr ? std::string_view() : (this->*accessor)();
}

// The store is only tested for null and not kept, so the catalogue does not depend on its
// lifetime.
ObjectTypeCatalog::ObjectTypeCatalog(const BaseRDAImpl* store) : filled_(store != nullptr) {}

// Iterates by reference so that the result points into the constant table and stays valid after a
// temporary catalogue is gone, as objectTypeOrFail needs.
const ObjectTypeInfo* ObjectTypeCatalog::find(std::string_view typeName) const {
  for (const ObjectTypeInfo& type : types())
    if (type.getTypeName() == typeName) return &type;
  return nullptr;
}

std::span<const ObjectTypeInfo> ObjectTypeCatalog::types() const {
  return filled_ ? std::span<const ObjectTypeInfo>(kObjectTypes)
                 : std::span<const ObjectTypeInfo>();
}

// Asking an empty span for its first four elements is undefined, so an empty catalogue asks for 0.
std::span<const ObjectTypeInfo> ObjectTypeCatalog::folderListingTypes() const {
  return types().first(filled_ ? kFolderListingTypeCount : 0);
}

// The order must match RepositoryObjectRow::Column, since values are read by index: modified date
// is 6 and created user 7, unlike the order of the ObjectTypeInfo constructor.
ZrbString RepositoryObjectRow::selectFrom(const ObjectTypeInfo& type, ReposDataAccess& dataAccess) {
  return zrbStringFormat("SELECT '%s' AS OBJTYPE, %s, %s, %s, %s, %s, %s, %s, %s, %s FROM %s",
                         type.getTypeName(), type.getUuidColumn(), type.getIdColumn(),
                         type.getNameColumn(), type.getFolderIdColumn(),
                         type.getCreatedDateColumn(), type.getModifiedDateColumn(),
                         type.getCreatedUserColumn(), type.getModifiedUserColumn(),
                         type.getDescColumn(), dataAccess.getTableName(type.getTableKey(), true));
}
