#ifndef ZORVANEX_CATALOG_TABLE_CREATE_OPTIONS_H_
#define ZORVANEX_CATALOG_TABLE_CREATE_OPTIONS_H_

#include "catalog/repos_catalog.h"
#include "zorvanex/zrb_string.h"

// What one createTables / checkTables call of the data access works on and how: which
// table-definition set, and whether to drop, create and declare keys. A plain value: copies carry
// every field.
struct TableCreateOptions {
  // The NCOA catalogue instead of the main one (unless explicitColumns is given).
  bool useNcoaCatalogue = false;
  // Drop each table before anything else is done with it.
  bool dropFirst = false;
  // Create each table with its indexes.
  bool create = false;
  // The columns of one XML table set, ended like the catalogues; replaces the catalogue.
  const ReposColumnDef* explicitColumns = nullptr;
  // Declare the key columns as the table's primary key (XML table sets only).
  bool declarePrimaryKeys = false;
  // Prefix of the index names of an XML table set; null keeps the back end's default, which an
  // empty prefix does not.
  ZrbString indexPrefix;
  // The options were built for the tables of an XML table set.
  bool xmlTableSet = false;

  // The rows these options name: the explicit column list when there is one, else the catalogue.
  const ReposColumnDef* definitionRows() const {
    if (explicitColumns != nullptr) return explicitColumns;
    return useNcoaCatalogue ? ncoaTableDefs : reposTableDefs;
  }
};

#endif  // ZORVANEX_CATALOG_TABLE_CREATE_OPTIONS_H_
