// The deletes: each removes from one table the rows matching the filters given (an integer of
// -1, an empty text and a null date are not given) and empties the table when none is. A delete
// runs one statement in the caller's transaction, if any, and removes no row of another table.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

// The account's grants stay behind, as they lie in tables of their own that carry its id as
// ACCTID; the permission and access deletes below remove them by acctid.
bool RefDataRDAImpl::deleteAccounts(int id, const ZrbString& actname, const ZrbString& acttype,
                                    const ZrbString& authsvr, const ZrbString& email,
                                    const ZrbString& phone, const ZrbString& address) {
  return deleteWhere(kRDACTS, {{"ID", id},
                               {"ACTNAME", actname},
                               {"ACTTYPE", acttype},
                               {"AUTHSVR", authsvr},
                               {"EMAIL", email},
                               {"PHONE", phone},
                               {"ADDRESS", address}});
}

// The name is compared first, the id second.
bool RefDataRDAImpl::deleteAttributes(int id, const ZrbString& attrname) {
  // With id 9 and no name, ID is the one condition and at most the attribute of that id goes. With
  // both given, a row has to match the name and the id, so a wrong name keeps attribute 9 in
  // place.
  return deleteWhere(kRDATRS, {{"ATTRNAME", attrname}, {"ID", id}});
}

// Filtering by contype alone can remove several rows; give the id to aim at a single content type.
bool RefDataRDAImpl::deleteAttributeContentTypes(int id, const ZrbString& contype,
                                                 const ZrbString& descrptn) {
  return deleteWhere(kRDATRC, {{"ID", id}, {"CONTYPE", contype}, {"DESCRPTN", descrptn}});
}

// Works on the attribute types, a table apart from the content types above, so an id from one must
// not be passed to the other.
bool RefDataRDAImpl::deleteAttributeTypes(int id, const ZrbString& atttype,
                                          const ZrbString& descrptn) {
  return deleteWhere(kRDATTY, {{"ID", id}, {"ATTTYPE", atttype}, {"DESCRPTN", descrptn}});
}

// With id -1, no name and the code "en", CODE is the one condition, so each language row with that
// code goes.
bool RefDataRDAImpl::deleteLanguages(int id, const ZrbString& langname, const ZrbString& code) {
  return deleteWhere(kRDLANS, {{"ID", id}, {"LANGNAME", langname}, {"CODE", code}});
}

// position is a filter like the others: 0 is a given value and removes the levels at position 0,
// while -1 leaves the position out of the comparison.
bool RefDataRDAImpl::deletePermissions(int id, const ZrbString& permison, const ZrbString& descrptn,
                                       int position) {
  return deleteWhere(
      kRDOPRS,
      {{"ID", id}, {"PERMISON", permison}, {"DESCRPTN", descrptn}, {"POSITION", position}});
}

// Rows that still name the role, in ROLEID of a domain access or DEFROLID of an account, are not
// changed by this call.
bool RefDataRDAImpl::deleteRoles(int id, const ZrbString& rolename, const ZrbString& descrptn,
                                 const ZrbString& roletype) {
  return deleteWhere(
      kRDROLS,
      {{"ID", id}, {"ROLENAME", rolename}, {"DESCRPTN", descrptn}, {"ROLETYPE", roletype}});
}

// acctid narrows the delete to the items that carry this account. ENABLED and ACTIVE are compared
// as texts, which lets an empty one mean that the flag does not matter.
bool RefDataRDAImpl::deleteItems(int id, const ZrbString& itemkey, const ZrbString& itemval,
                                 const ZrbString& enabled, const ZrbString& active,
                                 const ZrbString& scope, int acctid) {
  return deleteWhere(kRDDOIT, {{"ID", id},
                               {"ITEMKEY", itemkey},
                               {"ITEMVAL", itemval},
                               {"ENABLED", enabled},
                               {"ACTIVE", active},
                               {"SCOPE", scope},
                               {"ACCTID", acctid}});
}

// Giving langid alone removes the values in that language across all item attributes, so add the
// id when a single value is meant.
bool RefDataRDAImpl::deleteItemAttributeValues(int id, const ZrbString& value, int langid) {
  return deleteWhere(kRDITAV, {{"ID", id}, {"VALUE", value}, {"LANGID", langid}});
}

// Of the fourteen filters, the id is the one that singles out a domain. With ownerid 5 alone, each
// domain owned by account 5 goes, locked or not, since the lock columns are compared just when
// they are given and are not checked as a guard.
bool RefDataRDAImpl::deleteDomains(int id, const ZrbString& domname, const ZrbString& descrptn,
                                   const ZrbString& domtype, const ZrbString& enabled,
                                   const ZrbString& active, const ZrbString& scope, int deflanid,
                                   const ZrbString& islocked, int ownerid, int lockbyid,
                                   const ZrbDate& lockdate, const ZrbString& conftyp,
                                   const ZrbDate& crtdate) {
  return deleteWhere(kRDDOMS, {{"ID", id},
                               {"DOMNAME", domname},
                               {"DESCRPTN", descrptn},
                               {"DOMTYPE", domtype},
                               {"ENABLED", enabled},
                               {"ACTIVE", active},
                               {"SCOPE", scope},
                               {"DEFLANID", deflanid},
                               {"ISLOCKED", islocked},
                               {"OWNERID", ownerid},
                               {"LOCKBYID", lockbyid},
                               {"LOCKDATE", lockdate},
                               {"CONFTYP", conftyp},
                               {"CRTDATE", crtdate}});
}

// With domainid 4 and the other two at -1, each permission grant on domain 4 goes, whatever the
// account. With acctid alone, the account loses its grants on all domains.
bool RefDataRDAImpl::deleteDomainPermissions(int domainid, int acctid, int permsid) {
  return deleteWhere(kRDDOPR, {{"DOMAINID", domainid}, {"ACCTID", acctid}, {"PERMSID", permsid}});
}

// id is the version row's key and version its number. Number 2 can occur under several domains, so
// pass domainid together with version to reach one domain's version 2.
bool RefDataRDAImpl::deleteDomainVersions(int id, int domainid, int version, const ZrbString& label,
                                          const ZrbString& enabled, const ZrbString& active,
                                          const ZrbString& scope, int acctid,
                                          const ZrbString& islocked, int lockbyid,
                                          const ZrbDate& lockdate, const ZrbDate& crtdate) {
  return deleteWhere(kRDDOVR, {{"ID", id},
                               {"DOMAINID", domainid},
                               {"VERSION", version},
                               {"LABEL", label},
                               {"ENABLED", enabled},
                               {"ACTIVE", active},
                               {"SCOPE", scope},
                               {"ACCTID", acctid},
                               {"ISLOCKED", islocked},
                               {"LOCKBYID", lockbyid},
                               {"LOCKDATE", lockdate},
                               {"CRTDATE", crtdate}});
}

// Takes the id of the version row. Clearing the grants of a version before the version itself
// keeps its id at hand for this call.
bool RefDataRDAImpl::deleteDomainVersionPermissions(int domverid, int acctid, int permsid) {
  return deleteWhere(kRDDVPR, {{"DOMVERID", domverid}, {"ACCTID", acctid}, {"PERMSID", permsid}});
}

// A note is tied to its subject by two columns, the table's name and the key of a row in it. The
// same key can occur in several tables, so tablkyid 8 without tablname also removes notes on row 8
// of other tables.
bool RefDataRDAImpl::deleteNotes(int id, int domainid, const ZrbString& notetype, int tablkyid,
                                 const ZrbString& tablname, const ZrbString& text, int langid,
                                 int acctid) {
  return deleteWhere(kRDNOTS, {{"ID", id},
                               {"DOMAINID", domainid},
                               {"NOTETYPE", notetype},
                               {"TABLKYID", tablkyid},
                               {"TABLNAME", tablname},
                               {"TEXT", text},
                               {"LANGID", langid},
                               {"ACCTID", acctid}});
}

// Removes roles granted on a domain. Permission levels granted on the same domain are left, as
// deleteDomainPermissions() works on another table.
bool RefDataRDAImpl::deleteDomainAccess(int domainid, int acctid, int roleid) {
  return deleteWhere(kRDDACC, {{"DOMAINID", domainid}, {"ACCTID", acctid}, {"ROLEID", roleid}});
}

// domainid and domassid are two sides of the row and are compared with their own columns, so
// swapping them asks for a different association.
bool RefDataRDAImpl::deleteDomainAssociations(int domainid, int domassid,
                                              const ZrbString& assname) {
  return deleteWhere(kRDDOAS,
                     {{"DOMAINID", domainid}, {"DOMASSID", domassid}, {"ASSNAME", assname}});
}

// The id of the row removed here is not the language's: langid is compared with LANGID, id with
// ID. To drop one language from one domain, pass domainid and langid and leave id at -1.
bool RefDataRDAImpl::deleteDomainLanguages(int id, int domainid, int langid) {
  return deleteWhere(kRDDOLG, {{"ID", id}, {"DOMAINID", domainid}, {"LANGID", langid}});
}

// The table has no id filter here; a row is singled out by the pair of domain version and domain
// language. With domverid alone, the version loses its links to all languages.
bool RefDataRDAImpl::deleteDomainLanguageVersions(int domverid, int domlanid) {
  return deleteWhere(kRDDOLV, {{"DOMVERID", domverid}, {"DOMLANID", domlanid}});
}

// attribid is the attribute's id, while id is that of the row joining it to the domain. Passing
// attribid alone takes the attribute away from each domain that has it.
bool RefDataRDAImpl::deleteDomainAttributes(int id, int domainid, int attribid) {
  return deleteWhere(kRDDOAT, {{"ID", id}, {"DOMAINID", domainid}, {"ATTRIBID", attribid}});
}

// No attribute can be named, as the grant is kept per domain: with domainid 4 and acctid 5 the
// account loses its attribute grants on domain 4 together.
bool RefDataRDAImpl::deleteDomainAttributePermissions(int domainid, int acctid, int permsid) {
  return deleteWhere(kRDDATP, {{"DOMAINID", domainid}, {"ACCTID", acctid}, {"PERMSID", permsid}});
}

// ISDEFALT is a text filter and leaves the row unrestricted when empty. Give domverid as well as
// domattid to remove the attribute from one version and keep it in the others.
bool RefDataRDAImpl::deleteDomainAttributeVersions(int domainid, int domattid, int domverid,
                                                   const ZrbString& isdefalt) {
  return deleteWhere(kRDDATV, {{"DOMAINID", domainid},
                               {"DOMATTID", domattid},
                               {"DOMVERID", domverid},
                               {"ISDEFALT", isdefalt}});
}

// The values hang on domatrid, the domain's attribute. With domatrid 6 and langid 2, the values of
// that attribute in language 2 go and its other languages stay.
bool RefDataRDAImpl::deleteDomainAttributeValues(int id, int domatrid, const ZrbString& value,
                                                 const ZrbString& isdfault, int langid) {
  return deleteWhere(kRDDOAV, {{"ID", id},
                               {"DOMATRID", domatrid},
                               {"VALUE", value},
                               {"ISDFAULT", isdfault},
                               {"LANGID", langid}});
}

// Removes the link between a version and a value, not the value, which
// deleteDomainAttributeValues() removes. A doatvlid given alone unlinks the value from all
// versions.
bool RefDataRDAImpl::deleteDomainAttributeValueVersions(int domverid, int doatvlid) {
  return deleteWhere(kRDDAVV, {{"DOMVERID", domverid}, {"DOATVLID", doatvlid}});
}

// With itemid 12 alone each grant on the item goes; adding acctid 5 leaves the grants of other
// accounts in place.
bool RefDataRDAImpl::deleteItemPermissions(int itemid, int acctid, int permsid) {
  return deleteWhere(kRDITPR, {{"ITEMID", itemid}, {"ACCTID", acctid}, {"PERMSID", permsid}});
}

// ITEMID names the item and ID its version row, so id 30 removes at most one version while itemid
// 30 removes all versions of item 30. Removing by parntid takes the rows that carry this parent
// and does not go on to their own children.
bool RefDataRDAImpl::deleteItemVersions(int id, int domverid, int itemid, const ZrbDate& crtdate,
                                        int itemlvl, const ZrbString& lineage, int parntid) {
  return deleteWhere(kRDITVR, {{"ID", id},
                               {"DOMVERID", domverid},
                               {"ITEMID", itemid},
                               {"CRTDATE", crtdate},
                               {"ITEMLVL", itemlvl},
                               {"LINEAGE", lineage},
                               {"PARNTID", parntid}});
}

// The attributes belong to an item version, through ITVERID, and not directly to the item.
// Deleting by attribid alone reaches the versions of all items.
bool RefDataRDAImpl::deleteItemAttributes(int id, int itverid, int attribid) {
  return deleteWhere(kRDDOIA, {{"ID", id}, {"ITVERID", itverid}, {"ATTRIBID", attribid}});
}

// itattrid is the id that insertItemAttributePermission() stored, so the grants of one item
// attribute can be cleared without touching the item's own grants.
bool RefDataRDAImpl::deleteItemAttributePermissions(int itattrid, int acctid, int permsid) {
  return deleteWhere(kRDITAP, {{"ITATTRID", itattrid}, {"ACCTID", acctid}, {"PERMSID", permsid}});
}

// Unlinks item attributes from a domain version. With domverid alone, the version loses the links
// to all its item attributes.
bool RefDataRDAImpl::deleteItemAttributeVersions(int domverid, int iteattid) {
  return deleteWhere(kRDIAVR, {{"DOMVERID", domverid}, {"ITEATTID", iteattid}});
}

// Of the three ids, itatvlid names the value and iteattid the attribute. Passing domverid and
// iteattid removes the links to all values of that attribute within one version.
bool RefDataRDAImpl::deleteItemAttributeValueVersions(int domverid, int itatvlid, int iteattid) {
  return deleteWhere(kRDITVV,
                     {{"DOMVERID", domverid}, {"ITATVLID", itatvlid}, {"ITEATTID", iteattid}});
}

// version is compared as a number and belongs with domainid: version 3 without a domain matches
// publications of version 3 of any domain. Giving dsn and schemanm selects by where the
// publication is kept.
bool RefDataRDAImpl::deletePublications(int id, const ZrbString& pubname, const ZrbString& pubtype,
                                        int domainid, int version, const ZrbString& dsn,
                                        const ZrbString& schemanm) {
  return deleteWhere(kRDPUBS, {{"ID", id},
                               {"PUBNAME", pubname},
                               {"PUBTYPE", pubtype},
                               {"DOMAINID", domainid},
                               {"VERSION", version},
                               {"DSN", dsn},
                               {"SCHEMANM", schemanm}});
}

// One import is singled out by profile; without it, a filter such as impflag also matches rows
// staged under other profiles. An id of 0 counts as given, so pass -1 to leave the id columns out.
bool RefDataRDAImpl::deleteImportStagingItems(int id, int itemid, const ZrbString& valuecol,
                                              const ZrbString& dispycol, const ZrbString& parntcol,
                                              int parntid, int domverid, int profile,
                                              const ZrbString& impflag, const ZrbString& verflag,
                                              const ZrbString& parkycol, const ZrbString& lineage,
                                              int itemlvl, int itverid, const ZrbDate& crtdate) {
  return deleteWhere(kRDIMSG, {{"ID", id},
                               {"ITEMID", itemid},
                               {"VALUECOL", valuecol},
                               {"DISPYCOL", dispycol},
                               {"PARNTCOL", parntcol},
                               {"PARNTID", parntid},
                               {"DOMVERID", domverid},
                               {"PROFILE", profile},
                               {"IMPFLAG", impflag},
                               {"VERFLAG", verflag},
                               {"PARKYCOL", parkycol},
                               {"LINEAGE", lineage},
                               {"ITEMLVL", itemlvl},
                               {"ITVERID", itverid},
                               {"CRTDATE", crtdate}});
}

bool RefDataRDAImpl::deleteImportStagingValues(int id, int itemid, int attribid, int valueid,
                                               int langid, const ZrbString& attvalue, int profile,
                                               const ZrbString& vimpflag, const ZrbString& aimpflag,
                                               const ZrbString& vverflag, const ZrbString& averflag,
                                               int attrkey, int valuekey, int iteattid,
                                               int domverid, int itverid, const ZrbDate& crtdate) {
  return deleteWhere(kRDIMSG, {{"ID", id},
                               {"ITEMID", itemid},
                               {"ATTRIBID", attribid},
                               {"VALUEID", valueid},
                               {"LANGID", langid},
                               {"ATTVALUE", attvalue},
                               {"PROFILE", profile},
                               {"VIMPFLAG", vimpflag},
                               {"AIMPFLAG", aimpflag},
                               {"VVERFLAG", vverflag},
                               {"AVERFLAG", averflag},
                               {"ATTRKEY", attrkey},
                               {"VALUEKEY", valuekey},
                               {"ITEATTID", iteattid},
                               {"DOMVERID", domverid},
                               {"ITVERID", itverid},
                               {"CRTDATE", crtdate}});
}

// Works on the same table as deleteImportStagingItems(), with a smaller set of filters centred on
// the place in the tree. The delete is flat: itemlvl 2 takes the rows at level 2 and leaves those
// at level 3, so removing a branch level by level needs one call per level.
bool RefDataRDAImpl::deleteImportStagingTree(int domverid, int itemid, const ZrbDate& crtdate,
                                             int itemlvl, const ZrbString& lineage, int parntid,
                                             int profile) {
  return deleteWhere(kRDIMSG, {{"DOMVERID", domverid},
                               {"ITEMID", itemid},
                               {"CRTDATE", crtdate},
                               {"ITEMLVL", itemlvl},
                               {"LINEAGE", lineage},
                               {"PARNTID", parntid},
                               {"PROFILE", profile}});
}

// Both ids at -1 clear the temporary table for all domain versions at once; pass domverid to keep
// the rows of the others.
bool RefDataRDAImpl::deleteImportTempItems(int itemid, int domverid) {
  return deleteWhere(kRDTMPI, {{"ITEMID", itemid}, {"DOMVERID", domverid}});
}

// itemid covers the item in each of its versions, itverid one version of it. Choose the narrower
// one when other versions still have import rows to keep.
bool RefDataRDAImpl::deleteImportAttributes(int id, int itemid, int itverid, int domverid) {
  return deleteWhere(
      kRDIMAT, {{"ID", id}, {"ITEMID", itemid}, {"ITVERID", itverid}, {"DOMVERID", domverid}});
}

// With profile 4 and the other four at -1, the whole column mapping of profile 4 goes. isattrib is
// an int, so 0 and 1 can both be asked for and -1 takes either.
bool RefDataRDAImpl::deleteImportColumns(int sourccol, int position, int profile, int systmcol,
                                         int isattrib) {
  return deleteWhere(kRDIMCL, {{"SOURCCOL", sourccol},
                               {"POSITION", position},
                               {"PROFILE", profile},
                               {"SYSTMCOL", systmcol},
                               {"ISATTRIB", isattrib}});
}
