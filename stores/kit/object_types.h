#ifndef ZORVANEX_STORES_KIT_OBJECT_TYPES_H_
#define ZORVANEX_STORES_KIT_OBJECT_TYPES_H_

// Repository objects filed in folders live in eight tables with different column names. The
// object type catalogue maps each type name to its table and to the nine columns every such
// object has, so any object can be read in one row shape (RepositoryObjectRow), moved between
// folders and named by a path.

#include <span>
#include <string_view>

#include "zorvanex/zrb_string.h"

class BaseRDAImpl;
class ReposDataAccess;

// A text fixed at compile time. The constants below are constant-initialised, so any code that
// runs during static initialisation (or after static destruction) may read them; they convert to
// ZrbString where an operation takes one.
class ZrbConstText {
 public:
  consteval explicit ZrbConstText(const char* text) : text_(text) {}
  constexpr std::string_view view() const { return text_; }
  constexpr const char* c_str() const { return text_.data(); }   // the literal's own NUL follows
  operator ZrbString() const { return ZrbString(text_); }        // NOLINT: used as a ZrbString
  constexpr operator std::string_view() const { return text_; }  // NOLINT
  friend bool operator==(ZrbConstText a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(ZrbConstText a, const ZrbString& b) { return b == a.text_; }

 private:
  std::string_view text_;
};

// The names of the properties every folder-filed object type has.
inline constexpr ZrbConstText kPropertyId{"Id"};
inline constexpr ZrbConstText kPropertyUUID{"UUID"};
inline constexpr ZrbConstText kPropertyFolderId{"FolderId"};
inline constexpr ZrbConstText kPropertyName{"Name"};
inline constexpr ZrbConstText kPropertyDesc{"Desc"};
inline constexpr ZrbConstText kPropertyCreatedDate{"CreatedDate"};
inline constexpr ZrbConstText kPropertyCreatedUser{"CreatedUser"};
inline constexpr ZrbConstText kPropertyModifiedDate{"ModifiedDate"};
inline constexpr ZrbConstText kPropertyModifiedUser{"ModifiedUser"};

// The repository object type names: the keys of locks, events, folder listings, lineage and
// import/export. "Field" and "CustomMetric" have no table in the catalogue.
inline constexpr ZrbConstText kObjectTypeDataExploration{"DataExploration"};
inline constexpr ZrbConstText kObjectTypeProfileJob{"ProfileJob"};
inline constexpr ZrbConstText kObjectTypeRule{"Rule"};
inline constexpr ZrbConstText kObjectTypeTask{"Task"};
inline constexpr ZrbConstText kObjectTypeSource{"Source"};
inline constexpr ZrbConstText kObjectTypeField{"Field"};
inline constexpr ZrbConstText kObjectTypeCustomMetric{"CustomMetric"};
inline constexpr ZrbConstText kObjectTypeDimension{"Dimension"};
inline constexpr ZrbConstText kObjectTypeDashboard{"Dashboard"};
inline constexpr ZrbConstText kObjectTypeThreshold{"Threshold"};

// One object type: its table and the names of its nine common columns. The texts are constants
// of the library, so an ObjectTypeInfo may be copied freely.
class ObjectTypeInfo {
 public:
  constexpr ObjectTypeInfo(std::string_view typeName, std::string_view tableKey,
                           std::string_view uuid, std::string_view id, std::string_view name,
                           std::string_view folder, std::string_view desc,
                           std::string_view createdDate, std::string_view createdUser,
                           std::string_view modifiedDate, std::string_view modifiedUser)
      : typeName_(typeName),
        tableKey_(tableKey),
        uuid_(uuid),
        id_(id),
        name_(name),
        folder_(folder),
        desc_(desc),
        createdDate_(createdDate),
        createdUser_(createdUser),
        modifiedDate_(modifiedDate),
        modifiedUser_(modifiedUser) {}

  std::string_view getTypeName() const { return typeName_; }
  std::string_view getTableKey() const { return tableKey_; }
  // For "Task" the uuid column holds the task's code.
  std::string_view getUuidColumn() const { return uuid_; }
  std::string_view getIdColumn() const { return id_; }
  std::string_view getNameColumn() const { return name_; }
  std::string_view getFolderIdColumn() const { return folder_; }
  std::string_view getDescColumn() const { return desc_; }
  std::string_view getCreatedDateColumn() const { return createdDate_; }
  std::string_view getCreatedUserColumn() const { return createdUser_; }
  std::string_view getModifiedDateColumn() const { return modifiedDate_; }
  std::string_view getModifiedUserColumn() const { return modifiedUser_; }

  // The property lookup: the accessor of a property name (kPropertyId ... kPropertyModifiedUser,
  // compared exactly), or null for any other name.
  using ColumnAccessor = std::string_view (ObjectTypeInfo::*)() const;
  static ColumnAccessor propertyAccessor(std::string_view property);
  // The column of a property, or the empty text for an unknown property.
  std::string_view getPropertyColumn(std::string_view property) const;

 private:
  std::string_view typeName_, tableKey_, uuid_, id_, name_, folder_, desc_, createdDate_,
      createdUser_, modifiedDate_, modifiedUser_;
};

// The object type catalogue as a store sees it. Made over the store that asks; made without a
// store it is empty. Cheap to make: it refers to the library's constant table.
class ObjectTypeCatalog {
 public:
  explicit ObjectTypeCatalog(const BaseRDAImpl* store);

  // The type of that name (compared exactly), or null. The pointer lives as long as the library.
  const ObjectTypeInfo* find(std::string_view typeName) const;
  // Every type of the catalogue, in its order.
  std::span<const ObjectTypeInfo> types() const;
  // The types listed in folder contents: DataExploration, ProfileJob, Rule, Task.
  std::span<const ObjectTypeInfo> folderListingTypes() const;

 private:
  bool filled_;
};

// The row in which any repository object is read; values are taken by column index. Note the
// order: both dates before both users.
struct RepositoryObjectRow {
  enum Column : int {
    kType = 0,  // the type name, as a text literal "OBJTYPE"
    kUuid = 1,
    kId = 2,
    kName = 3,
    kFolderId = 4,
    kCreatedDate = 5,
    kModifiedDate = 6,
    kCreatedUser = 7,
    kModifiedUser = 8,
    kDescription = 9,
    kColumnCount = 10,
  };

  // "SELECT '<type>' AS OBJTYPE, <uuid>, <id>, ..., <description> FROM <physical table>": the
  // start of every query that reads objects of one type in this shape. The names come from the
  // catalogue's constants only.
  static ZrbString selectFrom(const ObjectTypeInfo& type, ReposDataAccess& dataAccess);
};

#endif  // ZORVANEX_STORES_KIT_OBJECT_TYPES_H_
