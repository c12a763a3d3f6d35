#include "dataaccess/rda_dac.h"
#include "platform/messages/zrb_messages.h"

// The table and index DDL of a database and its bulk loader are not offered by this data access
// yet. Each of them fails and says so, so that no caller takes a table, an index or a row for
// made.

bool RDA_DAC::notAvailable_INT(const char* operation) {
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_NOT_AVAILABLE,
                           operation));
  return false;
}

bool RDA_DAC::createTables_INT(const TableCreateOptions& /*options*/) {
  return notAvailable_INT("createTables");
}

bool RDA_DAC::checkTables_INT(const TableCreateOptions& /*options*/) {
  return notAvailable_INT("checkTables");
}

bool RDA_DAC::dropTable_INT(const ZrbString& /*table*/) { return notAvailable_INT("dropTable"); }

bool RDA_DAC::createHSMIndexes_INT(int /*number*/, int /*groups*/) {
  return notAvailable_INT("createHSMIndexes");
}

bool RDA_DAC::createHCMIndexes_INT(int /*number*/, int /*groups*/) {
  return notAvailable_INT("createHCMIndexes");
}

bool RDA_DAC::dropHSMIndexes_INT(const ZrbString& /*table*/, int /*number*/) {
  return notAvailable_INT("dropHSMIndexes");
}

bool RDA_DAC::dropHCMIndexes_INT(const ZrbString& /*table*/, int /*number*/) {
  return notAvailable_INT("dropHCMIndexes");
}

bool RDA_DAC::dropFrequencyIndexes_INT(const ZrbString& /*table*/, int /*number*/) {
  return notAvailable_INT("dropFrequencyIndexes");
}

bool RDA_DAC::createFrequencyIndexes_INT(int /*number*/) {
  return notAvailable_INT("createFrequencyIndexes");
}

int RDA_DAC::getColumns_INT(const ZrbString& /*table*/, std::vector<ReposColumnInfo>& /*columns*/) {
  notAvailable_INT("getColumns");
  return 0;
}

bool RDA_DAC::createTable_INT(const ZrbString& /*table*/,
                              const std::vector<ReposColumnInfo>& /*columns*/) {
  return notAvailable_INT("createTable");
}

ReposDataAccessCursor* RDA_DAC::getIndexes_INT(const ZrbString& /*table*/) {
  notAvailable_INT("getIndexes");
  return nullptr;
}

bool RDA_DAC::dropIndexes_INT(const ZrbString& /*table*/) {
  return notAvailable_INT("dropIndexes");
}

bool RDA_DAC::createIndex_INT(const ZrbString& /*table*/, const ZrbString& /*columns*/,
                              const ZrbString& /*name*/) {
  return notAvailable_INT("createIndex");
}

bool RDA_DAC::bulkLoadBegin_INT(int /*batchSize*/, const ZrbString& /*table*/,
                                const std::vector<ReposColumnInfo>* /*columns*/) {
  return notAvailable_INT("bulkLoadBegin");
}

bool RDA_DAC::bulkLoadRow_INT(ReposValueList /*values*/) { return notAvailable_INT("bulkLoadRow"); }

bool RDA_DAC::bulkLoadEnd_INT(bool /*commit*/) { return notAvailable_INT("bulkLoadEnd"); }
