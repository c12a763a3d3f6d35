// Domains and their versions, and the joined views of them: the domain list, the version keys,
// a domain's details by language, its latest version and its version history, and the enabled
// versions of every enabled domain.

#include "stores/refdata/refdata_rdaimpl.h"
#include "stores/refdata/refdata_tables.h"

// Writes domains and their numbered versions and reads them back, either by column filters or
// joined with account and language names. A version row points to its domain through DOMAINID, so
// the domain is inserted first and its id passed on. A version has both a row id and a number, and
// the views differ in which of them decides what is latest. Accounts that must exist are inner
// joined, while the locking account is left joined, so an unlocked row still appears.
bool RefDataRDAImpl::insertDomain(const ZrbString& name, const ZrbString& description,
                                  const ZrbString& type, const ZrbString& enabled,
                                  const ZrbString& active, const ZrbString& scope,
                                  int defaultLanguage, const ZrbString& locked, int owner,
                                  int lockedBy, const ZrbDate& lockDate,
                                  const ZrbString& configType, int* id) {
  return insertRow(kRDDOMS,
                   {{"DOMNAME", name},
                    {"DESCRPTN", description},
                    {"DOMTYPE", type},
                    {"ENABLED", enabled},
                    {"ACTIVE", active},
                    {"SCOPE", scope},
                    {"DEFLANID", defaultLanguage},
                    {"ISLOCKED", locked},
                    {"OWNERID", owner},
                    {"LOCKBYID", lockedBy},
                    {"LOCKDATE", lockDate},
                    {"CONFTYP", configType}},
                   id);
}

// version is the number stored in VERSION, and the caller chooses it; the new row's own id comes
// back through id. Link rows and the DOMVERID filters use the row id, not the number.
bool RefDataRDAImpl::insertDomainVersion(int domain, int version, const ZrbString& label,
                                         const ZrbString& enabled, const ZrbString& active,
                                         const ZrbString& scope, int account,
                                         const ZrbString& locked, int lockedBy,
                                         const ZrbDate& lockDate, int* id) {
  return insertRow(kRDDOVR,
                   {{"DOMAINID", domain},
                    {"VERSION", version},
                    {"LABEL", label},
                    {"ENABLED", enabled},
                    {"ACTIVE", active},
                    {"SCOPE", scope},
                    {"ACCTID", account},
                    {"ISLOCKED", locked},
                    {"LOCKBYID", lockedBy},
                    {"LOCKDATE", lockDate}},
                   id);
}

// CRTDATE can be filtered on here although insertDomain passes no value for it.
ReposDataAccessCursor* RefDataRDAImpl::getDomains(
    int id, const ZrbString& name, const ZrbString& description, const ZrbString& type,
    const ZrbString& enabled, const ZrbString& active, const ZrbString& scope, int defaultLanguage,
    const ZrbString& locked, int owner, int lockedBy, const ZrbDate& lockDate,
    const ZrbString& configType, const ZrbDate& created) {
  return selectWhere(kRDDOMS, {{"ID", id},
                               {"DOMNAME", name},
                               {"DESCRPTN", description},
                               {"DOMTYPE", type},
                               {"ENABLED", enabled},
                               {"ACTIVE", active},
                               {"SCOPE", scope},
                               {"DEFLANID", defaultLanguage},
                               {"ISLOCKED", locked},
                               {"OWNERID", owner},
                               {"LOCKBYID", lockedBy},
                               {"LOCKDATE", lockDate},
                               {"CONFTYP", configType},
                               {"CRTDATE", created}});
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainList(int domain, const ZrbString& name,
                                                     bool latestOnly) {
  // All joins are inner, so a domain without a version, or whose OWNERID matches no account, is
  // not listed.
  ReposSqlBuilder query = statement(
      "SELECT d.ID, d.DOMNAME, d.DESCRPTN, v.ID, v.VERSION, v.LABEL, a.ACTNAME, d.DOMTYPE, "
      "d.SCOPE, v.CRTDATE FROM %s d INNER JOIN %s v ON d.ID=v.DOMAINID INNER JOIN %s a ON "
      "d.OWNERID=a.ID",
      {kRDDOMS.key, kRDDOVR.key, kRDACTS.key});
  // Latest here is the version inserted last: the highest version id of each domain.
  if (latestOnly) {
    // Row ids decide here, not version numbers. If a domain has version 3 in row 10 and version 2
    // in row 12, this keeps row 12, whereas getLatestDomainVersion returns version 3.
    query.whereAll(
        sqlText("v.ID IN (SELECT MAX(ID) FROM %s GROUP BY DOMAINID)", kRDDOVR.key).view());
  }
  // The alias d is needed because the domain, version and account tables each have an ID column,
  // and a bare ID would be ambiguous.
  whereEach(query, kRDDOMS, {{"ID", domain}, {"DOMNAME", name}}, "d");
  query.append(" ORDER by d.DOMNAME, v.VERSION");
  return preparedSelect(query);
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainVersionKeys(int domain, int domainVersion) {
  ReposSqlBuilder query = statement(
      "SELECT d.ID, d.DOMNAME, d.DOMTYPE, v.ID, v.VERSION FROM %s d INNER JOIN %s v ON "
      "d.ID=v.DOMAINID",
      {kRDDOMS.key, kRDDOVR.key});
  // The two filters apply together: domain 5 with version row 9 gives a row only if row 9 belongs
  // to domain 5.
  query.where("d.ID=?", ReposFilter::id(domain)).where("v.ID=?", ReposFilter::id(domainVersion));
  return preparedSelect(query);
}

// Returns one row per language of the domain, with the domain's columns repeated in each. A domain
// with languages de and en and default en gives two rows, de then en, both with en as the last
// column. A missing default language or locking account leaves a null, but a domain without any
// language gives no row.
ReposDataAccessCursor* RefDataRDAImpl::getDomainDetails(int domain) {
  // The domain's own columns are written "o.*": the compiled-in catalogue does not know the
  // table, so no column list of it can be asked for.
  ReposSqlBuilder query = statement(
      "SELECT o.*, acct.ACTNAME, l.CODE, l2.CODE FROM %s o INNER JOIN %s ol ON o.ID=ol.DOMAINID "
      "INNER JOIN %s l ON ol.LANGID=l.ID LEFT JOIN %s l2 ON o.DEFLANID=l2.ID LEFT JOIN %s acct ON "
      "o.LOCKBYID=acct.ID",
      {kRDDOMS.key, kRDDOLG.key, kRDLANS.key, kRDLANS.key, kRDACTS.key});
  query.where("o.ID=?", ReposFilter::id(domain)).append(" ORDER BY o.ID, l.CODE ASC");
  return preparedSelect(query);
}

// The account in ACCTID must exist for a version to appear; the locking account may be missing,
// and its name is then null. Both names come back as ACTNAME, the locking one last.
ReposDataAccessCursor* RefDataRDAImpl::getLatestDomainVersion(int domain) {
  ReposSqlBuilder query = statement(
      "SELECT ov.*, a1.ACTNAME, a2.ACTNAME FROM %s ov INNER JOIN %s a1 ON ov.ACCTID=a1.ID LEFT "
      "JOIN %s a2 ON ov.LOCKBYID=a2.ID",
      {kRDDOVR.key, kRDACTS.key, kRDACTS.key});
  // Latest here is the highest version number of the domain; every version of every domain
  // without one.
  if (domain != -1) {
    // The domain is bound twice, once for the outer row and once for the subquery. The maximum is
    // taken before the account join has any say, so if the highest version's account is missing
    // the result is empty, not the next lower version.
    query.whereAll(sqlText("ov.DOMAINID=? AND ov.VERSION=( SELECT MAX(VERSION) FROM %s WHERE "
                           "DOMAINID=?)",
                           kRDDOVR.key)
                       .view(),
                   {domain, domain});
  }
  return preparedSelect(query);
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainVersions(
    int id, int domain, int version, const ZrbString& label, const ZrbString& enabled,
    const ZrbString& active, const ZrbString& scope, int account, const ZrbString& locked,
    int lockedBy, const ZrbDate& lockDate, const ZrbDate& created) {
  // Rows come back by descending row id, so the version inserted last is first, whatever its
  // number.
  return selectWhere(kRDDOVR,
                     {{"ID", id},
                      {"DOMAINID", domain},
                      {"VERSION", version},
                      {"LABEL", label},
                      {"ENABLED", enabled},
                      {"ACTIVE", active},
                      {"SCOPE", scope},
                      {"ACCTID", account},
                      {"ISLOCKED", locked},
                      {"LOCKBYID", lockedBy},
                      {"LOCKDATE", lockDate},
                      {"CRTDATE", created}},
                     " ORDER BY ID DESC");
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainVersionHistory(int domain, bool latestOnly) {
  ReposSqlBuilder query = statement(
      "SELECT ov.*, a1.ACTNAME, a2.ACTNAME FROM %s ov INNER JOIN %s a1 ON ov.ACCTID=a1.ID LEFT "
      "JOIN %s a2 ON ov.LOCKBYID=a2.ID",
      {kRDDOVR.key, kRDACTS.key, kRDACTS.key});
  // Latest applies to one domain only: for -1 every version of every domain is listed.
  if (domain != -1) {
    // DOMAINID, and VERSION below, carry no alias. That works only as long as the joined account
    // table has no column of either name.
    query.where("DOMAINID=?", domain);
    if (latestOnly) {
      // Adds to the domain filter above, so the domain is bound a second time for the subquery.
      // With versions 1, 2 and 3 only 3 remains; without latestOnly all three are listed in
      // ascending order.
      query.whereAll(
          sqlText("VERSION=(SELECT MAX(VERSION) FROM %s WHERE DOMAINID=?)", kRDDOVR.key).view(),
          {domain});
    }
  }
  query.append(" ORDER BY ov.VERSION ASC");
  return preparedSelect(query);
}

ReposDataAccessCursor* RefDataRDAImpl::getEnabledDomainVersions() {
  // The text is fixed and binds no values, so it goes through select instead of a builder. ENABLED
  // is tested on the domain only; the version's own ENABLED column is neither tested nor returned.
  return select(
      "SELECT d.DOMNAME, d.DESCRPTN, d.DOMTYPE, d.SCOPE, d.ENABLED, dv.VERSION, dv.ID FROM %s d "
      "INNER JOIN %s dv ON d.ID=dv.DOMAINID WHERE d.ENABLED='Y' ORDER BY d.DOMNAME, dv.VERSION "
      "ASC",
      {kRDDOMS.key, kRDDOVR.key});
}
