#include <string_view>

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_dac_statement.h"

namespace {

// Whether sql names the id counter table (in any case).
bool namesCounterTable(std::string_view sql) {
  constexpr std::string_view kTable = "UCURID";
  for (size_t at = 0; at + kTable.size() <= sql.size(); ++at) {
    size_t i = 0;
    while (i < kTable.size() && (sql[at + i] & ~0x20) == kTable[i]) ++i;
    if (i == kTable.size()) return true;
  }
  return false;
}

}  // namespace

RDA_BaseStatementImpl* RDA_DAC::newStatement_INT(const ZrbString& sql) {
  DacPtr<DacStatement> statement(connection_->prepare(sql.view()));
  if (statement == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return nullptr;
  }
  // A statement naming the counter table may move a counter; the allocation's own statements
  // move only the counter of the key they are given.
  const bool namesCounters = namesCounterTable(sql.view()) && !isIdAllocationStatement_INT(sql);
  return new RDA_DACStatement(*this, std::move(statement), sql, namesCounters);
}
