#ifndef ZORVANEX_STORES_NCOA_NCOA_RDAIMPL_H_
#define ZORVANEX_STORES_NCOA_NCOA_RDAIMPL_H_

#include <string>
#include <string_view>
#include <vector>

#include "stores/kit/store_impl.h"
#include "stores/ncoa/ncoa_tables.h"
#include "zorvanex/zr_ncoa_store.h"

// One entry of the export column map: a column of NCOAEX or a statistics field of a run.
struct NCOAExportColumn {
  ZrbString name;
  ZrbDatavar value;  // set by the host (or by the run insert), null at first
  int type = 0;      // the catalogue's type: 2 integer, 3 real (dates too), 4 text
  int length = 0;    // the catalogue's width, 0 for numbers
};

// The NCOA store over the repository's data access (not owned). Its own state is the export
// column map: the columns of a run (indexes 0 to 3) and its statistics fields (4 on), with the
// values of the next run.
class NCOARDAImpl : public StoreImpl<NCOARepositoryDataAccess> {
 public:
  using StoreImpl::StoreImpl;

  // Fills the export column map from the NCOA catalogue (the NCOAEX columns) and the export field
  // list, once per store: true at once when it holds an entry already. Out of memory: RL530 at
  // level 5 and false, the entries made so far kept (and the map never completed).
  bool buildExportColumnMap();
  // From now on every map build runs out of memory after that many entries; -1 ends it. Tests
  // only.
  static void failExportMapBuildForTesting(int entriesBeforeFailure);
  // The export column map, entry i at position i.
  const std::vector<NCOAExportColumn>& exportColumnMap() const { return exportColumns_; }

  bool insertListOwner(const ZrbString& busName, const ZrbString& address, const ZrbString& city,
                       const ZrbString& state, const ZrbString& zip, const ZrbString& telNo,
                       const ZrbString& naics, const ZrbString& mailerId, const ZrbString& email,
                       const ZrbString& parentName, const ZrbString& marketingName,
                       const ZrbString& custom1, const ZrbString& custom2, const ZrbString& custom3,
                       const ZrbString& website, int coopDb, const ZrbString& signerName,
                       const ZrbString& signerTitle, const ZrbDate& signDate, int* newId) override;
  bool insertPAFListOwner(const ZrbString& busName, const ZrbString& address, const ZrbString& city,
                          const ZrbString& state, const ZrbString& zip, const ZrbString& telNo,
                          const ZrbString& naics, const ZrbString& mailerId, const ZrbString& email,
                          const ZrbString& parentName, const ZrbString& marketingName,
                          const ZrbString& custom1, const ZrbString& custom2,
                          const ZrbString& custom3, const ZrbString& website, int coopDb,
                          const ZrbString& signerName, const ZrbString& signerTitle,
                          const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
                          int listOwnerId, int* newId) override;
  bool insertLicensee(const ZrbString& ncoaId, const ZrbString& busName, const ZrbString& telNo,
                      const ZrbString& tin, int licenseeType, const ZrbString& email,
                      const ZrbString& fax, const ZrbString& custom1, const ZrbString& custom2,
                      const ZrbString& custom3, const ZrbString& signerName,
                      const ZrbString& signerTitle, const ZrbDate& signDate, int* newId) override;
  bool insertPAFLicensee(const ZrbString& ncoaId, const ZrbString& busName, const ZrbString& telNo,
                         const ZrbString& tin, int licenseeType, const ZrbString& email,
                         const ZrbString& fax, const ZrbString& custom1, const ZrbString& custom2,
                         const ZrbString& custom3, const ZrbString& signerName,
                         const ZrbString& signerTitle, const ZrbDate& signDate,
                         const ZrbDate& creationDate, int pafId, int licenseeId,
                         int* newId) override;
  bool insertBroker(const ZrbString& busName, const ZrbString& address, const ZrbString& city,
                    const ZrbString& state, const ZrbString& zip, const ZrbString& telNo,
                    const ZrbString& fax, const ZrbString& email, const ZrbString& naics,
                    const ZrbString& custom1, const ZrbString& custom2, const ZrbString& custom3,
                    int brokerType, const ZrbString& signerName, const ZrbString& signerTitle,
                    const ZrbDate& signDate, int* newId) override;
  bool insertPAFBroker(const ZrbString& busName, const ZrbString& address, const ZrbString& city,
                       const ZrbString& state, const ZrbString& zip, const ZrbString& telNo,
                       const ZrbString& fax, const ZrbString& email, const ZrbString& naics,
                       const ZrbString& custom1, const ZrbString& custom2, const ZrbString& custom3,
                       int brokerType, const ZrbString& signerName, const ZrbString& signerTitle,
                       const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
                       int brokerId, int* newId) override;
  bool insertPAF(const ZrbString& custom1, const ZrbString& custom2, const ZrbString& custom3,
                 int pafType, int processingFrequency, const ZrbDate& expirationDate,
                 int equivalent, const ZrbString& listName, const ZrbString& ncoaPaf,
                 int* newId) override;
  bool insertExportRun(int unused, int pafId, int* runId) override;

  ReposDataAccessCursor* getListOwner(int id) override;
  ReposDataAccessCursor* getPAFListOwners(int copyId, int pafId, int historyId) override;
  ReposDataAccessCursor* getLicensee(int id) override;
  ReposDataAccessCursor* getPAFLicensees(int copyId, int pafId, int historyId) override;
  ReposDataAccessCursor* getBroker(int id) override;
  ReposDataAccessCursor* getPAFBrokers(int copyId, int pafId, int historyId) override;
  ReposDataAccessCursor* getBrokersByType(int type) override;
  ReposDataAccessCursor* findPAFs(const ZrbString& ncoaPaf, const ZrbString& listName,
                                  const ZrbString& listOwnerName, const ZrbString& brokerName,
                                  bool ascending, int active) override;
  ReposDataAccessCursor* getPAFHistory(int historyId, bool ascending) override;
  ReposDataAccessCursor* getPAFsWithListOwner(int pafId, int listOwnerId,
                                              const ZrbString& listOwnerName, int active,
                                              bool sameHistory) override;
  ReposDataAccessCursor* getExportRuns(const ZrbDate& fromDate, const ZrbDate& toDate,
                                       const ZrbString& ncoaPaf, int runId, int pafId,
                                       int groupId) override;
  bool clearExportColumnValues() override;
  bool setExportColumnValue(int index, const ZrbDatavar& value) override;

  bool updateListOwner(int id, const ZrbString& busName, const ZrbString& address,
                       const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                       const ZrbString& telNo, const ZrbString& naics, const ZrbString& mailerId,
                       const ZrbString& email, const ZrbString& parentName,
                       const ZrbString& marketingName, const ZrbString& custom1,
                       const ZrbString& custom2, const ZrbString& custom3, const ZrbString& website,
                       int coopDb, const ZrbString& signerName, const ZrbString& signerTitle,
                       const ZrbDate& signDate) override;
  bool updatePAFListOwner(int id, const ZrbString& busName, const ZrbString& address,
                          const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                          const ZrbString& telNo, const ZrbString& naics, const ZrbString& mailerId,
                          const ZrbString& email, const ZrbString& parentName,
                          const ZrbString& marketingName, const ZrbString& custom1,
                          const ZrbString& custom2, const ZrbString& custom3,
                          const ZrbString& website, int coopDb, const ZrbString& signerName,
                          const ZrbString& signerTitle, const ZrbDate& signDate,
                          const ZrbDate& creationDate, int pafId, int listOwnerId) override;
  bool copyPAFListOwner(int id, int* newId) override;
  bool deleteListOwner(int id) override;
  bool deletePAFListOwner(int id) override;
  bool updateLicensee(int id, const ZrbString& ncoaId, const ZrbString& busName,
                      const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                      const ZrbString& email, const ZrbString& fax, const ZrbString& custom1,
                      const ZrbString& custom2, const ZrbString& custom3,
                      const ZrbString& signerName, const ZrbString& signerTitle,
                      const ZrbDate& signDate) override;
  bool updatePAFLicensee(int id, const ZrbString& ncoaId, const ZrbString& busName,
                         const ZrbString& telNo, const ZrbString& tin, int licenseeType,
                         const ZrbString& email, const ZrbString& fax, const ZrbString& custom1,
                         const ZrbString& custom2, const ZrbString& custom3,
                         const ZrbString& signerName, const ZrbString& signerTitle,
                         const ZrbDate& signDate, const ZrbDate& creationDate, int pafId,
                         int licenseeId) override;
  bool copyPAFLicensee(int id, int* newId) override;
  bool deleteLicensee(int id) override;
  bool deletePAFLicensee(int id) override;
  bool updateBroker(int id, const ZrbString& busName, const ZrbString& address,
                    const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                    const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                    const ZrbString& naics, const ZrbString& custom1, const ZrbString& custom2,
                    const ZrbString& custom3, int brokerType, const ZrbString& signerName,
                    const ZrbString& signerTitle, const ZrbDate& signDate) override;
  bool updatePAFBroker(int id, const ZrbString& busName, const ZrbString& address,
                       const ZrbString& city, const ZrbString& state, const ZrbString& zip,
                       const ZrbString& telNo, const ZrbString& fax, const ZrbString& email,
                       const ZrbString& naics, const ZrbString& custom1, const ZrbString& custom2,
                       const ZrbString& custom3, int brokerType, const ZrbString& signerName,
                       const ZrbString& signerTitle, const ZrbDate& signDate,
                       const ZrbDate& creationDate, int pafId, int brokerId) override;
  bool copyPAFBroker(int id, int* newId) override;
  bool deleteBroker(int id) override;
  bool deletePAFBroker(int id) override;
  bool updatePAF(int id, const ZrbString& custom1, const ZrbString& custom2,
                 const ZrbString& custom3, int pafType, int processingFrequency,
                 const ZrbDate& expirationDate, int equivalent, const ZrbString& listName,
                 int active, const ZrbString& ncoaPaf) override;
  bool copyPAF(int id, int* newId) override;
  bool deletePAF(int id) override;

 protected:
  // The one insert of every NCOA table, in a transaction of its own: the row id drawn from the
  // table's counter (and a history group where the table keeps them), then the INSERT of every
  // column, the values in the order the table's valueOrder names them. newId (when given)
  // receives the id once the row is written, before the commit.
  bool insertInOrder(const StoreTable& table, ReposValueList values, int* newId,
                     StoreWhere where = StoreWhere::current());
  // A new version of a row in a transaction of its own: the first row source reads (the table's
  // columns first, in catalogue order) written under a new id from the table's counter, the values
  // as the source holds them but for what the table's description has a copy write afresh. False
  // when the source reads no row (not logged), when it fails or the write fails (logged); newId
  // (when given) receives the id once the row is written, before the commit.
  bool copyRow(const StoreTable& table, const ReposSqlBuilder& source, int* newId,
               StoreWhere where = StoreWhere::current());
  // Every column of the row with that key, or of every row for -1, in catalogue order.
  ReposDataAccessCursor* readByKey(const StoreTable& table, int id,
                                   StoreWhere where = StoreWhere::current());
  // Deletes the row with that key; true also when there is none.
  bool deleteByKey(const StoreTable& table, int id, StoreWhere where = StoreWhere::current());

 private:
  // The update of one row: each value (in the table's valueOrder) that is given, that is not a
  // NULL text or date nor the integer -1, enters SET; a column the table holds to 0 or 1 is held
  // to it; the table's stamped column (MODDATE) is written now. False, silently, when nothing is
  // given, and false (logged) when the statement cannot be prepared, bound or run; an id naming no
  // row is true. Runs inside the caller's transaction, if any.
  bool updateRow(const StoreTable& table, int id, ReposValueList values,
                 StoreWhere where = StoreWhere::current());
  // The party copies of a table (its update description names table and key) with the PAF, the
  // history group and the copy id given (-1: any), newest id first.
  ReposSqlBuilder partyCopies(const StoreTable& table, int copyId, int pafId, int historyId);
  // The PAFs (every NCOAPA column) each beside one of its list-owner copies (every NCOAPO
  // column), newest first: of the PAF given, unless a history group is given (-1: none), whose
  // versions are listed instead; of the list owner and business name given; active 0 or 1 (-1:
  // either; others held to 0 or 1).
  ReposSqlBuilder pafsWithListOwner(int pafId, int listOwnerId, const ZrbString& listOwnerName,
                                    int active, int historyId);
  // A PAF read's result: a null cursor is also logged as RL1161.
  ReposDataAccessCursor* pafRead(ReposDataAccessCursor* cursor,
                                 StoreWhere where = StoreWhere::current());
  // Writes the NCOAEX row and the NCOAED rows of a run inside the caller's transaction.
  bool writeExportRun(int pafId, int* runId);
  // Entry index, or null for an index the map lacks.
  NCOAExportColumn* exportColumn(int index);

  std::vector<NCOAExportColumn> exportColumns_;
};

#endif  // ZORVANEX_STORES_NCOA_NCOA_RDAIMPL_H_
