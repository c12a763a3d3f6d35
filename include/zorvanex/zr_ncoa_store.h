#ifndef ZORVANEX_ZR_NCOA_STORE_H_
#define ZORVANEX_ZR_NCOA_STORE_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// The change-of-address (NCOA) store: the paperwork and the runs of NCOA list processing. List
// owners (NCOALO), licensees (NCOALI) and brokers (NCOABR); processing acknowledgement forms
// (PAFs, NCOAPA) with the copies of those parties each form holds (NCOAPO, NCOAPL, NCOAPB) in
// history versions; and export runs (NCOAEX) with one name/value row per statistics field
// (NCOAED).
//
// Handed out by Repository::getNCOADataAccess; the frame (transactions, error text, release,
// threads, failures) is that of every store (zorvanex/zr_store.h). The export column map (the
// values of the next run) is the store's own and is read and written without a lock: two stores
// never see each other's values, and release() frees it.
//
// Texts are stored as given: a null text is a NULL, a text longer than its column's width is
// kept whole. Dates are stored as their real value; a null date is a NULL. An insert runs in a
// transaction of its own, which inside the caller's transaction (beginTransaction) only nests:
// the caller's outermost end then commits or rolls back. When an insert's commit fails the new
// id has already been written to the caller's variable. Deletes run without a transaction of
// their own; a delete of an id that names no row succeeds.
//
// PAFs and the party copies they hold are kept in history versions: every row of NCOAPA, NCOAPO,
// NCOAPL and NCOAPB belongs to a group (HISTID). An insert opens a new group (from the counters
// PAF_HIST, LIST_OWNER_HIST, LICENSEE_HIST, BROKER_HIST); a copy adds a version to its source's
// group under a new id and never changes the source; a delete removes one version (deleting a PAF
// leaves its party copies and runs). A copy carries every value of its source as it stands, NULLs
// included, except its new key, its creation date (CRDATE: now, but a licensee copy keeps its
// source's), a PAF's ACTIVE (1) and COOPDB / EQUIVALT (1 unless the source's value is 0; a NULL
// stays NULL). A copy whose source is not found is false without a log line, writes nothing and
// leaves newId alone.
//
// Updates write only the columns given: a text or date that is not null, an integer other than
// -1 (an empty text is a value). The party tables stamp MODDATE; COOPDB is held to 0 or 1. An id
// that names no row is true; nothing given is false without a statement.
//
// Every filter value of the reads is bound, never written into the statement. Every read but
// getPAFHistory returns rows copied into memory.
class NCOARepositoryDataAccess : public RepositoryStore {
 protected:
  ~NCOARepositoryDataAccess() override = default;

 public:
  // A new list owner (NCOALO); its LO_ID goes to newId (may be null). COOPDB is held to 0 or 1;
  // MODDATE is the current date. NAICS comes seventh although it is a later column.
  virtual bool insertListOwner(const ZrbString& busName, const ZrbString& address,
                               const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                               const ZrbString& telNo, const ZrbString& naics,
                               const ZrbString& mailerId, const ZrbString& email,
                               const ZrbString& parentName, const ZrbString& marketingName,
                               const ZrbString& custom1, const ZrbString& custom2,
                               const ZrbString& custom3, const ZrbString& website, int coopDb,
                               const ZrbString& signerName, const ZrbString& signerTitle,
                               const ZrbDate& signDate, int* newId) = 0;
  // A new list-owner copy for PAF pafId taken from list owner listOwnerId (NCOAPO), in a new
  // history group; CRDATE is creationDate, COOPDB held to 0 or 1. Its PAF_LO goes to newId.
  virtual bool insertPAFListOwner(
      const ZrbString& busName, const ZrbString& address, const ZrbString& city,
      const ZrbString& state, const ZrbString& zip, const ZrbString& telNo, const ZrbString& naics,
      const ZrbString& mailerId, const ZrbString& email, const ZrbString& parentName,
      const ZrbString& marketingName, const ZrbString& custom1, const ZrbString& custom2,
      const ZrbString& custom3, const ZrbString& website, int coopDb, const ZrbString& signerName,
      const ZrbString& signerTitle, const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
      int listOwnerId, int* newId) = 0;
  // A new licensee (NCOALI); its LIC_ID goes to newId. LTYPE is stored as given.
  virtual bool insertLicensee(const ZrbString& ncoaId, const ZrbString& busName,
                              const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                              const ZrbString& email, const ZrbString& fax,
                              const ZrbString& custom1, const ZrbString& custom2,
                              const ZrbString& custom3, const ZrbString& signerName,
                              const ZrbString& signerTitle, const ZrbDate& signDate,
                              int* newId) = 0;
  // A new licensee copy (NCOAPL) in a new history group. CRDATE is the current date:
  // creationDate is not stored. Its PAF_LIC goes to newId.
  virtual bool insertPAFLicensee(const ZrbString& ncoaId, const ZrbString& busName,
                                 const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                                 const ZrbString& email, const ZrbString& fax,
                                 const ZrbString& custom1, const ZrbString& custom2,
                                 const ZrbString& custom3, const ZrbString& signerName,
                                 const ZrbString& signerTitle, const ZrbDate& signDate,
                                 const ZrbDate& creationDate, int pafId, int licenseeId,
                                 int* newId) = 0;
  // A new broker (NCOABR); its BR_ID goes to newId. BRTYPE (thirteenth) is stored as given.
  virtual bool insertBroker(const ZrbString& busName, const ZrbString& address,
                            const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                            const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                            const ZrbString& naics, const ZrbString& custom1,
                            const ZrbString& custom2, const ZrbString& custom3, int brokerType,
                            const ZrbString& signerName, const ZrbString& signerTitle,
                            const ZrbDate& signDate, int* newId) = 0;
  // A new broker copy (NCOAPB) in a new history group. CRDATE is the current date: creationDate
  // is not stored. Its PAF_BR goes to newId.
  virtual bool insertPAFBroker(const ZrbString& busName, const ZrbString& address,
                               const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                               const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                               const ZrbString& naics, const ZrbString& custom1,
                               const ZrbString& custom2, const ZrbString& custom3, int brokerType,
                               const ZrbString& signerName, const ZrbString& signerTitle,
                               const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
                               int brokerId, int* newId) = 0;
  // A new PAF (NCOAPA) in a new history group: ACTIVE 1, CRDATE the current date, EQUIVALT held
  // to 0 or 1. Its PAF_ID goes to newId.
  virtual bool insertPAF(const ZrbString& custom1, const ZrbString& custom2,
                         const ZrbString& custom3, int pafType, int processingFrequency,
                         const ZrbDate& expirationDate, int equivalent, const ZrbString& listName,
                         const ZrbString& ncoaPaf, int* newId) = 0;
  // Writes a run from the export column map: one NCOAEX row (RUN_ID from the counter NCOAEX,
  // PAF_ID = pafId, GRP_ID = the value set at index 2, EX_DATE = now) and one NCOAED row per
  // statistics field (SEQ_ID = index - 4, DNAME, DVALUE: the value set, as text; NULL when none),
  // all in one transaction. The new RUN_ID goes to runId (may be null). Once the store has a data
  // access, every value of the map is null again afterwards, whatever the result. The first
  // argument is not read.
  virtual bool insertExportRun(int unused, int pafId, int* runId) = 0;

  // Every column of a list owner (NCOALO, catalogue order); -1 gives every list owner.
  virtual ReposDataAccessCursor* getListOwner(int id) = 0;
  // The list-owner copies (NCOAPO, catalogue order) of PAF pafId, of group historyId and with
  // PAF_LO copyId (-1: any), highest PAF_LO first. The same for licensee copies (NCOAPL, PAF_LIC)
  // and broker copies (NCOAPB, PAF_BR) below.
  virtual ReposDataAccessCursor* getPAFListOwners(int copyId, int pafId, int historyId) = 0;
  // Every column of a licensee (NCOALI); -1 gives every licensee.
  virtual ReposDataAccessCursor* getLicensee(int id) = 0;
  virtual ReposDataAccessCursor* getPAFLicensees(int copyId, int pafId, int historyId) = 0;
  // Every column of a broker (NCOABR); -1 gives every broker.
  virtual ReposDataAccessCursor* getBroker(int id) = 0;
  virtual ReposDataAccessCursor* getPAFBrokers(int copyId, int pafId, int historyId) = 0;
  // Every column of the brokers whose BRTYPE is type (-1 is a type like any other).
  virtual ReposDataAccessCursor* getBrokersByType(int type) = 0;
  // The PAFs (the NCOAPA columns) by NCOAPAF, LISTNAME, the BUSNAME of a list-owner copy and the
  // BUSNAME of a broker copy (each: empty or null for any) and ACTIVE (-1: any; below 0 is 0,
  // above 1 is 1), by CRDATE and PAF_ID ascending or descending. A PAF is listed once per pair of
  // its list-owner and broker copies (a side without copies counting once); a name filter drops
  // the PAFs without a copy on its side. Null on failure (RL1161 logged besides the reason).
  virtual ReposDataAccessCursor* findPAFs(const ZrbString& ncoaPaf, const ZrbString& listName,
                                          const ZrbString& listOwnerName,
                                          const ZrbString& brokerName, bool ascending,
                                          int active) = 0;
  // The versions of a PAF: the NCOAPA rows of group historyId by CRDATE (versions of one date by
  // PAF_ID), oldest or newest first. The cursor is the data access's own, not a copy: it reads
  // from the database as it walks, and the caller releases it before it releases the repository.
  virtual ReposDataAccessCursor* getPAFHistory(int historyId, bool ascending) = 0;
  // Each PAF beside each of its list-owner copies (the 13 NCOAPA columns, then the 24 NCOAPO
  // columns), newest CRDATE and PAF_ID first; a PAF without a list-owner copy is not listed.
  // Filters: pafId, listOwnerId (LO_ID of the copy), listOwnerName (its BUSNAME; empty: any) and
  // active as in findPAFs. With sameHistory, pafId names a PAF whose history group is listed
  // instead; null when pafId is -1 or that PAF is not listed with a list-owner copy. Null on a
  // failure (RL1161 logged besides the reason).
  virtual ReposDataAccessCursor* getPAFsWithListOwner(int pafId, int listOwnerId,
                                                      const ZrbString& listOwnerName, int active,
                                                      bool sameHistory) = 0;
  // One row per run that has detail rows, by RUN_ID ascending, with one column per entry of the
  // export column map (RUN_ID, PAF_ID, GRP_ID, EX_DATE, then the statistics fields), each value
  // of its field's type; a field without a detail row is NULL. Filters: EX_DATE from and to (a
  // null date: no filter), runId, pafId and groupId (negative: no filter), and ncoaPaf, the
  // NCOAPAF of the run's PAF (a null text: no filter). Null on failure, also when reading the
  // rows fails part way.
  virtual ReposDataAccessCursor* getExportRuns(const ZrbDate& fromDate, const ZrbDate& toDate,
                                               const ZrbString& ncoaPaf, int runId, int pafId,
                                               int groupId) = 0;
  // Sets every value of the export column map to null; always true. Needs no data access.
  virtual bool clearExportColumnValues() = 0;
  // Sets the value at index (0 RUN_ID, 1 PAF_ID, 2 GRP_ID, 3 EX_DATE, 4 to 244 the statistics
  // fields) for the next insertExportRun; false, logged as "Couldn't find column [...]", for an
  // index the map lacks. A text longer than its field is kept whole, with a level-4 warning. Needs
  // no data access.
  virtual bool setExportColumnValue(int index, const ZrbDatavar& value) = 0;

  virtual bool updateListOwner(int id, const ZrbString& busName, const ZrbString& address,
                               const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                               const ZrbString& telNo, const ZrbString& naics,
                               const ZrbString& mailerId, const ZrbString& email,
                               const ZrbString& parentName, const ZrbString& marketingName,
                               const ZrbString& custom1, const ZrbString& custom2,
                               const ZrbString& custom3, const ZrbString& website, int coopDb,
                               const ZrbString& signerName, const ZrbString& signerTitle,
                               const ZrbDate& signDate) = 0;
  virtual bool updatePAFListOwner(int id, const ZrbString& busName, const ZrbString& address,
                                  const ZrbString& city, const ZrbString& state,
                                  const ZrbString& zip, const ZrbString& telNo,
                                  const ZrbString& naics, const ZrbString& mailerId,
                                  const ZrbString& email, const ZrbString& parentName,
                                  const ZrbString& marketingName, const ZrbString& custom1,
                                  const ZrbString& custom2, const ZrbString& custom3,
                                  const ZrbString& website, int coopDb, const ZrbString& signerName,
                                  const ZrbString& signerTitle, const ZrbDate& signDate,
                                  const ZrbDate& creationDate, int pafId, int listOwnerId) = 0;
  // A new version of list-owner copy id in its group; its PAF_LO goes to newId.
  virtual bool copyPAFListOwner(int id, int* newId) = 0;
  // Deletes one list owner; the PAF copies taken from it stay.
  virtual bool deleteListOwner(int id) = 0;
  // Deletes one version of a party copy or of a PAF; true also when there is none.
  virtual bool deletePAFListOwner(int id) = 0;
  virtual bool updateLicensee(int id, const ZrbString& ncoaId, const ZrbString& busName,
                              const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                              const ZrbString& email, const ZrbString& fax,
                              const ZrbString& custom1, const ZrbString& custom2,
                              const ZrbString& custom3, const ZrbString& signerName,
                              const ZrbString& signerTitle, const ZrbDate& signDate) = 0;
  virtual bool updatePAFLicensee(int id, const ZrbString& ncoaId, const ZrbString& busName,
                                 const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                                 const ZrbString& email, const ZrbString& fax,
                                 const ZrbString& custom1, const ZrbString& custom2,
                                 const ZrbString& custom3, const ZrbString& signerName,
                                 const ZrbString& signerTitle, const ZrbDate& signDate,
                                 const ZrbDate& creationDate, int pafId, int licenseeId) = 0;
  virtual bool copyPAFLicensee(int id, int* newId) = 0;
  // Deletes one licensee; the PAF copies taken from it stay.
  virtual bool deleteLicensee(int id) = 0;
  virtual bool deletePAFLicensee(int id) = 0;
  virtual bool updateBroker(int id, const ZrbString& busName, const ZrbString& address,
                            const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                            const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                            const ZrbString& naics, const ZrbString& custom1,
                            const ZrbString& custom2, const ZrbString& custom3, int brokerType,
                            const ZrbString& signerName, const ZrbString& signerTitle,
                            const ZrbDate& signDate) = 0;
  virtual bool updatePAFBroker(int id, const ZrbString& busName, const ZrbString& address,
                               const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                               const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                               const ZrbString& naics, const ZrbString& custom1,
                               const ZrbString& custom2, const ZrbString& custom3, int brokerType,
                               const ZrbString& signerName, const ZrbString& signerTitle,
                               const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
                               int brokerId) = 0;
  virtual bool copyPAFBroker(int id, int* newId) = 0;
  // Deletes one broker; the PAF copies taken from it stay.
  virtual bool deleteBroker(int id) = 0;
  virtual bool deletePAFBroker(int id) = 0;
  virtual bool updatePAF(int id, const ZrbString& custom1, const ZrbString& custom2,
                         const ZrbString& custom3, int pafType, int processingFrequency,
                         const ZrbDate& expirationDate, int equivalent, const ZrbString& listName,
                         int active, const ZrbString& ncoaPaf) = 0;
  // A new, active version of PAF id in its group. The PAF is read as getPAFsWithListOwner lists
  // it, so a PAF without a list-owner copy is not copied (false).
  virtual bool copyPAF(int id, int* newId) = 0;
  virtual bool deletePAF(int id) = 0;
};

#endif  // ZORVANEX_ZR_NCOA_STORE_H_
