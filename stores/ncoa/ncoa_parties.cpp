// List owners, licensees and brokers: the master records of the parties to NCOA paperwork.

#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

// Describes the three master tables and passes their inserts, reads and deletes to the shared
// table operations. Each table has a list of column names and a StoreTable that points to it; an
// insert hands its arguments over as one value list, which insertInOrder pairs with those names by
// position. Reads and deletes need only the key and the id column from the same StoreTable. Unlike
// the copies held by PAFs, these tables name no history counter, so an insert draws no history
// group and a record has no versions.
constexpr std::string_view kListOwnerArguments[] = {
    "BUSNAME", "ADDR",   "CITY",    "STATE",    "ZIP",     "TELNO",  "NAICS",
    "MAILID",  "EMAIL",  "PARNAME", "MKTGNM",   "CUSTM1",  "CUSTM2", "CUSTM3",
    "WEBSITE", "COOPDB", "SIGNNM",  "SIGNTITL", "SIGNDATE"};
// Thirteen names for the thirteen values of insertLicensee. LTYPE is fifth, where the integer
// licenseeType is passed.
constexpr std::string_view kLicenseeArguments[] = {
    "NCOAID", "BUSNAME", "TELNO",  "TIN",    "LTYPE",    "EMAIL",   "FAX",
    "CUSTM1", "CUSTM2",  "CUSTM3", "SIGNNM", "SIGNTITL", "SIGNDATE"};
// The order differs from the list owners' after TELNO: here FAX, EMAIL and NAICS follow, there
// NAICS, MAILID and EMAIL. One list cannot stand in for the other.
constexpr std::string_view kBrokerArguments[] = {
    "BUSNAME", "ADDR",   "CITY",   "STATE",  "ZIP",    "TELNO",  "FAX",      "EMAIL",
    "NAICS",   "CUSTM1", "CUSTM2", "CUSTM3", "BRTYPE", "SIGNNM", "SIGNTITL", "SIGNDATE"};

// MODDATE is missing from the argument names, so no caller can supply it through the insert.
// COOPDB is an argument, fed from the integer coopDb.
constexpr StoreTable kListOwners{.key = kNCOALO,
                                 .idColumn = "LO_ID",
                                 .valueOrder = kListOwnerArguments,
                                 .stampedColumn = "MODDATE",
                                 .heldToFlag = kCoopDb};
constexpr StoreTable kLicensees{.key = kNCOALI,
                                .idColumn = "LIC_ID",
                                .valueOrder = kLicenseeArguments,
                                .stampedColumn = "MODDATE"};
constexpr StoreTable kBrokers{.key = kNCOABR,
                              .idColumn = "BR_ID",
                              .valueOrder = kBrokerArguments,
                              .stampedColumn = "MODDATE"};

}  // namespace

bool NCOARDAImpl::insertListOwner(
    const ZrbString& busName, const ZrbString& address, const ZrbString& city,
    const ZrbString& state, const ZrbString& zip, const ZrbString& telNo, const ZrbString& naics,
    const ZrbString& mailerId, const ZrbString& email, const ZrbString& parentName,
    const ZrbString& marketingName, const ZrbString& custom1, const ZrbString& custom2,
    const ZrbString& custom3, const ZrbString& website, int coopDb, const ZrbString& signerName,
    const ZrbString& signerTitle, const ZrbDate& signDate, int* newId) {
  // These nineteen values must stay in the order of kListOwnerArguments. Most are strings, so two
  // swapped neighbours would still compile and land in each other's column; a new column needs its
  // name and its value at the same position.
  return insertInOrder(
      kListOwners,
      {busName, address, city, state, zip, telNo, naics, mailerId, email, parentName, marketingName,
       custom1, custom2, custom3, website, coopDb, signerName, signerTitle, signDate},
      newId);
}

bool NCOARDAImpl::insertLicensee(const ZrbString& ncoaId, const ZrbString& busName,
                                 const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                                 const ZrbString& email, const ZrbString& fax,
                                 const ZrbString& custom1, const ZrbString& custom2,
                                 const ZrbString& custom3, const ZrbString& signerName,
                                 const ZrbString& signerTitle, const ZrbDate& signDate,
                                 int* newId) {
  return insertInOrder(kLicensees,
                       {ncoaId, busName, telNo, tin, licenseeType, email, fax, custom1, custom2,
                        custom3, signerName, signerTitle, signDate},
                       newId);
}

bool NCOARDAImpl::insertBroker(const ZrbString& busName, const ZrbString& address,
                               const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                               const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                               const ZrbString& naics, const ZrbString& custom1,
                               const ZrbString& custom2, const ZrbString& custom3, int brokerType,
                               const ZrbString& signerName, const ZrbString& signerTitle,
                               const ZrbDate& signDate, int* newId) {
  // brokerType is the thirteenth value, matching BRTYPE as the thirteenth name.
  return insertInOrder(kBrokers,
                       {busName, address, city, state, zip, telNo, fax, email, naics, custom1,
                        custom2, custom3, brokerType, signerName, signerTitle, signDate},
                       newId);
}

ReposDataAccessCursor* NCOARDAImpl::getListOwner(int id) { return readByKey(kListOwners, id); }

ReposDataAccessCursor* NCOARDAImpl::getLicensee(int id) { return readByKey(kLicensees, id); }

ReposDataAccessCursor* NCOARDAImpl::getBroker(int id) { return readByKey(kBrokers, id); }

ReposDataAccessCursor* NCOARDAImpl::getBrokersByType(int type) {
  ReposSqlBuilder query = selectAll(kNCOABR);
  // No condition accompanies the type, unlike the optional ids in getExportRuns, so a type of 0 or
  // -1 is compared as it stands. Several brokers may share a type, and no ORDER BY is added here,
  // so callers should not count on a row order.
  query.where("BRTYPE=?", type);
  return select(query);
}

// One DELETE goes to the master table by LO_ID. The copies that PAFs hold in kNCOAPO are separate
// rows and are not addressed by it.
bool NCOARDAImpl::deleteListOwner(int id) { return deleteByKey(kListOwners, id); }

bool NCOARDAImpl::deleteLicensee(int id) { return deleteByKey(kLicensees, id); }

bool NCOARDAImpl::deleteBroker(int id) { return deleteByKey(kBrokers, id); }
