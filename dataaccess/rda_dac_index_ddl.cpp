/*
 * Creates, lists and drops indexes on tables that already exist. Creating and dropping share one
 * course: look up the table's definition, mark the columns concerned in it, then have it write one
 * statement per marked column, asked for by ordinal. Those ordinals count marks in column order,
 * so names are kept in maps sorted by position and walked with a running counter. The histogram
 * methods only build column lists for the shared create and drop routines, while the frequency
 * tables are indexed through createIndex_INT. A missing table fails a creation but counts as
 * success for a drop.
 */
#include <map>
#include <string>
#include <vector>

#include "dataaccess/rda_dac.h"
#include "dataaccess/rda_ddl_rows.h"
#include "dataaccess/repos_data_cursor.h"
#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"

// The indexes of existing tables: the histogram tables HSM<n> and HCM<n>, the frequency tables
// FRQDST<n>, single named indexes, listing and dropping. The statements come from the table
// definition of the existing table, in which the columns to index are marked, unless the
// table-creation specification gives commands for an index; they run through paramExec_INT.

namespace {

// The group columns a histogram table may hold; the drops try every one of them.
constexpr int kMaxGroupColumns = 5;
// Column 5 (index name), 6 (type, 0 for the statistics row) and 8 (column name) of index rows.
constexpr int kIndexNameColumn = 5;
constexpr int kIndexTypeColumn = 6;
constexpr int kIndexFieldColumn = 8;

// The position of the column named column among the definition's columns; getColumnCount() when
// the table has none of that name.
int columnPosition(DacTableDefinition& definition, std::string_view column) {
  // The first match wins. Callers must compare the result with getColumnCount() before using it,
  // because the not-found value is one past the last column.
  int position = 0;
  while (position < definition.getColumnCount() &&
         !rdaSameName(definition.getColumn(position)->getName().view(), column)) {
    ++position;
  }
  return position;
}

}  // namespace

// Marks a column for indexing once its position and name both agree with the table. The mark stays
// in the definition and is what the index statements are later written from, so a caller must
// record a name for each column that passes.
bool RDA_DAC::checkIndexColumn(DacTableDefinition* definition, int position,
                               const ZrbString& column) {
  if (definition == nullptr) {
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
    return false;
  }
  // A position past the end gives false without a message. Creation supplies its own message for
  // this case, and the drops use it to pass over group columns the table does not have.
  if (position >= definition->getColumnCount()) return false;
  DacColumn* record = definition->getColumn(position);
  if (record == nullptr) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_NO_COLUMN_AT_POSITION, definition->getName()));
    return false;
  }
  // The position alone is not enough: a table with fewer group columns may hold some other column
  // there, and that one must not be marked.
  if (!rdaSameName(record->getName().view(), column.view())) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_COLUMN_NAME_MISMATCH, position, column));
    return false;
  }
  record->setIndexed(true);
  return true;
}

// Only a lookup that worked and found nothing is reported as a missing table. A failed lookup also
// returns null but adds no such message, so the two are not confused.
DacPtr<DacTableDefinition> RDA_DAC::findIndexTable_INT(const ZrbString& physical) {
  bool lookupFailed = false;
  DacPtr<DacTableDefinition> definition = findTable_INT(physical.view(), &lookupFailed);
  if (definition == nullptr && !lookupFailed) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_INDEX_TABLE_MISSING, physical));
  }
  return definition;
}

// Serves the histogram tables. For each column the specification is tried first, and what it does
// not make is marked and made from the definition. A failure part way returns at once, without
// undoing statements already run.
bool RDA_DAC::createTableIndexes_INT(std::string_view key, int number,
                                     const std::vector<IndexColumn>& columns) {
  lastError_.setNull();
  const ZrbString physical = getTableName_INT(key, false, number);
  DacPtr<DacTableDefinition> definition = findIndexTable_INT(physical);
  if (definition == nullptr) return false;
  const ZrbString dbmsName = dbmsName_INT();
  // Indexes the specification makes are left unmarked: the definition writes only the others,
  // counted in column order among the marked columns.
  std::map<int, ZrbString> markedNames;
  for (const IndexColumn& column : columns) {
    if (!dbmsName.isNull() &&
        runCreateSpecIndexCommands(dbmsName, definition->getSchema(), physical, column.name,
                                   ZrbString(column.column))) {
      continue;
    }
    if (!checkIndexColumn(definition.get(), column.position, ZrbString(column.column))) {
      // checkIndexColumn is silent for a position past the end, so the message is added here; one
      // it has already set is kept.
      if (lastError_.isNull()) {
        fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                                 ZRMSG_RL_NO_COLUMN_AT_POSITION, definition->getName()));
      }
      return false;
    }
    markedNames[column.position] = column.name;
  }
  // The ordinal is not the column position. If the specification made the index at position 1 of
  // columns 0, 1 and 2, the marks are at 0 and 2, and they are asked for as ordinals 0 and 1.
  int index = 0;
  for (const auto& [position, name] : markedNames) {
    const ZrbString sql = definition->getCreateIndexSql(index++, name.view());
    if (sql.isNull()) {
      fail_INT(definition->getErrorMessage());
      return false;
    }
    statusCallback_->trace(sql);
    if (!paramExec_INT(sql, nullptr, {})) return false;
  }
  // When the specification made all the indexes, or the list was empty, no statement ran here and
  // the commit is skipped.
  return markedNames.empty() || commitAfterDdl_INT();
}

// FIELDIDX holds position 0, so a group's number is also its position: with groups = 2, GRPFLD1 is
// expected at 1 and GRPFLD2 at 2. checkIndexColumn turns down a table laid out otherwise.
bool RDA_DAC::createHSMIndexes_INT(int number, int groups) {
  std::vector<IndexColumn> columns{
      {0, "FIELDIDX", distributionIndexName_INT("HSM", number, "FIELDIDX", 0)}};
  for (int group = 1; group <= groups; ++group) {
    const std::string column = zrbFormat("GRPFLD%d", group);
    columns.push_back({group, column, distributionIndexName_INT("HSM", number, column, group)});
  }
  return createTableIndexes_INT("HSM", number, columns);
}

// This table has no FIELDIDX in front, so positions are one lower than in HSM: GRPFLD1 is expected
// at 0 and GRPFLD2 at 1. With groups = 0 the table is still looked up, and no index is made.
bool RDA_DAC::createHCMIndexes_INT(int number, int groups) {
  std::vector<IndexColumn> columns;
  for (int group = 1; group <= groups; ++group) {
    const std::string column = zrbFormat("GRPFLD%d", group);
    columns.push_back({group - 1, column, distributionIndexName_INT("HCM", number, column, group)});
  }
  return createTableIndexes_INT("HCM", number, columns);
}

bool RDA_DAC::createFrequencyIndexes_INT(int number) {
  lastError_.setNull();
  const ZrbString physical = getTableName_INT("FRQDST", false, number);
  // The definition is dropped again at once; the call serves to stop with a missing-table message
  // before either index is tried. createIndex_INT does its own lookup from the unresolved name
  // built next.
  if (findIndexTable_INT(physical) == nullptr) return false;
  const ZrbString table = zrbStringFormat("FRQDST%d", number);
  // Where tables are keyed by a primary index, FR_VALUE is that index already.
  if (!primaryIndex_ &&
      !createIndex_INT(table, ZrbString("fr_value"),
                       distributionIndexName_INT("FRQDST", number, "fr_value", 0))) {
    return false;
  }
  return createIndex_INT(table, ZrbString("fr_count"),
                         distributionIndexName_INT("FRQDST", number, "fr_count", 0));
}

// Makes one named index on a table given by its logical name, which getTableName_INT turns into
// the physical one for the lookup. Names are checked before they reach the lookup or any
// statement.
bool RDA_DAC::createIndex_INT(const ZrbString& table, const ZrbString& column,
                              const ZrbString& name) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) return refuseDdlName_INT(table.view());
  // A comma means several columns, which need compound marks instead of a single index mark, so
  // the list is passed on before the single-name check would refuse it.
  if (column.view().find(',') != std::string_view::npos) {
    return createColumnsIndex_INT(table, column, name);
  }
  if (!rdaIsDdlName(column.view())) return refuseDdlName_INT(column.view());
  // A null name gets a default: table T and column A give T_A_idx.
  const ZrbString indexName = name.isNull() ? zrbStringFormat("%s_%s_idx", table, column) : name;
  const ZrbString physical = getTableName_INT(table.view(), false, -1);
  DacPtr<DacTableDefinition> definition = findIndexTable_INT(physical);
  if (definition == nullptr) return false;
  const ZrbString dbmsName = dbmsName_INT();
  if (!dbmsName.isNull() &&
      runCreateSpecIndexCommands(dbmsName, definition->getSchema(), table, indexName, column)) {
    return true;
  }
  const int position = columnPosition(*definition, column.view());
  if (position == definition->getColumnCount()) {
    fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                             ZRMSG_RL_COLUMN_NOT_IN_TABLE, column));
    return false;
  }
  if (!checkIndexColumn(definition.get(), position, column)) return false;
  // One column was marked here, so its statement is ordinal 0.
  return runIndexSql_INT(*definition, definition->getCreateIndexSql(0, indexName.view()));
}

// Shared end of both single-index paths. A null statement means the definition could not write
// one, and its own error is reported; the commit follows only a statement that succeeded.
bool RDA_DAC::runIndexSql_INT(DacTableDefinition& definition, const ZrbString& sql) {
  if (sql.isNull()) {
    fail_INT(definition.getErrorMessage());
    return false;
  }
  statusCallback_->trace(sql);
  return paramExec_INT(sql, nullptr, {}) && commitAfterDdl_INT();
}

// An index over several columns ("A, B"), made as the definition writes the indexes of its
// marked compound members: in the table's order of the columns.
bool RDA_DAC::createColumnsIndex_INT(const ZrbString& table, const ZrbString& columns,
                                     const ZrbString& name) {
  if (!rdaIsDdlColumnList(columns.view())) return refuseDdlName_INT(columns.view());
  // The default name leaves the columns out: table T gives T_idx.
  const ZrbString indexName = name.isNull() ? zrbStringFormat("%s_idx", table) : name;
  const ZrbString physical = getTableName_INT(table.view(), false, -1);
  DacPtr<DacTableDefinition> definition = findIndexTable_INT(physical);
  if (definition == nullptr) return false;
  const ZrbString dbmsName = dbmsName_INT();
  if (!dbmsName.isNull() &&
      runCreateSpecIndexCommands(dbmsName, definition->getSchema(), table, indexName, columns)) {
    return true;
  }
  // Compound marks already in the definition are cleared first, or their columns would join the
  // new index.
  for (int position = 0; position < definition->getColumnCount(); ++position) {
    definition->getColumn(position)->setCompoundMember(false);
  }
  std::string_view rest = columns.view();
  while (true) {
    // For "A, B" the first pass finds the comma at 1, takes A and removes three characters,
    // leaving B. The second finds no comma, so substr takes the rest and the loop ends after
    // marking it.
    const size_t comma = rest.find(", ");
    const std::string_view member = rest.substr(0, comma);
    const int position = columnPosition(*definition, member);
    if (position == definition->getColumnCount()) {
      fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                               ZRMSG_RL_COLUMN_NOT_IN_TABLE, ZrbString(member)));
      return false;
    }
    definition->getColumn(position)->setCompoundMember(true);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  return runIndexSql_INT(*definition, definition->getExtraIndexSql(indexName.view()));
}

// The first required entries of columns must be present in the table, and the later ones are
// passed over when absent. The table name is looked up as given, without getTableName_INT.
bool RDA_DAC::dropTableIndexes_INT(const ZrbString& table, const std::vector<IndexColumn>& columns,
                                   size_t required) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) return refuseDdlName_INT(table.view());
  bool lookupFailed = false;
  DacPtr<DacTableDefinition> definition = findTable_INT(table.view(), &lookupFailed);
  if (lookupFailed) return false;
  if (definition == nullptr) return true;  // nothing to drop
  std::map<int, ZrbString> markedNames;
  for (size_t at = 0; at < columns.size(); ++at) {
    const IndexColumn& column = columns[at];
    if (checkIndexColumn(definition.get(), column.position, ZrbString(column.column))) {
      markedNames[column.position] = column.name;
    } else if (at < required) {
      return false;
    }
  }
  return dropMarkedIndexes_INT(*definition, markedNames);
}

// Expects the marks in definition and the keys of namesByPosition to be the same columns. Dropping
// is best effort: a DROP that fails does not stop the others or change the result.
bool RDA_DAC::dropMarkedIndexes_INT(DacTableDefinition& definition,
                                    const std::map<int, ZrbString>& namesByPosition) {
  int index = 0;
  for (const auto& [position, name] : namesByPosition) {
    // The counter moves on even when no statement comes back, so later names stay with their own
    // marks.
    const ZrbString sql = definition.getDropIndexSql(index++, name.view());
    if (sql.isNull()) continue;
    statusCallback_->trace(sql);
    paramExec_INT(sql, nullptr, {});
  }
  // Also clears messages left by optional columns whose names did not match.
  lastError_.setNull();
  return true;
}

// The group suffix in an index name counts from 0 while the column counts from 1: for number 3,
// GRPFLD1 at position 1 has the index name prefix + HS3G0, and FIELDIDX has prefix + HS3F. Only
// FIELDIDX is required, so a table with fewer than five groups passes.
bool RDA_DAC::dropHSMIndexes_INT(const ZrbString& table, int number) {
  std::vector<IndexColumn> columns{{0, "FIELDIDX", zrbStringFormat("%sHS%dF", prefix_, number)}};
  for (int group = 1; group <= kMaxGroupColumns; ++group) {
    columns.push_back({group, zrbFormat("GRPFLD%d", group),
                       zrbStringFormat("%sHS%dG%d", prefix_, number, group - 1)});
  }
  return dropTableIndexes_INT(table, columns, 1);
}

// Nothing is required here. GRPFLD1 is expected at position 0, and for number 3 its index name is
// prefix + HC3G0.
bool RDA_DAC::dropHCMIndexes_INT(const ZrbString& table, int number) {
  std::vector<IndexColumn> columns;
  for (int group = 1; group <= kMaxGroupColumns; ++group) {
    columns.push_back({group - 1, zrbFormat("GRPFLD%d", group),
                       zrbStringFormat("%sHC%dG%d", prefix_, number, group - 1)});
  }
  return dropTableIndexes_INT(table, columns, 0);
}

// For number 3 the names end in F3V and F3C. Either column may be absent without failing the drop.
bool RDA_DAC::dropFrequencyIndexes_INT(const ZrbString& table, int number) {
  return dropTableIndexes_INT(table,
                              {{0, "fr_value", zrbStringFormat("%sF%dV", prefix_, number)},
                               {1, "fr_count", zrbStringFormat("%sF%dC", prefix_, number)}},
                              0);
}

ReposDataAccessCursor* RDA_DAC::getIndexes_INT(const ZrbString& table) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) {
    refuseDdlName_INT(table.view());
    return nullptr;
  }
  // An engine that folds names keeps the name in another case: the lookup finds it as stored.
  bool lookupFailed = false;
  DacPtr<DacTableDefinition> definition = findTable_INT(table.view(), &lookupFailed);
  if (lookupFailed) return nullptr;
  // With no definition found, the name as given and the current schema are used, so an unknown
  // table is still put to the library.
  const ZrbString name = definition == nullptr ? table : definition->getName();
  const ZrbString schema = definition == nullptr ? getSchema_INT() : definition->getSchema();
  DacPtr<DacCursor> rows(connection_->getIndexInfo(name.view(), schema.view(), ""));
  if (rows == nullptr) {
    fail_INT(connection_->getErrorMessage());
    return nullptr;
  }
  // The list has the index name in column 0 and the indexed column in column 1, an order
  // dropIndexes_INT relies on. Any end of the loop other than DAC_CURSOR_END makes the callback
  // return false, so a broken read is not taken for a complete list.
  return indexList_INT([&](ReposDataCursor& indexes) {
    int step;
    while ((step = rows->next()) == DAC_CURSOR_ROW) {
      if (rows->getValue(kIndexTypeColumn).asInt() == 0) continue;  // the statistics row
      indexes.addRow();
      indexes.setValue(0, rows->getValue(kIndexNameColumn));
      indexes.setValue(1, rows->getValue(kIndexFieldColumn));
    }
    return step == DAC_CURSOR_END;
  });
}

// Turns the listing back into marks and names by position, the form dropMarkedIndexes_INT needs. A
// listed column that the definition lacks stops the method before any index is dropped.
bool RDA_DAC::dropIndexes_INT(const ZrbString& table) {
  lastError_.setNull();
  if (!rdaIsDdlName(table.view())) return refuseDdlName_INT(table.view());
  bool lookupFailed = false;
  DacPtr<DacTableDefinition> definition = findTable_INT(table.view(), &lookupFailed);
  if (lookupFailed) return false;
  if (definition == nullptr) return true;
  // The listing is read whole and released before any DROP runs.
  std::unique_ptr<ReposDataAccessCursor, void (*)(ReposDataAccessCursor*)> indexes(
      getIndexes_INT(table), [](ReposDataAccessCursor* cursor) {
        if (cursor != nullptr) cursor->release();
      });
  if (indexes == nullptr) return false;
  std::map<int, ZrbString> namesByPosition;
  while (indexes->next() == kReposCursorRow) {
    const ZrbString field = indexes->getString(1);
    const int position = columnPosition(*definition, field.view());
    if (position == definition->getColumnCount()) {
      fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary,
                               ZRMSG_RL_COLUMN_NOT_IN_TABLE, field));
      return false;
    }
    namesByPosition[position] = indexes->getString(0);
    // Called for the mark it sets. The result needs no test, as position was just found by the
    // same name comparison.
    checkIndexColumn(definition.get(), position, field);
  }
  indexes.reset();
  return dropMarkedIndexes_INT(*definition, namesByPosition);
}
