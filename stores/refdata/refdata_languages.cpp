// Languages and the attribute catalogue: attribute types, content types and attributes.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

// attrType refers to one of the two caller strings and copies neither. With typeText "TEXT" and
// typeTextAlt "DATE" the row gets TEXT and DATE is dropped without notice; with typeText empty it
// gets DATE, and with both empty the empty text goes on to insertRow.
bool RefDataRDAImpl::insertAttribute(const ZrbString& name, const ZrbString& description,
                                     int attributeType, const ZrbString& typeText, int contentType,
                                     int language, int /*unused*/, const ZrbString& typeTextAlt,
                                     int* id) {
  // A row has one ATTRTYPE: the fourth argument's text, else the eighth's.
  const ZrbString& attrType = typeText.isEmpty() ? typeTextAlt : typeText;
  // ATTRTYID and CONTYID take ids while ATTRTYPE takes text, and the three ints would compile in
  // any order. CONTYID and LANGID must match existing rows, or the inner joins in
  // getUserAttributes leave the attribute out.
  return insertRow(kRDATRS,
                   {{"ATTRTYID", attributeType},
                    {"CONTYID", contentType},
                    {"ATTRNAME", name},
                    {"DESCRPTN", description},
                    {"ATTRTYPE", attrType},
                    {"LANGID", language}},
                   id);
}

// getUserAttributes finds an attribute when its CONTYID leads to a row stored here with CONTYPE
// 'RD_USER_ATTRIBUTE'.
bool RefDataRDAImpl::insertAttributeContentType(const ZrbString& contentType,
                                                const ZrbString& description, int* id) {
  return insertRow(kRDATRC, {{"CONTYPE", contentType}, {"DESCRPTN", description}}, id);
}

bool RefDataRDAImpl::insertAttributeType(const ZrbString& attributeType,
                                         const ZrbString& description, int* id) {
  // The column here is ATTTYPE, while the attribute table spells its own ATTRTYPE; the two are not
  // interchangeable.
  return insertRow(kRDATTY, {{"ATTTYPE", attributeType}, {"DESCRPTN", description}}, id);
}

bool RefDataRDAImpl::insertLanguage(const ZrbString& name, const ZrbString& code, int* id) {
  return insertRow(kRDLANS, {{"LANGNAME", name}, {"CODE", code}}, id);
}

// In each select of this catalogue the id is the first argument but the last condition.

ReposDataAccessCursor* RefDataRDAImpl::getAttributes(int id, const ZrbString& name,
                                                     const ZrbString& description) {
  return selectWhere(kRDATRS, {{"ATTRNAME", name}, {"DESCRPTN", description}, {"ID", id}});
}

ReposDataAccessCursor* RefDataRDAImpl::getUserAttributes(int id, const ZrbString& name,
                                                         const ZrbString& description) {
  // The tables fill the %s marks in the order of the aliases a, ac and l. The "a" passed to
  // whereEach is needed because all three tables have an ID, so a bare name would be ambiguous.
  ReposSqlBuilder query = statement(
      "SELECT a.ID, a.ATTRNAME, a.DESCRPTN, l.CODE FROM %s a INNER JOIN %s ac ON a.CONTYID=ac.ID "
      "INNER JOIN %s l ON a.LANGID=l.ID WHERE ac.CONTYPE='RD_USER_ATTRIBUTE'",
      {kRDATRS.key, kRDATRC.key, kRDLANS.key});
  // The statement text already has its WHERE, so the builder must know this before whereEach adds
  // conditions to it.
  query.whereOpened();
  whereEach(query, kRDATRS, {{"ATTRNAME", name}, {"DESCRPTN", description}, {"ID", id}}, "a");
  return preparedSelect(query);
}

ReposDataAccessCursor* RefDataRDAImpl::getAttributeContentTypes(int id,
                                                                const ZrbString& contentType,
                                                                const ZrbString& description) {
  return selectWhere(kRDATRC, {{"CONTYPE", contentType}, {"DESCRPTN", description}, {"ID", id}});
}

ReposDataAccessCursor* RefDataRDAImpl::getAttributeTypes(int id, const ZrbString& attributeType,
                                                         const ZrbString& description) {
  return selectWhere(kRDATTY, {{"ATTTYPE", attributeType}, {"DESCRPTN", description}, {"ID", id}});
}

ReposDataAccessCursor* RefDataRDAImpl::getLanguages(int id, const ZrbString& name,
                                                    const ZrbString& code) {
  return selectWhere(kRDLANS, {{"LANGNAME", name}, {"CODE", code}, {"ID", id}});
}
