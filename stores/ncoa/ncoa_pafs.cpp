// PAFs and the copies of list owners, licensees and brokers each PAF holds, in history versions:
// an insert opens a history group (HISTID) of its own, a copy adds a version to its source's
// group under a new id, a delete removes one version.

#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

constexpr std::string_view kPAFListOwnerArguments[] = {
    "BUSNAME", "ADDR",     "CITY",     "STATE",  "ZIP",    "TELNO",  "NAICS",   "MAILID",
    "EMAIL",   "PARNAME",  "MKTGNM",   "CUSTM1", "CUSTM2", "CUSTM3", "WEBSITE", "COOPDB",
    "SIGNNM",  "SIGNTITL", "SIGNDATE", "CRDATE", "PAF_ID", "LO_ID"};
constexpr std::string_view kPAFLicenseeArguments[] = {
    "NCOAID", "BUSNAME", "TELNO",  "TIN",      "LTYPE",    "EMAIL",  "FAX",   "CUSTM1",
    "CUSTM2", "CUSTM3",  "SIGNNM", "SIGNTITL", "SIGNDATE", "PAF_ID", "LIC_ID"};
constexpr std::string_view kPAFBrokerArguments[] = {
    "BUSNAME", "ADDR",   "CITY",   "STATE",  "ZIP",    "TELNO",    "FAX",      "EMAIL",  "NAICS",
    "CUSTM1",  "CUSTM2", "CUSTM3", "BRTYPE", "SIGNNM", "SIGNTITL", "SIGNDATE", "PAF_ID", "BR_ID"};
constexpr std::string_view kPAFArguments[] = {"CUSTM1",   "CUSTM2",   "CUSTM3",
                                              "PAFTYPE",  "PROCFREQ", "EXPDATE",
                                              "EQUIVALT", "LISTNAME", "NCOAPAF"};
constexpr std::string_view kEquivalent[] = {"EQUIVALT"};

// A list-owner copy keeps the creation date its insert is given; a licensee or broker copy and a
// PAF are created now. A copy of a licensee keeps its source's creation date, the others are
// created now; a PAF is active when inserted and when copied.
constexpr StoreTable kPAFListOwners{.key = kNCOAPO,
                                    .idColumn = "PAF_LO",
                                    .valueOrder = kPAFListOwnerArguments,
                                    .historyCounter = "LIST_OWNER_HIST",
                                    .heldToFlag = kCoopDb,
                                    .creationColumn = "CRDATE"};
constexpr StoreTable kPAFLicensees{.key = kNCOAPL,
                                   .idColumn = "PAF_LIC",
                                   .valueOrder = kPAFLicenseeArguments,
                                   .historyCounter = "LICENSEE_HIST",
                                   .creationColumn = "CRDATE",
                                   .copyKeepsCreation = true};
constexpr StoreTable kPAFBrokers{.key = kNCOAPB,
                                 .idColumn = "PAF_BR",
                                 .valueOrder = kPAFBrokerArguments,
                                 .historyCounter = "BROKER_HIST",
                                 .creationColumn = "CRDATE"};
constexpr StoreTable kPAFs{.key = kNCOAPA,
                           .idColumn = "PAF_ID",
                           .valueOrder = kPAFArguments,
                           .historyCounter = "PAF_HIST",
                           .heldToFlag = kEquivalent,
                           .creationColumn = "CRDATE",
                           .activeColumn = "ACTIVE"};

}  // namespace

bool NCOARDAImpl::insertPAFListOwner(
    const ZrbString& busName, const ZrbString& address, const ZrbString& city,
    const ZrbString& state, const ZrbString& zip, const ZrbString& telNo, const ZrbString& naics,
    const ZrbString& mailerId, const ZrbString& email, const ZrbString& parentName,
    const ZrbString& marketingName, const ZrbString& custom1, const ZrbString& custom2,
    const ZrbString& custom3, const ZrbString& website, int coopDb, const ZrbString& signerName,
    const ZrbString& signerTitle, const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
    int listOwnerId, int* newId) {
  return insertInOrder(
      kPAFListOwners,
      {busName,    address,     city,          state,        zip,     telNo,      naics,   mailerId,
       email,      parentName,  marketingName, custom1,      custom2, custom3,    website, coopDb,
       signerName, signerTitle, signDate,      creationDate, pafId,   listOwnerId},
      newId);
}

// The creation date reaches no column: a licensee copy is created now.
bool NCOARDAImpl::insertPAFLicensee(const ZrbString& ncoaId, const ZrbString& busName,
                                    const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                                    const ZrbString& email, const ZrbString& fax,
                                    const ZrbString& custom1, const ZrbString& custom2,
                                    const ZrbString& custom3, const ZrbString& signerName,
                                    const ZrbString& signerTitle, const ZrbDate& signDate,
                                    const ZrbDate& /*creationDate*/, int pafId, int licenseeId,
                                    int* newId) {
  return insertInOrder(kPAFLicensees,
                       {ncoaId, busName, telNo, tin, licenseeType, email, fax, custom1, custom2,
                        custom3, signerName, signerTitle, signDate, pafId, licenseeId},
                       newId);
}

// The creation date reaches no column: a broker copy is created now.
bool NCOARDAImpl::insertPAFBroker(
    const ZrbString& busName, const ZrbString& address, const ZrbString& city,
    const ZrbString& state, const ZrbString& zip, const ZrbString& telNo, const ZrbString& fax,
    const ZrbString& email, const ZrbString& naics, const ZrbString& custom1,
    const ZrbString& custom2, const ZrbString& custom3, int brokerType, const ZrbString& signerName,
    const ZrbString& signerTitle, const ZrbDate& signDate, const ZrbDate& /*creationDate*/,
    int pafId, int brokerId, int* newId) {
  return insertInOrder(
      kPAFBrokers,
      {busName, address, city, state, zip, telNo, fax, email, naics, custom1, custom2, custom3,
       brokerType, signerName, signerTitle, signDate, pafId, brokerId},
      newId);
}

bool NCOARDAImpl::insertPAF(const ZrbString& custom1, const ZrbString& custom2,
                            const ZrbString& custom3, int pafType, int processingFrequency,
                            const ZrbDate& expirationDate, int equivalent,
                            const ZrbString& listName, const ZrbString& ncoaPaf, int* newId) {
  return insertInOrder(kPAFs,
                       {custom1, custom2, custom3, pafType, processingFrequency, expirationDate,
                        equivalent, listName, ncoaPaf},
                       newId);
}

bool NCOARDAImpl::copyPAFListOwner(int id, int* newId) {
  return copyRow(kPAFListOwners, partyCopies(kPAFListOwnerUpdate, id, -1, -1), newId);
}

bool NCOARDAImpl::copyPAFLicensee(int id, int* newId) {
  return copyRow(kPAFLicensees, partyCopies(kPAFLicenseeUpdate, id, -1, -1), newId);
}

bool NCOARDAImpl::copyPAFBroker(int id, int* newId) {
  return copyRow(kPAFBrokers, partyCopies(kPAFBrokerUpdate, id, -1, -1), newId);
}

// The PAF is read as it is listed with its list-owner copies: one without any is not copied.
bool NCOARDAImpl::copyPAF(int id, int* newId) {
  return copyRow(kPAFs, pafsWithListOwner(id, -1, ZrbString(), -1, -1), newId);
}

bool NCOARDAImpl::deletePAFListOwner(int id) { return deleteByKey(kPAFListOwners, id); }

bool NCOARDAImpl::deletePAFLicensee(int id) { return deleteByKey(kPAFLicensees, id); }

bool NCOARDAImpl::deletePAFBroker(int id) { return deleteByKey(kPAFBrokers, id); }

// The party copies that name the PAF stay.
bool NCOARDAImpl::deletePAF(int id) { return deleteByKey(kPAFs, id); }
