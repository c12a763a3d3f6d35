// A domain's languages, attributes, attribute values and named associations, each enabled in a
// domain version by a link row; and the joined views of a version's languages, the languages and
// attributes the items of a version use, and a domain's user attributes.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

// Writes and reads the rows that tie a domain to its languages, attributes, values and
// associations, and joins them into per-version views. A domain-level row goes in first and hands
// its id back through the int pointer; the caller then passes that id to the matching version
// insert, which asks for no id. Plain lookups give column and value pairs to selectWhere. The
// joined views build a statement, add their filters and finish in preparedSelect, while the two
// lookups of what a version uses share selectUsedInVersion.
bool RefDataRDAImpl::insertDomainAssociation(int domain, const ZrbString& name, int* id) {
  return insertRow(kRDDOAS, {{"DOMAINID", domain}, {"ASSNAME", name}}, id);
}

bool RefDataRDAImpl::insertDomainLanguage(int domain, int language, int* id) {
  return insertRow(kRDDOLG, {{"DOMAINID", domain}, {"LANGID", language}}, id);
}

// domainLanguage is the id of a kRDDOLG row, as returned by insertDomainLanguage, not the
// language's own id: getDomainVersionLanguages joins DOMLANID to that row's ID. With language 4
// linked to a domain by row 31, the value to pass is 31.
bool RefDataRDAImpl::insertDomainLanguageVersion(int domainVersion, int domainLanguage) {
  return insertRow(kRDDOLV, {{"DOMVERID", domainVersion}, {"DOMLANID", domainLanguage}}, nullptr);
}

bool RefDataRDAImpl::insertDomainAttribute(int domain, int attribute, int* id) {
  return insertRow(kRDDOAT, {{"DOMAINID", domain}, {"ATTRIBID", attribute}}, id);
}

// The row repeats the domain that the kRDDOAT row behind domainAttribute already names, so the two
// have to agree: getDomainAttributeVersions filters on the copy stored here, whereas
// getDomainUserAttributes filters on the domain in kRDDOAT.
bool RefDataRDAImpl::insertDomainAttributeVersion(int domain, int domainAttribute,
                                                  int domainVersion, const ZrbString& isDefault) {
  return insertRow(kRDDATV,
                   {{"DOMAINID", domain},
                    {"DOMATTID", domainAttribute},
                    {"DOMVERID", domainVersion},
                    {"ISDEFALT", isDefault}},
                   nullptr);
}

bool RefDataRDAImpl::insertDomainAttributeValue(int domainAttribute, const ZrbString& value,
                                                const ZrbString& isDefault, int language, int* id) {
  // Column names differ between the two attribute tables and must be kept as they are: here
  // DOMATRID and ISDFAULT, in kRDDATV DOMATTID and ISDEFALT.
  return insertRow(kRDDOAV,
                   {{"DOMATRID", domainAttribute},
                    {"VALUE", value},
                    {"ISDFAULT", isDefault},
                    {"LANGID", language}},
                   id);
}

bool RefDataRDAImpl::insertDomainAttributeValueVersion(int domainVersion, int attributeValue) {
  return insertRow(kRDDAVV, {{"DOMVERID", domainVersion}, {"DOATVLID", attributeValue}}, nullptr);
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAssociations(int domain, int association,
                                                             const ZrbString& name) {
  return selectWhere(kRDDOAS, {{"DOMAINID", domain}, {"DOMASSID", association}, {"ASSNAME", name}});
}

// id selects the link row itself and language the language it points to. The link row's id is what
// kRDDOLV stores.
ReposDataAccessCursor* RefDataRDAImpl::getDomainLanguages(int id, int domain, int language) {
  return selectWhere(kRDDOLG, {{"ID", id}, {"DOMAINID", domain}, {"LANGID", language}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainLanguageVersions(int domainVersion,
                                                                 int domainLanguage) {
  return selectWhere(kRDDOLV, {{"DOMVERID", domainVersion}, {"DOMLANID", domainLanguage}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributes(int id, int domain, int attribute) {
  return selectWhere(kRDDOAT, {{"ID", id}, {"DOMAINID", domain}, {"ATTRIBID", attribute}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributeVersions(int domain, int domainAttribute,
                                                                  int domainVersion,
                                                                  const ZrbString& isDefault) {
  return selectWhere(kRDDATV, {{"DOMAINID", domain},
                               {"DOMATTID", domainAttribute},
                               {"DOMVERID", domainVersion},
                               {"ISDEFALT", isDefault}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributeValues(int id, int domainAttribute,
                                                                const ZrbString& value,
                                                                const ZrbString& isDefault,
                                                                int language) {
  return selectWhere(kRDDOAV, {{"ID", id},
                               {"DOMATRID", domainAttribute},
                               {"VALUE", value},
                               {"ISDFAULT", isDefault},
                               {"LANGID", language}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributeValueVersions(int domainVersion,
                                                                       int attributeValue) {
  return selectWhere(kRDDAVV, {{"DOMVERID", domainVersion}, {"DOATVLID", attributeValue}});
}

// One row per language enabled in a version, with the code of the domain's default language: a
// domain without one (or whose default language has no row) gives no row.
ReposDataAccessCursor* RefDataRDAImpl::getDomainVersionLanguages(int language, int domain,
                                                                 int domainVersion) {
  // kRDLANS is joined twice, as l for the enabled language and as dl2 for the domain's default, so
  // the result has two CODE columns that only their position tells apart. The table list fills the
  // placeholders in order and must change together with the joins.
  ReposSqlBuilder query = statement(
      "SELECT l.CODE, l.LANGNAME, dl2.CODE, l.ID, olv.DOMLANID FROM %s o INNER JOIN %s ol ON "
      "o.ID=ol.DOMAINID INNER JOIN %s olv ON ol.ID=olv.DOMLANID INNER JOIN %s l ON l.ID=ol.LANGID "
      "INNER JOIN %s dl2 ON dl2.ID=o.DEFLANID",
      {kRDDOMS.key, kRDDOLG.key, kRDDOLV.key, kRDLANS.key, kRDLANS.key});
  query.where("l.ID=?", ReposFilter::id(language))
      .where("o.ID=?", ReposFilter::id(domain))
      .where("olv.DOMVERID=?", ReposFilter::id(domainVersion));
  return preparedSelect(query);
}

// The domain-language rows whose language a value linked to the version (to any version without
// one) is written in.
ReposDataAccessCursor* RefDataRDAImpl::getUsedDomainLanguages(int domain, int domainVersion) {
  // The domain restricts only the outer rows. The subquery collects languages from item values by
  // version alone, so without a version it takes in values linked to versions of other domains
  // too.
  return selectUsedInVersion(
      "SELECT ID FROM %s WHERE LANGID IN ( SELECT LANGID FROM %s iav  INNER JOIN %s iavv ON "
      "iav.ID=iavv.ITATVLID %s  GROUP BY LANGID)",
      {kRDDOLG.key, kRDITAV.key, kRDITVV.key}, "WHERE iavv.DOMVERID=?", domain, domainVersion);
}

// One row per user attribute of the domain per version link, by name.
ReposDataAccessCursor* RefDataRDAImpl::getDomainUserAttributes(int domain, int domainVersion) {
  // The join on ac works as a filter: an attribute whose content type is not RD_USER_ATTRIBUTE
  // drops out. ISDEFALT is read from the version link, so one attribute can be the default in one
  // version and not in another.
  ReposSqlBuilder query = statement(
      "SELECT a.ID, a.ATTRNAME, a.DESCRPTN, oa.ID, oa.ATTRIBID, oav.ISDEFALT FROM %s oa INNER "
      "JOIN %s a ON oa.ATTRIBID=a.ID INNER JOIN %s ac ON a.CONTYID=ac.ID   AND "
      "ac.CONTYPE='RD_USER_ATTRIBUTE' INNER JOIN %s oav ON oav.DOMATTID=oa.ID",
      {kRDDOAT.key, kRDATRS.key, kRDATRC.key, kRDDATV.key});
  // The ORDER BY is appended after the filters because SQL wants it behind the WHERE clause they
  // form.
  query.where("oa.DOMAINID=?", ReposFilter::id(domain))
      .where("oav.DOMVERID=?", ReposFilter::id(domainVersion))
      .append(" ORDER BY a.ATTRNAME ASC");
  return preparedSelect(query);
}

// The domain-attribute rows whose attribute an item attribute with a value linked to the version
// (to any version without one) names.
ReposDataAccessCursor* RefDataRDAImpl::getUsedDomainAttributes(int domain, int domainVersion) {
  // A value link names an item attribute, not a catalogue attribute, so the subquery goes through
  // kRDDOIA to reach the ATTRIBID that the domain's rows are compared with.
  return selectUsedInVersion(
      "SELECT ID FROM %s WHERE ATTRIBID IN ( SELECT ATTRIBID FROM %s iavv  INNER JOIN %s ia ON "
      "iavv.ITEATTID=ia.ID  %s GROUP BY ATTRIBID)",
      {kRDDOAT.key, kRDITVV.key, kRDDOIA.key}, " WHERE iavv.DOMVERID=?", domain, domainVersion);
}

// The rows of getDomainUserAttributes once per language of the domain, with the language's name.
ReposDataAccessCursor* RefDataRDAImpl::getDomainUserAttributeLanguages(int domain,
                                                                       int domainVersion) {
  // The join on dl pairs each attribute row with each language row of the same domain: 3
  // attributes linked to the version and 2 languages give 6 rows, and a domain without languages
  // gives none. kRDDOLV is not consulted, so a language counts even if the version does not enable
  // it. No order is asked for, so callers can't rely on one.
  ReposSqlBuilder query = statement(
      "SELECT a.ID, a.ATTRNAME, a.DESCRPTN, oa.ID, oa.ATTRIBID, oav.ISDEFALT, la.LANGNAME FROM %s "
      "oa INNER JOIN %s a ON oa.ATTRIBID=a.ID INNER JOIN %s ac ON a.CONTYID=ac.ID   AND "
      "ac.CONTYPE='RD_USER_ATTRIBUTE' INNER JOIN %s oav ON oav.DOMATTID=oa.ID INNER JOIN %s dl ON "
      "oa.DOMAINID=dl.DOMAINID INNER JOIN %s la ON dl.LANGID=la.ID ",
      {kRDDOAT.key, kRDATRS.key, kRDATRC.key, kRDDATV.key, kRDDOLG.key, kRDLANS.key});
  query.where("oa.DOMAINID=?", ReposFilter::id(domain))
      .where("oav.DOMVERID=?", ReposFilter::id(domainVersion));
  return preparedSelect(query);
}

// format needs four placeholders: three for the tables, in the order given, and a last one inside
// the subquery, before its GROUP BY, for versionCondition. The condition must hold exactly one
// question mark and use an alias that the subquery defines.
ReposDataAccessCursor* RefDataRDAImpl::selectUsedInVersion(std::string_view format,
                                                           std::array<TableKey, 3> tables,
                                                           std::string_view versionCondition,
                                                           int domain, int domainVersion,
                                                           StoreWhere where) {
  // For -1 the condition text and its bound value are both left out. They have to go together, or
  // the number of question marks would no longer match the number of values.
  const bool byVersion = domainVersion != -1;
  const StatementParam version(domainVersion);
  // The version is bound with the statement text because its question mark stands in the subquery,
  // ahead of the domain's. For domain 7 and version 12 the values are bound as 12, then 7.
  ReposSqlBuilder query =
      statement(format,
                {tables[0], tables[1], tables[2],
                 SqlName::constant(byVersion ? versionCondition : std::string_view())},
                byVersion ? ReposValueList(std::span(&version, 1)) : ReposValueList());
  // The outer WHERE is already part of format, so whereOpened makes the domain filter continue
  // that clause instead of starting a second one.
  query.whereOpened().where("DOMAINID=?", ReposFilter::id(domain));
  return preparedSelect(query, where);
}
