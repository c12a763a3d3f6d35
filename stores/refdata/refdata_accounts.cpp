// Accounts, roles, permission levels, and the grants of a permission level or a role to an
// account on a domain, a domain version, a domain's attributes, an item or an item attribute.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

bool RefDataRDAImpl::insertAccount(const ZrbString& name, const ZrbString& type,
                                   const ZrbString& authServer, const ZrbString& email,
                                   const ZrbString& phone, const ZrbString& address,
                                   const ZrbString& notify, int defaultRole, int* id) {
  // Values are tied to columns by name, so the order of the pairs need not follow the table's. The
  // role named by defaultRole has an id only once insertRole() has made it.
  return insertRow(kRDACTS,
                   {{"ACTNAME", name},
                    {"ACTTYPE", type},
                    {"AUTHSVR", authServer},
                    {"EMAIL", email},
                    {"PHONE", phone},
                    {"ADDRESS", address},
                    {"NOTIFY", notify},
                    {"DEFROLID", defaultRole}},
                   id);
}

// POSITION goes through ReposFilter::id() so that -2 is stored as -2, while -1 keeps the column
// out of the INSERT.
bool RefDataRDAImpl::insertPermission(const ZrbString& permission, const ZrbString& description,
                                      int position, int* id) {
  // A rank below 0 is a rank; only -1 leaves it out.
  return insertRow(kRDOPRS,
                   {{"PERMISON", permission},
                    {"DESCRPTN", description},
                    {"POSITION", ReposFilter::id(position)}},
                   id);
}

bool RefDataRDAImpl::insertRole(const ZrbString& name, const ZrbString& description,
                                const ZrbString& roleType, int* id) {
  // The id handed back is what insertDomainAccess() takes as its role and insertAccount() as the
  // default role.
  return insertRow(kRDROLS, {{"ROLENAME", name}, {"DESCRPTN", description}, {"ROLETYPE", roleType}},
                   id);
}

// The account and the permission level are given by id, so both rows are made first. The nullptr
// means that no id comes back: getDomainPermissions() and deleteDomainPermissions() find a grant
// by these same three ids.
bool RefDataRDAImpl::insertDomainPermission(int domain, int account, int permission) {
  return insertRow(kRDDOPR, {{"DOMAINID", domain}, {"ACCTID", account}, {"PERMSID", permission}},
                   nullptr);
}

// domainVersion is the id of a version row, not its version number; deleteDomainVersions() shows
// the two as separate columns, ID and VERSION.
bool RefDataRDAImpl::insertDomainVersionPermission(int domainVersion, int account, int permission) {
  return insertRow(kRDDVPR,
                   {{"DOMVERID", domainVersion}, {"ACCTID", account}, {"PERMSID", permission}},
                   nullptr);
}

// The third id is a role's and lands in ROLEID. A permission level's id is an int too, so the
// compiler would not notice a mix-up with insertDomainPermission().
bool RefDataRDAImpl::insertDomainAccess(int domain, int account, int role) {
  return insertRow(kRDDACC, {{"DOMAINID", domain}, {"ACCTID", account}, {"ROLEID", role}}, nullptr);
}

// The row holds the domain's id and no attribute's, so the grant is for the attributes of the
// domain as a group.
bool RefDataRDAImpl::insertDomainAttributePermission(int domain, int account, int permission) {
  return insertRow(kRDDATP, {{"DOMAINID", domain}, {"ACCTID", account}, {"PERMSID", permission}},
                   nullptr);
}

// The item's own id is stored, not that of one of its versions, so the grant does not name a
// domain version.
bool RefDataRDAImpl::insertItemPermission(int item, int account, int permission) {
  return insertRow(kRDITPR, {{"ITEMID", item}, {"ACCTID", account}, {"PERMSID", permission}},
                   nullptr);
}

// Unlike the domain's attribute grant, this one names a single item attribute through ITATTRID.
bool RefDataRDAImpl::insertItemAttributePermission(int itemAttribute, int account, int permission) {
  return insertRow(kRDITAP,
                   {{"ITATTRID", itemAttribute}, {"ACCTID", account}, {"PERMSID", permission}},
                   nullptr);
}

// The pairs are listed in the order of the conditions, and each is bound to its column by name, so
// reordering the parameters alone would not change the query.
ReposDataAccessCursor* RefDataRDAImpl::getAccounts(int id, const ZrbString& name,
                                                   const ZrbString& type,
                                                   const ZrbString& authServer,
                                                   const ZrbString& email, const ZrbString& phone,
                                                   const ZrbString& address) {
  // The id is the first argument but the last condition.
  return selectWhere(kRDACTS, {{"ACTNAME", name},
                               {"ACTTYPE", type},
                               {"AUTHSVR", authServer},
                               {"EMAIL", email},
                               {"PHONE", phone},
                               {"ADDRESS", address},
                               {"ID", id}});
}

// A permission level's id, read here by its name, is what the grant inserts take as their last
// argument.
ReposDataAccessCursor* RefDataRDAImpl::getPermissions(int id, const ZrbString& permission,
                                                      const ZrbString& description, int position) {
  return selectWhere(
      kRDOPRS,
      {{"ID", id}, {"PERMISON", permission}, {"DESCRPTN", description}, {"POSITION", position}});
}

// Several roles can match, for instance when filtering by roleType alone, so the caller steps
// through the cursor.
ReposDataAccessCursor* RefDataRDAImpl::getRoles(int id, const ZrbString& name,
                                                const ZrbString& description,
                                                const ZrbString& roleType) {
  return selectWhere(
      kRDROLS, {{"ID", id}, {"ROLENAME", name}, {"DESCRPTN", description}, {"ROLETYPE", roleType}});
}

// With item 12, account 5 and permission 3 the query finds the grant of level 3 to account 5 on
// item 12. The three ints can be swapped without a compile error, so check their order at the
// call.
ReposDataAccessCursor* RefDataRDAImpl::getItemPermissions(int item, int account, int permission) {
  return selectWhere(kRDITPR, {{"ITEMID", item}, {"ACCTID", account}, {"PERMSID", permission}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainPermissions(int domain, int account,
                                                            int permission) {
  return selectWhere(kRDDOPR, {{"DOMAINID", domain}, {"ACCTID", account}, {"PERMSID", permission}});
}

// Looks at the grants stored for the version itself; those made on its domain are in another table
// and come from getDomainPermissions().
ReposDataAccessCursor* RefDataRDAImpl::getDomainVersionPermissions(int domainVersion, int account,
                                                                   int permission) {
  return selectWhere(kRDDVPR,
                     {{"DOMVERID", domainVersion}, {"ACCTID", account}, {"PERMSID", permission}});
}

// Reads roles granted on a domain, the counterpart of insertDomainAccess(). Permission levels
// granted directly are not in this result.
ReposDataAccessCursor* RefDataRDAImpl::getDomainAccess(int domain, int account, int role) {
  return selectWhere(kRDDACC, {{"DOMAINID", domain}, {"ACCTID", account}, {"ROLEID", role}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributePermissions(int domain, int account,
                                                                     int permission) {
  return selectWhere(kRDDATP, {{"DOMAINID", domain}, {"ACCTID", account}, {"PERMSID", permission}});
}

// Filters by the item attribute's id; the grants on the item itself come from
// getItemPermissions().
ReposDataAccessCursor* RefDataRDAImpl::getItemAttributePermissions(int itemAttribute, int account,
                                                                   int permission) {
  return selectWhere(kRDITAP,
                     {{"ITATTRID", itemAttribute}, {"ACCTID", account}, {"PERMSID", permission}});
}
