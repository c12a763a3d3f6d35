// Notes on rows of any table of the store (a publication's notes name the table 'USER_PUBS'), and
// the publications of numbered domain versions, each read with its domain's name.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

bool RefDataRDAImpl::insertNote(int domain, const ZrbString& noteType, int tableKeyId,
                                const ZrbString& tableName, const ZrbString& text, int language,
                                int account, int* id) {
  return insertRow(kRDNOTS,
                   {{"DOMAINID", domain},
                    {"NOTETYPE", noteType},
                    {"TABLKYID", tableKeyId},
                    {"TABLNAME", tableName},
                    {"TEXT", text},
                    {"LANGID", language},
                    {"ACCTID", account}},
                   id);
}

bool RefDataRDAImpl::insertPublication(const ZrbString& name, const ZrbString& type, int domain,
                                       int version, const ZrbString& dsn, const ZrbString& schema,
                                       int* id) {
  return insertRow(kRDPUBS,
                   {{"PUBNAME", name},
                    {"PUBTYPE", type},
                    {"DOMAINID", domain},
                    {"VERSION", version},
                    {"DSN", dsn},
                    {"SCHEMANM", schema}},
                   id);
}

ReposDataAccessCursor* RefDataRDAImpl::getNotes(int id, int domain, const ZrbString& noteType,
                                                int tableKeyId, const ZrbString& tableName,
                                                const ZrbString& text, int language, int account,
                                                const ZrbDate& created) {
  return selectWhere(kRDNOTS, {{"ID", id},
                               {"DOMAINID", domain},
                               {"NOTETYPE", noteType},
                               {"TABLKYID", tableKeyId},
                               {"TABLNAME", tableName},
                               {"TEXT", text},
                               {"LANGID", language},
                               {"ACCTID", account},
                               {"CRTDATE", created}});
}

// A publication whose domain row is missing is not listed.
ReposDataAccessCursor* RefDataRDAImpl::getPublications(int id, const ZrbString& name,
                                                       const ZrbString& type, int domain,
                                                       int version, const ZrbString& dsn,
                                                       const ZrbString& schema) {
  ReposSqlBuilder query =
      statement("SELECT pc.*, d.DOMNAME FROM %s pc INNER JOIN %s d ON pc.DOMAINID=d.ID",
                {kRDPUBS.key, kRDDOMS.key});
  whereEach(query, kRDPUBS,
            {{"ID", id},
             {"PUBNAME", name},
             {"PUBTYPE", type},
             {"DOMAINID", domain},
             {"VERSION", version},
             {"DSN", dsn},
             {"SCHEMANM", schema}},
            "pc");
  return preparedSelect(query);
}

// The notes on publications, newest first, each with its account's name: a note whose account has
// no row is not listed. The accounts have a creation date too, so the order names the note's.
ReposDataAccessCursor* RefDataRDAImpl::getPublicationNotes(int domain) {
  ReposSqlBuilder query = statement(
      "SELECT n.*, a.ACTNAME FROM %s n INNER JOIN %s a ON n.ACCTID=a.ID WHERE "
      "TABLNAME='USER_PUBS'",
      {kRDNOTS.key, kRDACTS.key});
  query.whereOpened()
      .where("n.DOMAINID=?", ReposFilter::id(domain))
      .append(" ORDER BY n.CRTDATE DESC");
  return preparedSelect(query);
}
