#ifndef ZORVANEX_ZR_REFDATA_STORE_H_
#define ZORVANEX_ZR_REFDATA_STORE_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// The reference data store: versioned domains of reference items with their item trees,
// attributes and values in several languages, notes and publications, and the accounts, roles and
// permission levels that govern them. The store writes and reads rows only: every id of a related
// row, version number, level, lineage, flag, lock holder and lock date comes from the caller, and
// nothing is checked against the other tables. There is no update: a row changes by being deleted
// and inserted again. Handed out by Repository::getRefDataDataAccess, a new store on every call;
// what every store shares (transactions, error text, release, threads) is RepositoryStore's.
//
// Conventions of every operation:
// - Inserts answer true when the row is stored and committed. Each runs in a transaction of its
//   own, which nests in a transaction the caller began with beginTransaction. Where the table has
//   an id column, the last argument (may be null) receives the new id, taken from the
//   repository's counter of that table; when the commit fails the answer is false although the id
//   was written. A text left empty, an integer below 0 and a null date are not written (their
//   column stays NULL); a permission level's position is left out only at -1. An insert into a
//   link table (no id column) with nothing to write is refused (RL1161) before anything runs.
//   Tables with a creation date (accounts, attributes, domains, domain versions, notes, item
//   versions) are stamped with the current date.
// - Selects answer a cursor holding every row in memory, released by the caller with its
//   release(), or null on failure. A filter of -1, an empty text or a null date filters nothing;
//   a plain select returns every column of its table.
// - Deletes remove the rows matching the filters given (every row when none is), run in no
//   transaction of their own, and touch no other table.
// - Failures are logged at level 5 (see RepositoryStore).
class RefDataRepositoryDataAccess : public RepositoryStore {
 protected:
  ~RefDataRepositoryDataAccess() override = default;

 public:
  // --- Inserts ----------------------------------------------------------------------------------
  // An account (RDACTS); defaultRole is a role id.
  virtual bool insertAccount(const ZrbString& name, const ZrbString& type,
                             const ZrbString& authServer, const ZrbString& email,
                             const ZrbString& phone, const ZrbString& address,
                             const ZrbString& notify, int defaultRole, int* id) = 0;
  // An attribute of the catalogue (RDATRS). Its type text is typeText, or typeTextAlt when
  // typeText is empty; unused is not read.
  virtual bool insertAttribute(const ZrbString& name, const ZrbString& description,
                               int attributeType, const ZrbString& typeText, int contentType,
                               int language, int unused, const ZrbString& typeTextAlt, int* id) = 0;
  virtual bool insertAttributeContentType(const ZrbString& contentType,
                                          const ZrbString& description, int* id) = 0;
  virtual bool insertAttributeType(const ZrbString& attributeType, const ZrbString& description,
                                   int* id) = 0;
  virtual bool insertLanguage(const ZrbString& name, const ZrbString& code, int* id) = 0;
  // A permission level: its letter, description and rank.
  virtual bool insertPermission(const ZrbString& permission, const ZrbString& description,
                                int position, int* id) = 0;
  virtual bool insertRole(const ZrbString& name, const ZrbString& description,
                          const ZrbString& roleType, int* id) = 0;
  virtual bool insertItem(const ZrbString& key, const ZrbString& value, const ZrbString& enabled,
                          const ZrbString& active, const ZrbString& scope, int account,
                          int* id) = 0;
  virtual bool insertItemAttributeValue(const ZrbString& value, int language, int* id) = 0;
  virtual bool insertDomain(const ZrbString& name, const ZrbString& description,
                            const ZrbString& type, const ZrbString& enabled,
                            const ZrbString& active, const ZrbString& scope, int defaultLanguage,
                            const ZrbString& locked, int owner, int lockedBy,
                            const ZrbDate& lockDate, const ZrbString& configType, int* id) = 0;
  virtual bool insertDomainPermission(int domain, int account, int permission) = 0;
  virtual bool insertDomainVersion(int domain, int version, const ZrbString& label,
                                   const ZrbString& enabled, const ZrbString& active,
                                   const ZrbString& scope, int account, const ZrbString& locked,
                                   int lockedBy, const ZrbDate& lockDate, int* id) = 0;
  virtual bool insertDomainVersionPermission(int domainVersion, int account, int permission) = 0;
  virtual bool insertNote(int domain, const ZrbString& noteType, int tableKeyId,
                          const ZrbString& tableName, const ZrbString& text, int language,
                          int account, int* id) = 0;
  virtual bool insertDomainAccess(int domain, int account, int role) = 0;
  virtual bool insertDomainAssociation(int domain, const ZrbString& name, int* id) = 0;
  virtual bool insertDomainLanguage(int domain, int language, int* id) = 0;
  virtual bool insertDomainLanguageVersion(int domainVersion, int domainLanguage) = 0;
  virtual bool insertDomainAttribute(int domain, int attribute, int* id) = 0;
  virtual bool insertDomainAttributePermission(int domain, int account, int permission) = 0;
  virtual bool insertDomainAttributeVersion(int domain, int domainAttribute, int domainVersion,
                                            const ZrbString& isDefault) = 0;
  virtual bool insertDomainAttributeValue(int domainAttribute, const ZrbString& value,
                                          const ZrbString& isDefault, int language, int* id) = 0;
  virtual bool insertDomainAttributeValueVersion(int domainVersion, int attributeValue) = 0;
  virtual bool insertItemPermission(int item, int account, int permission) = 0;
  virtual bool insertItemVersion(int domainVersion, int item, int level, const ZrbString& lineage,
                                 int parent, int* id) = 0;
  virtual bool insertItemAttribute(int itemVersion, int attribute, int* id) = 0;
  virtual bool insertItemAttributePermission(int itemAttribute, int account, int permission) = 0;
  virtual bool insertItemAttributeVersion(int domainVersion, int itemAttribute) = 0;
  virtual bool insertItemAttributeValueVersion(int domainVersion, int attributeValue,
                                               int itemAttribute) = 0;
  virtual bool insertPublication(const ZrbString& name, const ZrbString& type, int domain,
                                 int version, const ZrbString& dsn, const ZrbString& schema,
                                 int* id) = 0;

  // --- Selects ----------------------------------------------------------------------------------
  virtual ReposDataAccessCursor* getAccounts(int id, const ZrbString& name, const ZrbString& type,
                                             const ZrbString& authServer, const ZrbString& email,
                                             const ZrbString& phone, const ZrbString& address) = 0;
  virtual ReposDataAccessCursor* getAttributes(int id, const ZrbString& name,
                                               const ZrbString& description) = 0;
  // The attributes of content type "RD_USER_ATTRIBUTE" whose language exists: id, name,
  // description, language code.
  virtual ReposDataAccessCursor* getUserAttributes(int id, const ZrbString& name,
                                                   const ZrbString& description) = 0;
  virtual ReposDataAccessCursor* getAttributeContentTypes(int id, const ZrbString& contentType,
                                                          const ZrbString& description) = 0;
  virtual ReposDataAccessCursor* getAttributeTypes(int id, const ZrbString& attributeType,
                                                   const ZrbString& description) = 0;
  virtual ReposDataAccessCursor* getLanguages(int id, const ZrbString& name,
                                              const ZrbString& code) = 0;
  virtual ReposDataAccessCursor* getPermissions(int id, const ZrbString& permission,
                                                const ZrbString& description, int position) = 0;
  virtual ReposDataAccessCursor* getRoles(int id, const ZrbString& name,
                                          const ZrbString& description,
                                          const ZrbString& roleType) = 0;
  virtual ReposDataAccessCursor* getItems(int id, const ZrbString& key, const ZrbString& value,
                                          const ZrbString& enabled, const ZrbString& active,
                                          const ZrbString& scope, int account) = 0;
  virtual ReposDataAccessCursor* getItemPermissions(int item, int account, int permission) = 0;
  virtual ReposDataAccessCursor* getItemAttributeValues(int id, const ZrbString& value,
                                                        int language) = 0;
  virtual ReposDataAccessCursor* getDomains(int id, const ZrbString& name,
                                            const ZrbString& description, const ZrbString& type,
                                            const ZrbString& enabled, const ZrbString& active,
                                            const ZrbString& scope, int defaultLanguage,
                                            const ZrbString& locked, int owner, int lockedBy,
                                            const ZrbDate& lockDate, const ZrbString& configType,
                                            const ZrbDate& created) = 0;
  // Domains with their versions and owner's account name (a domain whose owner has no account
  // is not listed), by name and version number: domain id, name, description, version id,
  // version number, label, owner name, type, scope, version created. latestOnly keeps, per
  // domain, the version inserted last (highest version id).
  virtual ReposDataAccessCursor* getDomainList(int domain, const ZrbString& name,
                                               bool latestOnly) = 0;
  // Domain id, name, type, version id, version number of each version.
  virtual ReposDataAccessCursor* getDomainVersionKeys(int domain, int domainVersion) = 0;
  // One row per language of the domain, by domain id and language code: every domain column,
  // the lock holder's account name, the language's code and the default language's code. A
  // domain without languages gives no row.
  virtual ReposDataAccessCursor* getDomainDetails(int domain) = 0;
  // The domain's versions with the highest version number (every version of every domain for
  // -1): every version column, the account's name, the lock holder's name (null when none).
  // A version whose account does not exist is not listed.
  virtual ReposDataAccessCursor* getLatestDomainVersion(int domain) = 0;
  virtual ReposDataAccessCursor* getDomainPermissions(int domain, int account, int permission) = 0;
  // Every version column, the highest version id first.
  virtual ReposDataAccessCursor* getDomainVersions(int id, int domain, int version,
                                                   const ZrbString& label, const ZrbString& enabled,
                                                   const ZrbString& active, const ZrbString& scope,
                                                   int account, const ZrbString& locked,
                                                   int lockedBy, const ZrbDate& lockDate,
                                                   const ZrbDate& created) = 0;
  // The columns of getLatestDomainVersion, by ascending version number: every version of the
  // domain, or with latestOnly those of the highest number. For domain -1 every version of every
  // domain, latestOnly not applied.
  virtual ReposDataAccessCursor* getDomainVersionHistory(int domain, bool latestOnly) = 0;
  // Every version of every domain whose ENABLED is 'Y', by domain name and version number:
  // domain name, description, type, scope, enabled, version number, version id.
  virtual ReposDataAccessCursor* getEnabledDomainVersions() = 0;
  virtual ReposDataAccessCursor* getDomainVersionPermissions(int domainVersion, int account,
                                                             int permission) = 0;
  virtual ReposDataAccessCursor* getNotes(int id, int domain, const ZrbString& noteType,
                                          int tableKeyId, const ZrbString& tableName,
                                          const ZrbString& text, int language, int account,
                                          const ZrbDate& created) = 0;
  virtual ReposDataAccessCursor* getDomainAccess(int domain, int account, int role) = 0;
  virtual ReposDataAccessCursor* getDomainAssociations(int domain, int association,
                                                       const ZrbString& name) = 0;
  virtual ReposDataAccessCursor* getDomainLanguages(int id, int domain, int language) = 0;
  virtual ReposDataAccessCursor* getDomainVersionLanguages(int language, int domain,
                                                           int domainVersion) = 0;
  virtual ReposDataAccessCursor* getUsedDomainLanguages(int domain, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getDomainLanguageVersions(int domainVersion,
                                                           int domainLanguage) = 0;
  virtual ReposDataAccessCursor* getDomainAttributes(int id, int domain, int attribute) = 0;
  virtual ReposDataAccessCursor* getDomainUserAttributes(int domain, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getUsedDomainAttributes(int domain, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getDomainUserAttributeLanguages(int domain, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getDomainAttributePermissions(int domain, int account,
                                                               int permission) = 0;
  virtual ReposDataAccessCursor* getDomainAttributeVersions(int domain, int domainAttribute,
                                                            int domainVersion,
                                                            const ZrbString& isDefault) = 0;
  virtual ReposDataAccessCursor* getDomainAttributeValues(int id, int domainAttribute,
                                                          const ZrbString& value,
                                                          const ZrbString& isDefault,
                                                          int language) = 0;
  virtual ReposDataAccessCursor* getDomainAttributeValueVersions(int domainVersion,
                                                                 int attributeValue) = 0;
  virtual ReposDataAccessCursor* getVersionItems(int item, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getDomainItemsWithAttributes(int domain, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getVersionItemsWithAttributes(int domain, int version) = 0;
  virtual ReposDataAccessCursor* getItemVersions(int id, int domainVersion, int item,
                                                 const ZrbDate& created, int level,
                                                 const ZrbString& lineage, int parent) = 0;
  virtual ReposDataAccessCursor* getItemChildren(int domainVersion, int parent) = 0;
  virtual ReposDataAccessCursor* getItemAttributes(int id, int itemVersion, int attribute) = 0;
  virtual ReposDataAccessCursor* getItemVersionAttributes(int itemVersion, int domainVersion) = 0;
  virtual ReposDataAccessCursor* getItemAttributePermissions(int itemAttribute, int account,
                                                             int permission) = 0;
  virtual ReposDataAccessCursor* getItemAttributeVersions(int domainVersion, int itemAttribute) = 0;
  virtual ReposDataAccessCursor* getItemAttributeValueDetails(int itemVersion,
                                                              int domainVersion) = 0;
  virtual ReposDataAccessCursor* getItemAttributeValueVersions(int domainVersion,
                                                               int attributeValue,
                                                               int itemAttribute) = 0;
  virtual ReposDataAccessCursor* getPublications(int id, const ZrbString& name,
                                                 const ZrbString& type, int domain, int version,
                                                 const ZrbString& dsn, const ZrbString& schema) = 0;
  virtual ReposDataAccessCursor* getPublicationNotes(int domain) = 0;

  // --- Deletes ----------------------------------------------------------------------------------
  virtual bool deleteAccounts(int id, const ZrbString& name, const ZrbString& type,
                              const ZrbString& authServer, const ZrbString& email,
                              const ZrbString& phone, const ZrbString& address) = 0;
  virtual bool deleteAttributes(int id, const ZrbString& name) = 0;
  virtual bool deleteAttributeContentTypes(int id, const ZrbString& contentType,
                                           const ZrbString& description) = 0;
  virtual bool deleteAttributeTypes(int id, const ZrbString& attributeType,
                                    const ZrbString& description) = 0;
  virtual bool deleteLanguages(int id, const ZrbString& name, const ZrbString& code) = 0;
  virtual bool deletePermissions(int id, const ZrbString& permission, const ZrbString& description,
                                 int position) = 0;
  virtual bool deleteRoles(int id, const ZrbString& name, const ZrbString& description,
                           const ZrbString& roleType) = 0;
  virtual bool deleteItems(int id, const ZrbString& key, const ZrbString& value,
                           const ZrbString& enabled, const ZrbString& active,
                           const ZrbString& scope, int account) = 0;
  virtual bool deleteItemAttributeValues(int id, const ZrbString& value, int language) = 0;
  virtual bool deleteDomains(int id, const ZrbString& name, const ZrbString& description,
                             const ZrbString& type, const ZrbString& enabled,
                             const ZrbString& active, const ZrbString& scope, int defaultLanguage,
                             const ZrbString& locked, int owner, int lockedBy,
                             const ZrbDate& lockDate, const ZrbString& configType,
                             const ZrbDate& created) = 0;
  virtual bool deleteDomainPermissions(int domain, int account, int permission) = 0;
  virtual bool deleteDomainVersions(int id, int domain, int version, const ZrbString& label,
                                    const ZrbString& enabled, const ZrbString& active,
                                    const ZrbString& scope, int account, const ZrbString& locked,
                                    int lockedBy, const ZrbDate& lockDate,
                                    const ZrbDate& created) = 0;
  virtual bool deleteDomainVersionPermissions(int domainVersion, int account, int permission) = 0;
  virtual bool deleteNotes(int id, int domain, const ZrbString& noteType, int tableKeyId,
                           const ZrbString& tableName, const ZrbString& text, int language,
                           int account) = 0;
  virtual bool deleteDomainAccess(int domain, int account, int role) = 0;
  virtual bool deleteDomainAssociations(int domain, int association, const ZrbString& name) = 0;
  virtual bool deleteDomainLanguages(int id, int domain, int language) = 0;
  virtual bool deleteDomainLanguageVersions(int domainVersion, int domainLanguage) = 0;
  virtual bool deleteDomainAttributes(int id, int domain, int attribute) = 0;
  virtual bool deleteDomainAttributePermissions(int domain, int account, int permission) = 0;
  virtual bool deleteDomainAttributeVersions(int domain, int domainAttribute, int domainVersion,
                                             const ZrbString& isDefault) = 0;
  virtual bool deleteDomainAttributeValues(int id, int domainAttribute, const ZrbString& value,
                                           const ZrbString& isDefault, int language) = 0;
  virtual bool deleteDomainAttributeValueVersions(int domainVersion, int attributeValue) = 0;
  virtual bool deleteItemPermissions(int item, int account, int permission) = 0;
  virtual bool deleteItemVersions(int id, int domainVersion, int item, const ZrbDate& created,
                                  int level, const ZrbString& lineage, int parent) = 0;
  virtual bool deleteItemAttributes(int id, int itemVersion, int attribute) = 0;
  virtual bool deleteItemAttributePermissions(int itemAttribute, int account, int permission) = 0;
  virtual bool deleteItemAttributeVersions(int domainVersion, int itemAttribute) = 0;
  virtual bool deleteItemAttributeValueVersions(int domainVersion, int attributeValue,
                                                int itemAttribute) = 0;
  virtual bool deletePublications(int id, const ZrbString& name, const ZrbString& type, int domain,
                                  int version, const ZrbString& dsn, const ZrbString& schema) = 0;
  virtual bool deleteImportStagingItems(int id, int item, const ZrbString& valueColumn,
                                        const ZrbString& displayColumn,
                                        const ZrbString& parentColumn, int parent,
                                        int domainVersion, int profile, const ZrbString& imported,
                                        const ZrbString& versioned,
                                        const ZrbString& parentKeyColumn, const ZrbString& lineage,
                                        int level, int itemVersion, const ZrbDate& created) = 0;
  virtual bool deleteImportStagingValues(int id, int item, int attribute, int value, int language,
                                         const ZrbString& attributeValue, int profile,
                                         const ZrbString& valueImported,
                                         const ZrbString& attributeImported,
                                         const ZrbString& valueVersioned,
                                         const ZrbString& attributeVersioned, int attributeKey,
                                         int valueKey, int itemAttribute, int domainVersion,
                                         int itemVersion, const ZrbDate& created) = 0;
  virtual bool deleteImportStagingTree(int domainVersion, int item, const ZrbDate& created,
                                       int level, const ZrbString& lineage, int parent,
                                       int profile) = 0;
  virtual bool deleteImportTempItems(int item, int domainVersion) = 0;
  virtual bool deleteImportAttributes(int id, int item, int itemVersion, int domainVersion) = 0;
  virtual bool deleteImportColumns(int sourceColumn, int position, int profile, int systemColumn,
                                   int isAttribute) = 0;
};

#endif  // ZORVANEX_ZR_REFDATA_STORE_H_
