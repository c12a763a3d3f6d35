#include "dataaccess/rda_sqlite.h"
#include "platform/messages/zrb_messages.h"

// The DDL of the file (tables, columns, indexes) and bulk load are not offered by this data access
// yet. Each of them fails and says so, so that no caller takes a table or a row for made.

bool RDA_Sqlite::notAvailable_INT(const char* operation) {
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_NOT_AVAILABLE,
                           operation));
  return false;
}

bool RDA_Sqlite::createTables_INT(const TableCreateOptions& /*options*/) {
  return notAvailable_INT("createTables");
}

bool RDA_Sqlite::checkTables_INT(const TableCreateOptions& /*options*/) {
  return notAvailable_INT("checkTables");
}

bool RDA_Sqlite::dropTable_INT(const ZrbString& /*table*/) { return notAvailable_INT("dropTable"); }

bool RDA_Sqlite::createHSMIndexes_INT(int /*number*/, int /*groups*/) {
  return notAvailable_INT("createHSMIndexes");
}

bool RDA_Sqlite::createHCMIndexes_INT(int /*number*/, int /*groups*/) {
  return notAvailable_INT("createHCMIndexes");
}

bool RDA_Sqlite::dropHSMIndexes_INT(const ZrbString& /*table*/, int /*number*/) {
  return notAvailable_INT("dropHSMIndexes");
}

bool RDA_Sqlite::dropHCMIndexes_INT(const ZrbString& /*table*/, int /*number*/) {
  return notAvailable_INT("dropHCMIndexes");
}

bool RDA_Sqlite::dropFrequencyIndexes_INT(const ZrbString& /*table*/, int /*number*/) {
  return notAvailable_INT("dropFrequencyIndexes");
}

bool RDA_Sqlite::createFrequencyIndexes_INT(int /*number*/) {
  return notAvailable_INT("createFrequencyIndexes");
}

int RDA_Sqlite::getColumns_INT(const ZrbString& /*table*/,
                               std::vector<ReposColumnInfo>& /*columns*/) {
  notAvailable_INT("getColumns");
  return 0;
}

bool RDA_Sqlite::createTable_INT(const ZrbString& /*table*/,
                                 const std::vector<ReposColumnInfo>& /*columns*/) {
  return notAvailable_INT("createTable");
}

ReposDataAccessCursor* RDA_Sqlite::getIndexes_INT(const ZrbString& /*table*/) {
  notAvailable_INT("getIndexes");
  return nullptr;
}

bool RDA_Sqlite::dropIndexes_INT(const ZrbString& /*table*/) {
  return notAvailable_INT("dropIndexes");
}

bool RDA_Sqlite::createIndex_INT(const ZrbString& /*table*/, const ZrbString& /*columns*/,
                                 const ZrbString& /*name*/) {
  return notAvailable_INT("createIndex");
}

// A SQLite file has no bulk loader (isBulkLoadAvailable is false); callers insert through a
// prepared statement in one transaction instead, and a load begun anyway fails rather than drop
// its rows.
bool RDA_Sqlite::bulkLoadBegin_INT(int /*batchSize*/, const ZrbString& /*table*/,
                                   const std::vector<ReposColumnInfo>* /*columns*/) {
  return notAvailable_INT("bulkLoadBegin");
}

bool RDA_Sqlite::bulkLoadRow_INT(ReposValueList /*values*/) {
  return notAvailable_INT("bulkLoadRow");
}

bool RDA_Sqlite::bulkLoadEnd_INT(bool /*commit*/) { return notAvailable_INT("bulkLoadEnd"); }
