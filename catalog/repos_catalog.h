#ifndef ZORVANEX_CATALOG_REPOS_CATALOG_H_
#define ZORVANEX_CATALOG_REPOS_CATALOG_H_

#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The compiled-in schema catalogue: the repository's own tables as constant rows. Everything that
// creates, checks, copies, upgrades or reports repository tables reads these lists.

// The repository layout version the catalogue describes.
inline constexpr int kReposCatalogVersion = 6;

// One row of a catalogue. The rows of a table are consecutive, in column order; a row whose table
// is null ends the table, and a second such row right after it ends the list.
struct ReposColumnDef {
  const char* table;   // logical table key; null in an end row
  const char* column;  // null in the metric placeholder row and in end rows
  int type;          // zrbType: 2 integer, 3 real (dates too), 4 string; 0 in placeholder/end rows
  int length;        // maximum characters of a string column; 0 when none is given
  int flags;         // RCF_* bits
  int introducedIn;  // layout stamp from -7 to 2; nothing reads it
  int part;          // ReposTablePart of the table
  int indexNumber;   // 0, or the number of the column's single-column index
  const char* description;
};

// Flag bits of ReposColumnDef::flags.
inline constexpr int RCF_UNLIMITED_TEXT = 0x01;  // the back end's longest text; length is ignored
inline constexpr int RCF_METRIC_COLUMNS = 0x02;  // stands for FLD's MET_0..MET_23
inline constexpr int RCF_INDEXED = 0x04;         // single-column index numbered by indexNumber
// Set on a few columns of the seeded core tables (INFO, UCURID, NOTCAT); nothing tests it.
inline constexpr int RCF_RESERVED_08 = 0x08;
inline constexpr int RCF_PRIMARY_KEY = 0x10;  // (part of) the primary key; always indexed as well
// Only on rows built from XML table-set columns; no catalogue row carries it.
inline constexpr int RCF_NOT_NULL = 0x20;

// The area a table belongs to; it decides the table's group in the schema report.
enum ReposTablePart : int {
  PART_PROFILE = 1,   // profile results and profile job definitions
  PART_MONITOR = 2,   // monitoring
  PART_CORE = 3,      // INFO, INFOPR, KEYVAL, UCURID
  PART_EXPLORER = 4,  // exploration
  PART_SHARED = 5,    // categories, field maps, folders, pair analysis, locks, lineage, events
  PART_NCOA = 6,      // the NCOA catalogue and its export list
};

// A multi-column index; columns in index order, null after the last.
struct ReposCompoundIndexDef {
  int number;
  const char* table;
  const char* columns[8];
};

// The lists. Each count includes the list's end rows.
extern const ReposColumnDef reposTableDefs[];
extern const int reposTableDefCount;
extern const ReposColumnDef ncoaTableDefs[];
extern const int ncoaTableDefCount;
// Statistics fields of an NCOA export run (key NCOAEX); no table is created from them.
extern const ReposColumnDef ncoaExportFieldDefs[];
extern const int ncoaExportFieldDefCount;

inline constexpr int kCompoundIndexDefCount = 2;
extern const ReposCompoundIndexDef compoundIndexDefs[kCompoundIndexDefCount];

// Rows by index; null for an index outside the list. The pointers stay valid for the life of the
// process and keep no state, so any thread may use them.
const ReposColumnDef* getTableDef(int index);
const ReposColumnDef* getNcoaTableDef(int index, bool exportList);
const ReposCompoundIndexDef* getCompoundIndexDef(int index);

inline std::span<const ReposColumnDef> reposTableDefRows() {
  return {reposTableDefs, static_cast<size_t>(reposTableDefCount)};
}
inline std::span<const ReposColumnDef> ncoaTableDefRows() {
  return {ncoaTableDefs, static_cast<size_t>(ncoaTableDefCount)};
}
inline std::span<const ReposColumnDef> ncoaExportFieldDefRows() {
  return {ncoaExportFieldDefs, static_cast<size_t>(ncoaExportFieldDefCount)};
}

// The rows of the main catalogue's tables named by keys, in the order given, each table ended by
// an end row and the whole by a second one: a table-definition set of just these tables, as
// TableCreateOptions::explicitColumns takes it. A key the catalogue lacks contributes its end row
// alone, which ends the set there.
std::vector<ReposColumnDef> reposTableDefRowsOf(std::span<const std::string_view> keys);
inline std::vector<ReposColumnDef> reposTableDefRowsOf(
    std::initializer_list<std::string_view> keys) {
  return reposTableDefRowsOf(std::span<const std::string_view>(keys.begin(), keys.size()));
}

// The declared width of a column of the main catalogue: a text column's length, 0 for an
// unlimited text or a column of another type, -1 for a column the catalogue lacks.
int reposColumnLength(std::string_view table, std::string_view column);

// One table of a catalogue: its key and its rows (the metric placeholder among them), in
// catalogue order.
struct ReposCatalogTable {
  std::string_view key;
  std::vector<const ReposColumnDef*> rows;
};

// The tables of a walk, each with its rows: next() gives rows as the walkers below do, until the
// end row that follows another (or null).
template <typename Next>
std::vector<ReposCatalogTable> reposCatalogTables(Next next) {
  std::vector<ReposCatalogTable> tables;
  ReposCatalogTable current;
  while (const ReposColumnDef* row = next()) {
    if (row->table == nullptr) {
      if (current.rows.empty()) break;
      tables.push_back(std::move(current));
      current = ReposCatalogTable();
      continue;
    }
    current.key = row->table;
    current.rows.push_back(row);
  }
  return tables;
}

// A walk over the catalogues in the reset / next pattern: reset, then take rows until an end row
// is followed by a second one. Every walker keeps its own positions, so walks on several threads
// (hosts call from many) never disturb each other. One position serves both NCOA lists.
class ReposTableDefWalker {
 public:
  void resetTableDefs() { tablePosition_ = 0; }
  // The row at the position, then advances; null once the position is past the list.
  const ReposColumnDef* nextTableDef();

  void resetNcoaTableDefs() { ncoaPosition_ = 0; }
  // From ncoaExportFieldDefs when exportList is true, else from ncoaTableDefs.
  const ReposColumnDef* nextNcoaTableDef(bool exportList);

 private:
  int tablePosition_ = 0;
  int ncoaPosition_ = 0;
};

// Checks the shipped catalogues for consistency and logs each finding through the logger
// "ZR.Repos.ReposAdmin.Tables": false on a table split over two blocks, a duplicate column, an
// index number used twice (across both catalogues) or an index flag without a number. Names that
// are too long, a string column without any length, a missing description, a second primary-key
// column and an index number without the index flag are only warnings.
bool validateTableDefinitions();
// The same over any two lists laid out like the catalogues.
bool validateTableDefinitions(std::span<const ReposColumnDef> mainRows,
                              std::span<const ReposColumnDef> ncoaRows);

#endif  // ZORVANEX_CATALOG_REPOS_CATALOG_H_
