/*
 * Declares the class through which reference data rows are inserted, selected and deleted, each
 * operation overriding a virtual of its base. Inserts and deletes answer with a bool and selects
 * with a cursor, which is null when the select fails as not available. Ids carry the data from
 * call to call: the id of a new domain goes into the insert of its versions, and a version's id
 * into the rows linked to it, so parents come before children. Most arguments are plain ints and
 * texts, so their order is the caller's to keep.
 */
#ifndef ZORVANEX_STORES_REFDATA_REFDATA_RDAIMPL_H_
#define ZORVANEX_STORES_REFDATA_REFDATA_RDAIMPL_H_

#include <array>
#include <string_view>

#include "stores/kit/store_impl.h"
#include "zorvanex/zr_refdata_store.h"

// The reference data store over the repository's data access (not owned). No fields of its own.
// Its operations are spread over files by area: accounts, roles and permissions
// (refdata_accounts.cpp), languages and the attribute catalogue (refdata_languages.cpp), domains
// and versions (refdata_domains.cpp), a domain's languages, attributes, values and associations
// (refdata_domain_links.cpp), items and their tree (refdata_items.cpp), notes and publications
// (refdata_notes.cpp), and the deletes (refdata_deletes.cpp).
class RefDataRDAImpl : public StoreImpl<RefDataRepositoryDataAccess> {
 public:
  using StoreImpl::StoreImpl;

  // Seven texts stand side by side, so two swapped ones still compile. notify and defaultRole are
  // stored with the account but are not among the filters of getAccounts or deleteAccounts.
  bool insertAccount(const ZrbString& name, const ZrbString& type, const ZrbString& authServer,
                     const ZrbString& email, const ZrbString& phone, const ZrbString& address,
                     const ZrbString& notify, int defaultRole, int* id) override;
  // attributeType is an id and typeText a text, stored in separate columns with no check that they
  // agree. With attributeType 4, typeText "TEXT", contentType 2 and language 1, the row gets
  // ATTRTYID 4, ATTRTYPE TEXT, CONTYID 2 and LANGID 1. The value passed for unused is ignored; the
  // parameter stays because an override must match its base signature.
  bool insertAttribute(const ZrbString& name, const ZrbString& description, int attributeType,
                       const ZrbString& typeText, int contentType, int language, int unused,
                       const ZrbString& typeTextAlt, int* id) override;
  // The new row's id is what insertAttribute expects as its int contentType; the text of the same
  // name belongs here.
  bool insertAttributeContentType(const ZrbString& contentType, const ZrbString& description,
                                  int* id) override;
  // insertAttribute takes both the id of such a row and a type text of its own, and does not look
  // the text up here.
  bool insertAttributeType(const ZrbString& attributeType, const ZrbString& description,
                           int* id) override;
  // Languages come before the attributes that refer to them, since insertAttribute takes the
  // language's id and not its code.
  bool insertLanguage(const ZrbString& name, const ZrbString& code, int* id) override;
  bool insertPermission(const ZrbString& permission, const ZrbString& description, int position,
                        int* id) override;
  bool insertRole(const ZrbString& name, const ZrbString& description, const ZrbString& roleType,
                  int* id) override;
  bool insertItem(const ZrbString& key, const ZrbString& value, const ZrbString& enabled,
                  const ZrbString& active, const ZrbString& scope, int account, int* id) override;
  // The value is stored with its language alone. It names no item, so the tie to an item attribute
  // is made separately through insertItemAttributeValueVersion.
  bool insertItemAttributeValue(const ZrbString& value, int language, int* id) override;
  // locked, lockedBy and lockDate describe one lock but are separate arguments, with owner
  // standing between the first two. Nothing in the signature keeps them consistent, so the caller
  // has to pass a matching set.
  bool insertDomain(const ZrbString& name, const ZrbString& description, const ZrbString& type,
                    const ZrbString& enabled, const ZrbString& active, const ZrbString& scope,
                    int defaultLanguage, const ZrbString& locked, int owner, int lockedBy,
                    const ZrbDate& lockDate, const ZrbString& configType, int* id) override;
  // No id comes back: the row is found again by its domain, account and permission, the same three
  // ints in the same order that getDomainPermissions and deleteDomainPermissions take.
  bool insertDomainPermission(int domain, int account, int permission) override;
  // version is a number chosen by the caller, while id is for the new row's own id. If version 3
  // of domain 7 gets id 41, calls with a domainVersion parameter want 41 and not 3.
  bool insertDomainVersion(int domain, int version, const ZrbString& label,
                           const ZrbString& enabled, const ZrbString& active,
                           const ZrbString& scope, int account, const ZrbString& locked,
                           int lockedBy, const ZrbDate& lockDate, int* id) override;
  // The first argument is the id of a version row; a domain id would compile just as well here.
  bool insertDomainVersionPermission(int domainVersion, int account, int permission) override;
  // tableKeyId does not identify the noted row by itself, as rows of different tables can share an
  // id; tableName has to go with it.
  bool insertNote(int domain, const ZrbString& noteType, int tableKeyId, const ZrbString& tableName,
                  const ZrbString& text, int language, int account, int* id) override;
  // The third int is a role, where the otherwise equal insertDomainPermission takes a permission,
  // so the compiler cannot tell the two calls apart.
  bool insertDomainAccess(int domain, int account, int role) override;
  bool insertDomainAssociation(int domain, const ZrbString& name, int* id) override;
  // The id belongs to the link between domain and language. If language 2 joined to domain 7 gets
  // link id 15, insertDomainLanguageVersion wants 15 as its domainLanguage.
  bool insertDomainLanguage(int domain, int language, int* id) override;
  bool insertDomainLanguageVersion(int domainVersion, int domainLanguage) override;
  // As with languages, the link has an id of its own, and that is the domainAttribute which the
  // version, value and default calls below expect, not the attribute's id.
  bool insertDomainAttribute(int domain, int attribute, int* id) override;
  bool insertDomainAttributePermission(int domain, int account, int permission) override;
  // The domain version comes last of the three ids here, but first in
  // insertDomainAttributeValueVersion and insertItemAttributeVersion.
  bool insertDomainAttributeVersion(int domain, int domainAttribute, int domainVersion,
                                    const ZrbString& isDefault) override;
  // isDefault is a text and not a bool, and it follows another text, so value and isDefault can be
  // swapped unnoticed.
  bool insertDomainAttributeValue(int domainAttribute, const ZrbString& value,
                                  const ZrbString& isDefault, int language, int* id) override;
  bool insertDomainAttributeValueVersion(int domainVersion, int attributeValue) override;
  bool insertItemPermission(int item, int account, int permission) override;
  // level, lineage and parent all describe the item's place in the tree and are passed separately;
  // moving an item under another parent means that the three have to change together.
  bool insertItemVersion(int domainVersion, int item, int level, const ZrbString& lineage,
                         int parent, int* id) override;
  // Takes the id that insertItemVersion gave, not the item's own id, so an attribute belongs to
  // one version row of the item.
  bool insertItemAttribute(int itemVersion, int attribute, int* id) override;
  bool insertItemAttributePermission(int itemAttribute, int account, int permission) override;
  bool insertItemAttributeVersion(int domainVersion, int itemAttribute) override;
  // Three ids in a row, with the value before the attribute that holds it; a swap of the last two
  // compiles and links the wrong rows.
  bool insertItemAttributeValueVersion(int domainVersion, int attributeValue,
                                       int itemAttribute) override;
  bool insertPublication(const ZrbString& name, const ZrbString& type, int domain, int version,
                         const ZrbString& dsn, const ZrbString& schema, int* id) override;

  // Selects that take a row id mostly put it first, although the inserts put their id pointer
  // last, so argument lists cannot be copied from one to the other unchanged.
  ReposDataAccessCursor* getAccounts(int id, const ZrbString& name, const ZrbString& type,
                                     const ZrbString& authServer, const ZrbString& email,
                                     const ZrbString& phone, const ZrbString& address) override;
  ReposDataAccessCursor* getAttributes(int id, const ZrbString& name,
                                       const ZrbString& description) override;
  // Takes the same filters as getAttributes but returns a narrower set of columns: id, name,
  // description and the language's code.
  ReposDataAccessCursor* getUserAttributes(int id, const ZrbString& name,
                                           const ZrbString& description) override;
  ReposDataAccessCursor* getAttributeContentTypes(int id, const ZrbString& contentType,
                                                  const ZrbString& description) override;
  ReposDataAccessCursor* getAttributeTypes(int id, const ZrbString& attributeType,
                                           const ZrbString& description) override;
  ReposDataAccessCursor* getLanguages(int id, const ZrbString& name,
                                      const ZrbString& code) override;
  ReposDataAccessCursor* getPermissions(int id, const ZrbString& permission,
                                        const ZrbString& description, int position) override;
  ReposDataAccessCursor* getRoles(int id, const ZrbString& name, const ZrbString& description,
                                  const ZrbString& roleType) override;
  ReposDataAccessCursor* getItems(int id, const ZrbString& key, const ZrbString& value,
                                  const ZrbString& enabled, const ZrbString& active,
                                  const ZrbString& scope, int account) override;
  ReposDataAccessCursor* getItemPermissions(int item, int account, int permission) override;
  ReposDataAccessCursor* getItemAttributeValues(int id, const ZrbString& value,
                                                int language) override;
  // created is a filter here and has no counterpart in insertDomain. It is a date like lockDate,
  // with configType between them.
  ReposDataAccessCursor* getDomains(int id, const ZrbString& name, const ZrbString& description,
                                    const ZrbString& type, const ZrbString& enabled,
                                    const ZrbString& active, const ZrbString& scope,
                                    int defaultLanguage, const ZrbString& locked, int owner,
                                    int lockedBy, const ZrbDate& lockDate,
                                    const ZrbString& configType, const ZrbDate& created) override;
  // latestOnly is a bool and an int converts to it silently, so a version number passed by mistake
  // would count as true unless it is 0.
  ReposDataAccessCursor* getDomainList(int domain, const ZrbString& name, bool latestOnly) override;
  ReposDataAccessCursor* getDomainVersionKeys(int domain, int domainVersion) override;
  ReposDataAccessCursor* getDomainDetails(int domain) override;
  ReposDataAccessCursor* getLatestDomainVersion(int domain) override;
  ReposDataAccessCursor* getDomainPermissions(int domain, int account, int permission) override;
  // lockDate and created are neighbours of the same type, so a filter meant for one can land on
  // the other without an error.
  ReposDataAccessCursor* getDomainVersions(int id, int domain, int version, const ZrbString& label,
                                           const ZrbString& enabled, const ZrbString& active,
                                           const ZrbString& scope, int account,
                                           const ZrbString& locked, int lockedBy,
                                           const ZrbDate& lockDate,
                                           const ZrbDate& created) override;
  // Both arguments accept an int: a call with 7 and 3 asks for domain 7 with latestOnly true, not
  // for its version 3.
  ReposDataAccessCursor* getDomainVersionHistory(int domain, bool latestOnly) override;
  ReposDataAccessCursor* getEnabledDomainVersions() override;
  ReposDataAccessCursor* getDomainVersionPermissions(int domainVersion, int account,
                                                     int permission) override;
  // created can narrow a select of notes, but neither insertNote nor deleteNotes takes it.
  ReposDataAccessCursor* getNotes(int id, int domain, const ZrbString& noteType, int tableKeyId,
                                  const ZrbString& tableName, const ZrbString& text, int language,
                                  int account, const ZrbDate& created) override;
  ReposDataAccessCursor* getDomainAccess(int domain, int account, int role) override;
  // The association's own id comes second here, after the domain, unlike the selects that lead
  // with the row id.
  ReposDataAccessCursor* getDomainAssociations(int domain, int association,
                                               const ZrbString& name) override;
  ReposDataAccessCursor* getDomainLanguages(int id, int domain, int language) override;
  // language leads here, while it comes last in getDomainLanguages; both take three ints, so a
  // call moved from one to the other needs its arguments reordered.
  ReposDataAccessCursor* getDomainVersionLanguages(int language, int domain,
                                                   int domainVersion) override;
  ReposDataAccessCursor* getUsedDomainLanguages(int domain, int domainVersion) override;
  ReposDataAccessCursor* getDomainLanguageVersions(int domainVersion, int domainLanguage) override;
  ReposDataAccessCursor* getDomainAttributes(int id, int domain, int attribute) override;
  ReposDataAccessCursor* getDomainUserAttributes(int domain, int domainVersion) override;
  ReposDataAccessCursor* getUsedDomainAttributes(int domain, int domainVersion) override;
  ReposDataAccessCursor* getDomainUserAttributeLanguages(int domain, int domainVersion) override;
  ReposDataAccessCursor* getDomainAttributePermissions(int domain, int account,
                                                       int permission) override;
  ReposDataAccessCursor* getDomainAttributeVersions(int domain, int domainAttribute,
                                                    int domainVersion,
                                                    const ZrbString& isDefault) override;
  ReposDataAccessCursor* getDomainAttributeValues(int id, int domainAttribute,
                                                  const ZrbString& value,
                                                  const ZrbString& isDefault,
                                                  int language) override;
  ReposDataAccessCursor* getDomainAttributeValueVersions(int domainVersion,
                                                         int attributeValue) override;
  // item comes before domainVersion, the opposite of insertItemVersion, where domainVersion leads.
  ReposDataAccessCursor* getVersionItems(int item, int domainVersion) override;
  ReposDataAccessCursor* getDomainItemsWithAttributes(int domain, int domainVersion) override;
  // The second argument is named version, where the select above it takes a domainVersion; check
  // which of the two numbers a caller holds before exchanging the calls.
  ReposDataAccessCursor* getVersionItemsWithAttributes(int domain, int version) override;
  // created sits between item and level, so the list is not that of insertItemVersion with an id
  // put in front.
  ReposDataAccessCursor* getItemVersions(int id, int domainVersion, int item,
                                         const ZrbDate& created, int level,
                                         const ZrbString& lineage, int parent) override;
  // parent is matched together with a domain version, because the place of an item in the tree is
  // stored per version and can differ between versions.
  ReposDataAccessCursor* getItemChildren(int domainVersion, int parent) override;
  ReposDataAccessCursor* getItemAttributes(int id, int itemVersion, int attribute) override;
  ReposDataAccessCursor* getItemVersionAttributes(int itemVersion, int domainVersion) override;
  ReposDataAccessCursor* getItemAttributePermissions(int itemAttribute, int account,
                                                     int permission) override;
  ReposDataAccessCursor* getItemAttributeVersions(int domainVersion, int itemAttribute) override;
  ReposDataAccessCursor* getItemAttributeValueDetails(int itemVersion, int domainVersion) override;
  // Keeps the argument order of insertItemAttributeValueVersion and its delete, so a link can be
  // written, found and removed with the same three ids.
  ReposDataAccessCursor* getItemAttributeValueVersions(int domainVersion, int attributeValue,
                                                       int itemAttribute) override;
  // type, dsn and schema are filters here just as they are columns in insertPublication, but the
  // id moves from a trailing pointer to the first argument.
  ReposDataAccessCursor* getPublications(int id, const ZrbString& name, const ZrbString& type,
                                         int domain, int version, const ZrbString& dsn,
                                         const ZrbString& schema) override;
  ReposDataAccessCursor* getPublicationNotes(int domain) override;

  // Has the filters of getAccounts in the same order; a filter added to one list has to be added
  // to the other to keep them in step.
  bool deleteAccounts(int id, const ZrbString& name, const ZrbString& type,
                      const ZrbString& authServer, const ZrbString& email, const ZrbString& phone,
                      const ZrbString& address) override;
  // Unlike getAttributes this takes no description, so a set of rows selected by description
  // cannot be named the same way for deletion.
  bool deleteAttributes(int id, const ZrbString& name) override;
  bool deleteAttributeContentTypes(int id, const ZrbString& contentType,
                                   const ZrbString& description) override;
  bool deleteAttributeTypes(int id, const ZrbString& attributeType,
                            const ZrbString& description) override;
  bool deleteLanguages(int id, const ZrbString& name, const ZrbString& code) override;
  bool deletePermissions(int id, const ZrbString& permission, const ZrbString& description,
                         int position) override;
  bool deleteRoles(int id, const ZrbString& name, const ZrbString& description,
                   const ZrbString& roleType) override;
  bool deleteItems(int id, const ZrbString& key, const ZrbString& value, const ZrbString& enabled,
                   const ZrbString& active, const ZrbString& scope, int account) override;
  bool deleteItemAttributeValues(int id, const ZrbString& value, int language) override;
  // The fourteen filters follow getDomains one for one, including created at the end, so both
  // lists have to change together.
  bool deleteDomains(int id, const ZrbString& name, const ZrbString& description,
                     const ZrbString& type, const ZrbString& enabled, const ZrbString& active,
                     const ZrbString& scope, int defaultLanguage, const ZrbString& locked,
                     int owner, int lockedBy, const ZrbDate& lockDate, const ZrbString& configType,
                     const ZrbDate& created) override;
  bool deleteDomainPermissions(int domain, int account, int permission) override;
  bool deleteDomainVersions(int id, int domain, int version, const ZrbString& label,
                            const ZrbString& enabled, const ZrbString& active,
                            const ZrbString& scope, int account, const ZrbString& locked,
                            int lockedBy, const ZrbDate& lockDate, const ZrbDate& created) override;
  bool deleteDomainVersionPermissions(int domainVersion, int account, int permission) override;
  // The list ends at account, one argument short of getNotes, so the creation date cannot narrow
  // the delete.
  bool deleteNotes(int id, int domain, const ZrbString& noteType, int tableKeyId,
                   const ZrbString& tableName, const ZrbString& text, int language,
                   int account) override;
  bool deleteDomainAccess(int domain, int account, int role) override;
  bool deleteDomainAssociations(int domain, int association, const ZrbString& name) override;
  bool deleteDomainLanguages(int id, int domain, int language) override;
  bool deleteDomainLanguageVersions(int domainVersion, int domainLanguage) override;
  bool deleteDomainAttributes(int id, int domain, int attribute) override;
  bool deleteDomainAttributePermissions(int domain, int account, int permission) override;
  // Same order as insertDomainAttributeVersion and its select, with the domain version third.
  bool deleteDomainAttributeVersions(int domain, int domainAttribute, int domainVersion,
                                     const ZrbString& isDefault) override;
  bool deleteDomainAttributeValues(int id, int domainAttribute, const ZrbString& value,
                                   const ZrbString& isDefault, int language) override;
  bool deleteDomainAttributeValueVersions(int domainVersion, int attributeValue) override;
  bool deleteItemPermissions(int item, int account, int permission) override;
  // Follows getItemVersions and not insertItemVersion, so created stands between item and level
  // here as well.
  bool deleteItemVersions(int id, int domainVersion, int item, const ZrbDate& created, int level,
                          const ZrbString& lineage, int parent) override;
  bool deleteItemAttributes(int id, int itemVersion, int attribute) override;
  bool deleteItemAttributePermissions(int itemAttribute, int account, int permission) override;
  bool deleteItemAttributeVersions(int domainVersion, int itemAttribute) override;
  bool deleteItemAttributeValueVersions(int domainVersion, int attributeValue,
                                        int itemAttribute) override;
  bool deletePublications(int id, const ZrbString& name, const ZrbString& type, int domain,
                          int version, const ZrbString& dsn, const ZrbString& schema) override;
  // For import data this class declares deletes and no inserts or selects of its own. Of the many
  // texts, the three column names are followed by parent and not by parentKeyColumn, which comes
  // after versioned.
  bool deleteImportStagingItems(int id, int item, const ZrbString& valueColumn,
                                const ZrbString& displayColumn, const ZrbString& parentColumn,
                                int parent, int domainVersion, int profile,
                                const ZrbString& imported, const ZrbString& versioned,
                                const ZrbString& parentKeyColumn, const ZrbString& lineage,
                                int level, int itemVersion, const ZrbDate& created) override;
  // The flags go in pairs, value before attribute, first imported and then versioned. attributeKey
  // and valueKey turn that order round, and both are ints, so a swap there goes unnoticed.
  bool deleteImportStagingValues(int id, int item, int attribute, int value, int language,
                                 const ZrbString& attributeValue, int profile,
                                 const ZrbString& valueImported, const ZrbString& attributeImported,
                                 const ZrbString& valueVersioned,
                                 const ZrbString& attributeVersioned, int attributeKey,
                                 int valueKey, int itemAttribute, int domainVersion,
                                 int itemVersion, const ZrbDate& created) override;
  // Its middle arguments match those of deleteItemVersions from created to parent, but
  // domainVersion leads, there is no row id, and profile is added at the end.
  bool deleteImportStagingTree(int domainVersion, int item, const ZrbDate& created, int level,
                               const ZrbString& lineage, int parent, int profile) override;
  // item comes before domainVersion here, while deleteImportStagingTree just above takes them the
  // other way round.
  bool deleteImportTempItems(int item, int domainVersion) override;
  bool deleteImportAttributes(int id, int item, int itemVersion, int domainVersion) override;
  // All five filters are ints, and isAttribute is one too although the other flags of this class
  // are texts, so the order is the one thing that tells them apart.
  bool deleteImportColumns(int sourceColumn, int position, int profile, int systemColumn,
                           int isAttribute) override;

 private:
  // The ids of the rows of tables[0] whose column is among those the values linked to a version
  // use: format's fourth %s is versionCondition when a version is given (its value bound first),
  // and a given domain adds " AND DOMAINID=?" after the subquery.
  ReposDataAccessCursor* selectUsedInVersion(std::string_view format,
                                             std::array<TableKey, 3> tables,
                                             std::string_view versionCondition, int domain,
                                             int domainVersion,
                                             StoreWhere where = StoreWhere::current());
};

#endif  // ZORVANEX_STORES_REFDATA_REFDATA_RDAIMPL_H_
