#ifndef ZORVANEX_ADMIN_SCHEMA_REPORT_H_
#define ZORVANEX_ADMIN_SCHEMA_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/repos_catalog.h"
#include "zorvanex/zrb_string.h"

// One table of the schema report: its rows in catalogue order.
struct SchemaReportTable {
  ZrbString name;
  const char* group;  // "Profile", "Monitor", "Explorer", "NCOA" or "Repository"
  std::vector<const ReposColumnDef*> rows;
};

// Orderings of the sorted report (byte order of the names; a null column sorts as "").
bool compareTableNames(const SchemaReportTable& a, const SchemaReportTable& b);
bool compareColumnNames(const ReposColumnDef* a, const ReposColumnDef* b);

// Cuts a text into pieces of at most limit bytes. A piece ends after the first blank at or after
// position breakFrom within the limit, else after limit bytes (moved back so that no UTF-8
// character is split). The last piece is the rest, at most limit bytes.
std::vector<std::string> wrapReportText(std::string_view text, size_t limit, size_t breakFrom);

// The whole report text, as writeRepositorySchemaInfo writes it.
std::string buildRepositorySchemaReport(bool sortByName, bool withDescriptions, bool singleList);

#endif  // ZORVANEX_ADMIN_SCHEMA_REPORT_H_
