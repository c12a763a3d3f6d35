// Items and the item tree: the items, their nodes in each domain version's tree, the attributes
// attached to a node and their language-tagged values, each present in a version by a link row;
// and the joined views of a version's nodes, a node's children with their own child counts, and
// the attributes and values of a node.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

bool RefDataRDAImpl::insertItem(const ZrbString& key, const ZrbString& value,
                                const ZrbString& enabled, const ZrbString& active,
                                const ZrbString& scope, int account, int* id) {
  return insertRow(kRDDOIT,
                   {{"ITEMKEY", key},
                    {"ITEMVAL", value},
                    {"ENABLED", enabled},
                    {"ACTIVE", active},
                    {"SCOPE", scope},
                    {"ACCTID", account}},
                   id);
}

bool RefDataRDAImpl::insertItemAttributeValue(const ZrbString& value, int language, int* id) {
  return insertRow(kRDITAV, {{"VALUE", value}, {"LANGID", language}}, id);
}

bool RefDataRDAImpl::insertItemVersion(int domainVersion, int item, int level,
                                       const ZrbString& lineage, int parent, int* id) {
  return insertRow(kRDITVR,
                   {{"DOMVERID", domainVersion},
                    {"ITEMID", item},
                    {"ITEMLVL", level},
                    {"LINEAGE", lineage},
                    {"PARNTID", parent}},
                   id);
}

bool RefDataRDAImpl::insertItemAttribute(int itemVersion, int attribute, int* id) {
  return insertRow(kRDDOIA, {{"ITVERID", itemVersion}, {"ATTRIBID", attribute}}, id);
}

bool RefDataRDAImpl::insertItemAttributeVersion(int domainVersion, int itemAttribute) {
  return insertRow(kRDIAVR, {{"DOMVERID", domainVersion}, {"ITEATTID", itemAttribute}}, nullptr);
}

bool RefDataRDAImpl::insertItemAttributeValueVersion(int domainVersion, int attributeValue,
                                                     int itemAttribute) {
  return insertRow(
      kRDITVV,
      {{"DOMVERID", domainVersion}, {"ITATVLID", attributeValue}, {"ITEATTID", itemAttribute}},
      nullptr);
}

ReposDataAccessCursor* RefDataRDAImpl::getItems(int id, const ZrbString& key,
                                                const ZrbString& value, const ZrbString& enabled,
                                                const ZrbString& active, const ZrbString& scope,
                                                int account) {
  return selectWhere(kRDDOIT, {{"ID", id},
                               {"ITEMKEY", key},
                               {"ITEMVAL", value},
                               {"ENABLED", enabled},
                               {"ACTIVE", active},
                               {"SCOPE", scope},
                               {"ACCTID", account}});
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeValues(int id, const ZrbString& value,
                                                              int language) {
  return selectWhere(kRDITAV, {{"ID", id}, {"VALUE", value}, {"LANGID", language}});
}

ReposDataAccessCursor* RefDataRDAImpl::getItemVersions(int id, int domainVersion, int item,
                                                       const ZrbDate& created, int level,
                                                       const ZrbString& lineage, int parent) {
  return selectWhere(kRDITVR, {{"ID", id},
                               {"DOMVERID", domainVersion},
                               {"ITEMID", item},
                               {"CRTDATE", created},
                               {"ITEMLVL", level},
                               {"LINEAGE", lineage},
                               {"PARNTID", parent}});
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributes(int id, int itemVersion, int attribute) {
  return selectWhere(kRDDOIA, {{"ID", id}, {"ITVERID", itemVersion}, {"ATTRIBID", attribute}});
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeVersions(int domainVersion,
                                                                int itemAttribute) {
  return selectWhere(kRDIAVR, {{"DOMVERID", domainVersion}, {"ITEATTID", itemAttribute}});
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeValueVersions(int domainVersion,
                                                                     int attributeValue,
                                                                     int itemAttribute) {
  return selectWhere(
      kRDITVV,
      {{"DOMVERID", domainVersion}, {"ITATVLID", attributeValue}, {"ITEATTID", itemAttribute}});
}

// One row per node of the item (every item without one), per version.
ReposDataAccessCursor* RefDataRDAImpl::getVersionItems(int item, int domainVersion) {
  ReposSqlBuilder query = statement(
      "SELECT i.ID, iv.PARNTID, i.ITEMKEY, i.ITEMVAL, iv.LINEAGE, iv.ITEMLVL, iv.ID FROM %s iv "
      "INNER JOIN %s i ON iv.ITEMID=i.ID",
      {kRDITVR.key, kRDDOIT.key});
  query.where("i.ID=?", ReposFilter::id(item))
      .where("iv.DOMVERID=?", ReposFilter::id(domainVersion));
  return preparedSelect(query);
}

// Every node of the domain's versions, newest version number first, with each attribute attached
// to it (by name, also when the version does not list it: its value columns are then null) and
// each of the attribute's values in the version, with the value's language.
ReposDataAccessCursor* RefDataRDAImpl::getDomainItemsWithAttributes(int domain, int domainVersion) {
  ReposSqlBuilder query = statement(
      "SELECT iv.ID, i.ITEMKEY, i.ITEMVAL, iv.PARNTID, av.VALUE, a.ATTRNAME, a.DESCRPTN, "
      "l.LANGNAME, d.DOMNAME, dv.VERSION FROM %s d INNER JOIN %s dv ON d.ID=dv.DOMAINID INNER "
      "JOIN %s iv ON iv.DOMVERID=dv.ID INNER JOIN %s i ON iv.ITEMID=i.ID LEFT JOIN %s ia ON "
      "ia.ITVERID=iv.ID LEFT JOIN %s a ON ia.ATTRIBID=a.ID LEFT JOIN %s iav ON iav.ITEATTID=ia.ID "
      "AND iav.DOMVERID=iv.DOMVERID LEFT JOIN %s iavv ON iav.ITEATTID=iavv.ITEATTID  AND "
      "iavv.DOMVERID=iv.DOMVERID LEFT JOIN %s av ON av.ID=iavv.ITATVLID LEFT JOIN %s l ON "
      "av.LANGID=l.ID",
      {kRDDOMS.key, kRDDOVR.key, kRDITVR.key, kRDDOIT.key, kRDDOIA.key, kRDATRS.key, kRDIAVR.key,
       kRDITVV.key, kRDITAV.key, kRDLANS.key});
  query.where("dv.DOMAINID=?", ReposFilter::id(domain))
      .where("iv.DOMVERID=?", ReposFilter::id(domainVersion))
      .append(" ORDER BY dv.VERSION desc, i.ITEMKEY, a.ID, av.LANGID");
  return preparedSelect(query);
}

// The same ten columns for a version given by its number; only the attributes the node's version
// lists appear.
ReposDataAccessCursor* RefDataRDAImpl::getVersionItemsWithAttributes(int domain, int version) {
  ReposSqlBuilder query = statement(
      "SELECT iv.ID, i.ITEMKEY, i.ITEMVAL, iv.PARNTID, av.VALUE, a.ATTRNAME, a.DESCRPTN, "
      "l.LANGNAME, d.DOMNAME, dv.VERSION FROM %s iv INNER JOIN %s dv ON iv.DOMVERID=dv.ID INNER "
      "JOIN %s d ON d.ID=dv.DOMAINID INNER JOIN %s i ON iv.ITEMID=i.ID LEFT JOIN ( SELECT a.ID AS "
      "ITEATTID,a.ATTRIBID, a.ITVERID ,b.DOMVERID  FROM %s a INNER JOIN %s b ON a.ID = "
      "b.ITEATTID) iav ON iav.DOMVERID = iv.DOMVERID and iv.ID = iav.ITVERID LEFT JOIN %s a ON "
      "iav.ATTRIBID=a.ID AND iav.DOMVERID=iv.DOMVERID LEFT JOIN %s iavv ON "
      "iav.ITEATTID=iavv.ITEATTID AND  iavv.DOMVERID=iv.DOMVERID LEFT JOIN %s av ON "
      "av.ID=iavv.ITATVLID LEFT JOIN %s l ON av.LANGID=l.ID",
      {kRDITVR.key, kRDDOVR.key, kRDDOMS.key, kRDDOIT.key, kRDDOIA.key, kRDIAVR.key, kRDATRS.key,
       kRDITVV.key, kRDITAV.key, kRDLANS.key});
  query.where("d.ID=?", ReposFilter::id(domain)).where("dv.VERSION=?", ReposFilter::id(version));
  return preparedSelect(query);
}

// The nodes with their child counts in their own version. The subquery holds the statement's
// WHERE, so the filters extend the join's ON condition, which restricts the rows as a WHERE would.
ReposDataAccessCursor* RefDataRDAImpl::getItemChildren(int domainVersion, int parent) {
  ReposSqlBuilder query = statement(
      "SELECT iv.ID, iv.PARNTID, i.ITEMKEY, i.ITEMVAL, iv.LINEAGE, iv.ITEMLVL, ( SELECT COUNT(*) "
      "FROM %s iv2 WHERE iv2.DOMVERID=iv.DOMVERID  AND iv2.PARNTID=iv.ID) AS CHILDREN_COUNT FROM "
      "%s iv INNER JOIN %s i ON iv.ITEMID=i.ID",
      {kRDITVR.key, kRDITVR.key, kRDDOIT.key});
  query.whereOpened()
      .where("iv.DOMVERID=?", ReposFilter::id(domainVersion))
      .where("iv.PARNTID=?", ReposFilter::id(parent));
  return preparedSelect(query);
}

// The catalogue attributes attached to the node and present in the version, by name.
ReposDataAccessCursor* RefDataRDAImpl::getItemVersionAttributes(int itemVersion,
                                                                int domainVersion) {
  ReposSqlBuilder query = statement(
      "SELECT a.ID, a.ATTRNAME, a.DESCRPTN, ia.ID FROM %s ia INNER JOIN %s iav ON "
      "ia.ID=iav.ITEATTID INNER JOIN %s a ON a.ID = ia.ATTRIBID",
      {kRDDOIA.key, kRDIAVR.key, kRDATRS.key});
  query.where("ia.ITVERID=?", ReposFilter::id(itemVersion))
      .where("iav.DOMVERID=?", ReposFilter::id(domainVersion))
      .append(" ORDER BY a.ATTRNAME ASC");
  return preparedSelect(query);
}

// Per attribute present in the version, one row per value in it (every value column, the value
// link's item attribute, the language's code and id), or one row with null values.
ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeValueDetails(int itemVersion,
                                                                    int domainVersion) {
  ReposSqlBuilder query = statement(
      "SELECT a.ID, a.ATTRNAME, a.DESCRPTN, iava.*, iavv.ITEATTID, l.CODE, l.ID FROM %s ia INNER "
      "JOIN %s iav ON ia.ID=iav.ITEATTID INNER JOIN %s a ON a.ID=ia.ATTRIBID LEFT JOIN %s iavv ON "
      "iav.DOMVERID=iavv.DOMVERID  AND ia.ID=iavv.ITEATTID LEFT JOIN %s iava ON "
      "iava.ID=iavv.ITATVLID LEFT JOIN %s l ON l.ID=iava.LANGID",
      {kRDDOIA.key, kRDIAVR.key, kRDATRS.key, kRDITVV.key, kRDITAV.key, kRDLANS.key});
  query.where("ia.ITVERID=?", ReposFilter::id(itemVersion))
      .where("iav.DOMVERID=?", ReposFilter::id(domainVersion));
  return preparedSelect(query);
}
