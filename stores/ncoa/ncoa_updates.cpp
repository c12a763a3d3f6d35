// Updates of every NCOA record: one routine over a description (StoreTable) per table; each
// member only puts its arguments into the order in which their columns enter the statement.

#include <algorithm>

#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

// A column's argument is not given when it is a NULL text or date, or the integer -1.
bool given(const StatementParam& value) {
  // NULL is tested first, so a NULL of whatever type counts as not given. Only an integer -1 means
  // "leave alone": 0 is written, and so is a real -1. An update can therefore neither set a column
  // to NULL nor store -1 in an integer column.
  if (value.isNull()) return false;
  return value.type != ZRB_TYPE_INTEGER || value.value.asInt64() != -1;
}

// Position ties each name to a value in updateListOwner's list, so the two must change together.
// NAICS stands after MKTGNM here, although the member takes naics before mailerId.
constexpr std::string_view kListOwnerSet[] = {"BUSNAME", "ADDR",   "CITY",     "STATE",   "ZIP",
                                              "TELNO",   "MAILID", "EMAIL",    "PARNAME", "MKTGNM",
                                              "NAICS",   "CUSTM1", "CUSTM2",   "CUSTM3",  "WEBSITE",
                                              "COOPDB",  "SIGNNM", "SIGNTITL", "SIGNDATE"};
// The 19 list-owner columns in the same order, then the copy's creation date and its links to the
// PAF and to the list owner it stands for.
constexpr std::string_view kPAFListOwnerSet[] = {
    "BUSNAME", "ADDR",     "CITY",     "STATE",  "ZIP",    "TELNO",  "MAILID",  "EMAIL",
    "PARNAME", "MKTGNM",   "NAICS",    "CUSTM1", "CUSTM2", "CUSTM3", "WEBSITE", "COOPDB",
    "SIGNNM",  "SIGNTITL", "SIGNDATE", "CRDATE", "PAF_ID", "LO_ID"};
// Same order as updateLicensee's parameters, so that member passes its values straight through.
constexpr std::string_view kLicenseeSet[] = {"NCOAID", "BUSNAME",  "TELNO",   "TIN",    "LTYPE",
                                             "EMAIL",  "FAX",      "CUSTM1",  "CUSTM2", "CUSTM3",
                                             "SIGNNM", "SIGNTITL", "SIGNDATE"};
constexpr std::string_view kPAFLicenseeSet[] = {
    "NCOAID", "BUSNAME", "TELNO",  "TIN",      "LTYPE",    "EMAIL",  "FAX",    "CUSTM1",
    "CUSTM2", "CUSTM3",  "SIGNNM", "SIGNTITL", "SIGNDATE", "CRDATE", "PAF_ID", "LIC_ID"};
// BRTYPE stands before the custom fields, while the broker members take brokerType after them.
constexpr std::string_view kBrokerSet[] = {
    "BUSNAME", "ADDR",   "CITY",   "STATE",  "ZIP",    "TELNO",  "FAX",      "EMAIL",
    "NAICS",   "BRTYPE", "CUSTM1", "CUSTM2", "CUSTM3", "SIGNNM", "SIGNTITL", "SIGNDATE"};
constexpr std::string_view kPAFBrokerSet[] = {"BUSNAME",  "ADDR",   "CITY",   "STATE",  "ZIP",
                                              "TELNO",    "FAX",    "EMAIL",  "NAICS",  "BRTYPE",
                                              "CUSTM1",   "CUSTM2", "CUSTM3", "SIGNNM", "SIGNTITL",
                                              "SIGNDATE", "CRDATE", "PAF_ID", "BR_ID"};
// EQUIVALT comes before EXPDATE, the reverse of updatePAF's parameters.
constexpr std::string_view kPAFSet[] = {"CUSTM1",   "CUSTM2",  "CUSTM3",   "PAFTYPE", "PROCFREQ",
                                        "EQUIVALT", "EXPDATE", "LISTNAME", "ACTIVE",  "NCOAPAF"};

// With COOPDB held to a flag, a coopDb of 5 is written as 1, while -1 leaves the column as it is.
constexpr StoreTable kListOwnerUpdate{.key = kNCOALO,
                                      .idColumn = "LO_ID",
                                      .valueOrder = kListOwnerSet,
                                      .stampedColumn = "MODDATE",
                                      .heldToFlag = kCoopDb,
                                      .updateTextWidth = kNcoaTextWidth};
constexpr StoreTable kLicenseeUpdate{.key = kNCOALI,
                                     .idColumn = "LIC_ID",
                                     .valueOrder = kLicenseeSet,
                                     .stampedColumn = "MODDATE",
                                     .updateTextWidth = kNcoaTextWidth};
constexpr StoreTable kBrokerUpdate{.key = kNCOABR,
                                   .idColumn = "BR_ID",
                                   .valueOrder = kBrokerSet,
                                   .stampedColumn = "MODDATE",
                                   .updateTextWidth = kNcoaTextWidth};
// No stamped column and no flag column are named, so updatePAF writes no modification date and
// passes ACTIVE on as given.
constexpr StoreTable kPAFUpdate{
    .key = kNCOAPA, .idColumn = "PAF_ID", .valueOrder = kPAFSet, .updateTextWidth = kNcoaTextWidth};

}  // namespace

// Outside the unnamed namespace because the header declares it extern for the lists of the copies,
// which use its table and key column. PAF_LO is the copy's own key; LO_ID, among the values, is
// the list owner's. The party copies name no stamped column, so their updates write only what the
// caller gives.
const StoreTable kPAFListOwnerUpdate{.key = kNCOAPO,
                                     .idColumn = "PAF_LO",
                                     .valueOrder = kPAFListOwnerSet,
                                     .heldToFlag = kCoopDb,
                                     .updateTextWidth = kNcoaTextWidth};
const StoreTable kPAFLicenseeUpdate{.key = kNCOAPL,
                                    .idColumn = "PAF_LIC",
                                    .valueOrder = kPAFLicenseeSet,
                                    .updateTextWidth = kNcoaTextWidth};
const StoreTable kPAFBrokerUpdate{.key = kNCOAPB,
                                  .idColumn = "PAF_BR",
                                  .valueOrder = kPAFBrokerSet,
                                  .updateTextWidth = kNcoaTextWidth};

// Builds the SET list from the given values alone, so columns left out keep what they hold. For a
// list owner with id 7, where only city is given and coopDb is -1, the statement sets CITY and
// MODDATE where LO_ID is 7.
bool NCOARDAImpl::updateRow(const StoreTable& table, int id, ReposValueList values,
                            StoreWhere where) {
  if (!hasDataAccess(where)) return false;
  ReposSqlBuilder update = statement("UPDATE %s", table.key);
  bool any = false;
  // The value at position i belongs to the column at position i of valueOrder, so the description
  // must name at least as many columns as values are passed. A swap of two texts would compile and
  // write each into the other's column.
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string_view column = table.valueOrder[i];
    StatementParam value = values[i];
    // Skipped before the clamp below; otherwise a -1 for a flag column would become 0 and clear
    // the flag instead of leaving it alone.
    if (!given(value)) continue;
    any = true;
    // Every text is declared with the description's one width, 255 for these tables, not with the
    // column's own width from the catalogue.
    if (value.type == ZRB_TYPE_STRING) value.length = table.updateTextWidth;
    if (table.holdsToFlag(column))
      value = StatementParam(static_cast<int>(std::clamp<int64_t>(value.value.asInt64(), 0, 1)));
    update.set(std::string(column) + "=?", std::move(value));
  }
  // Tested before the stamp is added, so a call that gives nothing runs no statement and does not
  // mark the row as modified.
  if (!any) return false;
  if (!table.stampedColumn.empty()) {
    update.set(std::string(table.stampedColumn) + "=?", ZrbDate::currentDate());
  }
  // The id does not pass through given(), so -1 is matched as a plain key here and does not stand
  // for every row as it does in readByKey. It is added after the SET values, as its marker comes
  // last in the statement.
  update.where(std::string(table.idColumn) + "=?", id);
  return preparedExec(update, where);
}

// Moves naics behind marketingName to match kListOwnerSet; in parameter order, naics would land in
// MAILID and each text up to marketingName one column too far along.
bool NCOARDAImpl::updateListOwner(int id, const ZrbString& busName, const ZrbString& address,
                                  const ZrbString& city, const ZrbString& state,
                                  const ZrbString& zip, const ZrbString& telNo,
                                  const ZrbString& naics, const ZrbString& mailerId,
                                  const ZrbString& email, const ZrbString& parentName,
                                  const ZrbString& marketingName, const ZrbString& custom1,
                                  const ZrbString& custom2, const ZrbString& custom3,
                                  const ZrbString& website, int coopDb, const ZrbString& signerName,
                                  const ZrbString& signerTitle, const ZrbDate& signDate) {
  return updateRow(
      kListOwnerUpdate, id,
      {busName, address, city, state, zip, telNo, mailerId, email, parentName, marketingName, naics,
       custom1, custom2, custom3, website, coopDb, signerName, signerTitle, signDate});
}

// Here id is the copy's PAF_LO, not the list owner's id. The last two values, at positions 20 and
// 21, fall on PAF_ID and LO_ID; passing -1 for either keeps that link, and a NULL creationDate
// keeps the date the copy has.
bool NCOARDAImpl::updatePAFListOwner(
    int id, const ZrbString& busName, const ZrbString& address, const ZrbString& city,
    const ZrbString& state, const ZrbString& zip, const ZrbString& telNo, const ZrbString& naics,
    const ZrbString& mailerId, const ZrbString& email, const ZrbString& parentName,
    const ZrbString& marketingName, const ZrbString& custom1, const ZrbString& custom2,
    const ZrbString& custom3, const ZrbString& website, int coopDb, const ZrbString& signerName,
    const ZrbString& signerTitle, const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
    int listOwnerId) {
  return updateRow(
      kPAFListOwnerUpdate, id,
      {busName,    address,       city,     state,        zip,     telNo,      mailerId, email,
       parentName, marketingName, naics,    custom1,      custom2, custom3,    website,  coopDb,
       signerName, signerTitle,   signDate, creationDate, pafId,   listOwnerId});
}

// A licenseeType of -1 leaves LTYPE as it is; other numbers are written unchanged, as this
// description holds no column to a flag.
bool NCOARDAImpl::updateLicensee(int id, const ZrbString& ncoaId, const ZrbString& busName,
                                 const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                                 const ZrbString& email, const ZrbString& fax,
                                 const ZrbString& custom1, const ZrbString& custom2,
                                 const ZrbString& custom3, const ZrbString& signerName,
                                 const ZrbString& signerTitle, const ZrbDate& signDate) {
  return updateRow(kLicenseeUpdate, id,
                   {ncoaId, busName, telNo, tin, licenseeType, email, fax, custom1, custom2,
                    custom3, signerName, signerTitle, signDate});
}

// The row is found by the copy's own key, PAF_LIC. licenseeId is a value to store in LIC_ID, so
// giving it points the copy at another licensee and leaves that licensee's own row untouched.
bool NCOARDAImpl::updatePAFLicensee(int id, const ZrbString& ncoaId, const ZrbString& busName,
                                    const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                                    const ZrbString& email, const ZrbString& fax,
                                    const ZrbString& custom1, const ZrbString& custom2,
                                    const ZrbString& custom3, const ZrbString& signerName,
                                    const ZrbString& signerTitle, const ZrbDate& signDate,
                                    const ZrbDate& creationDate, int pafId, int licenseeId) {
  return updateRow(kPAFLicenseeUpdate, id,
                   {ncoaId, busName, telNo, tin, licenseeType, email, fax, custom1, custom2,
                    custom3, signerName, signerTitle, signDate, creationDate, pafId, licenseeId});
}

// brokerType moves up to position 9, where kBrokerSet names BRTYPE. Left in its parameter place it
// would be at position 12 and go into CUSTM3, with custom1 going into BRTYPE.
bool NCOARDAImpl::updateBroker(int id, const ZrbString& busName, const ZrbString& address,
                               const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                               const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                               const ZrbString& naics, const ZrbString& custom1,
                               const ZrbString& custom2, const ZrbString& custom3, int brokerType,
                               const ZrbString& signerName, const ZrbString& signerTitle,
                               const ZrbDate& signDate) {
  return updateRow(kBrokerUpdate, id,
                   {busName, address, city, state, zip, telNo, fax, email, naics, brokerType,
                    custom1, custom2, custom3, signerName, signerTitle, signDate});
}

// Takes the same reordering as updateBroker, followed by the copy's date and links. It changes the
// row whose PAF_BR is id; brokerId only fills BR_ID, and -1 keeps the broker already linked.
bool NCOARDAImpl::updatePAFBroker(int id, const ZrbString& busName, const ZrbString& address,
                                  const ZrbString& city, const ZrbString& state,
                                  const ZrbString& zip, const ZrbString& telNo,
                                  const ZrbString& fax, const ZrbString& email,
                                  const ZrbString& naics, const ZrbString& custom1,
                                  const ZrbString& custom2, const ZrbString& custom3,
                                  int brokerType, const ZrbString& signerName,
                                  const ZrbString& signerTitle, const ZrbDate& signDate,
                                  const ZrbDate& creationDate, int pafId, int brokerId) {
  return updateRow(
      kPAFBrokerUpdate, id,
      {busName, address, city, state, zip, telNo, fax, email, naics, brokerType, custom1, custom2,
       custom3, signerName, signerTitle, signDate, creationDate, pafId, brokerId});
}

// Swaps equivalent and expirationDate into kPAFSet's order. An active of 0 counts as given and is
// written, while -1 leaves the PAF's state alone; a NULL expirationDate keeps the stored date, so
// this call cannot remove one. If all arguments are NULL or -1 the result is false and nothing
// runs.
bool NCOARDAImpl::updatePAF(int id, const ZrbString& custom1, const ZrbString& custom2,
                            const ZrbString& custom3, int pafType, int processingFrequency,
                            const ZrbDate& expirationDate, int equivalent,
                            const ZrbString& listName, int active, const ZrbString& ncoaPaf) {
  return updateRow(kPAFUpdate, id,
                   {custom1, custom2, custom3, pafType, processingFrequency, equivalent,
                    expirationDate, listName, active, ncoaPaf});
}
