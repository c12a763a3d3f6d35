/*
 * Turns the column rows of the repository and NCOA catalogues into a plain-text listing of tables
 * and writes it to a path. The rows are gathered into table entries that point back at them, the
 * entries are dealt into one list or one list per group, and each list is sorted on request and
 * printed in turn. The whole text is built in memory before the file is written, and the outcome
 * comes back as a ZR_FIO code.
 */
#include "admin/schema_report.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/base/zrb_format.h"
#include "platform/fio/np_fio.h"
#include "platform/log/zr_log.h"
#include "zorvanex/zr_fio_codes.h"
#include "zorvanex/zr_schema_report.h"
#include "zorvanex/zrb_datavar.h"

namespace {

constexpr size_t kWrapFrom = 60;
constexpr size_t kTableDescriptionWidth = 80;
// Column lines are at most 78 characters with their CR LF.
constexpr size_t kColumnLineWidth = 76;

constexpr const char* kGroupProfile = "Profile";
constexpr const char* kGroupMonitor = "Monitor";
constexpr const char* kGroupExplorer = "Explorer";
constexpr const char* kGroupNcoa = "NCOA";
constexpr const char* kGroupRepository = "Repository";

// A name returned here must also stand in groupOrder of buildRepositorySchemaReport: one missing
// there would give list index 5, past the last of the five lists.
const char* groupOfPart(int part) {
  switch (part) {
    case PART_PROFILE:
      return kGroupProfile;
    case PART_MONITOR:
      return kGroupMonitor;
    case PART_EXPLORER:
      return kGroupExplorer;
    case PART_NCOA:
      return kGroupNcoa;
    default:
      return kGroupRepository;
  }
}

// Consecutive rows of one table make one entry; an end row closes it.
void collectTables(std::span<const ReposColumnDef> rows, bool ncoaCatalogue,
                   std::vector<SchemaReportTable>& tables) {
  // Points into tables, whose push_back may move the entries, so it is taken again from back()
  // after each insertion.
  SchemaReportTable* open = nullptr;
  for (const ReposColumnDef& row : rows) {
    if (row.table == nullptr) {
      open = nullptr;
      continue;
    }
    if (open == nullptr || open->name != row.table) {
      // The part of a table's first row decides its group; for the NCOA catalogue the part is
      // ignored.
      tables.push_back(
          {ZrbString(row.table), ncoaCatalogue ? kGroupNcoa : groupOfPart(row.part), {}});
      open = &tables.back();
    }
    // Only the address is kept, so the catalogue rows must outlive the entries.
    open->rows.push_back(&row);
  }
}

// A description holds the table's description, a TAB and the column's in a table's first row,
// and the column's alone in the others.
std::string_view tablePartOf(const char* description) {
  std::string_view text = description != nullptr ? description : "";
  // Without a TAB, find gives npos and the whole text is returned, the same text columnPartOf then
  // gives.
  return text.substr(0, text.find('\t'));
}

std::string_view columnPartOf(const char* description) {
  std::string_view text = description != nullptr ? description : "";
  const size_t tab = text.find('\t');
  return tab == std::string_view::npos ? text : text.substr(tab + 1);
}

void appendColumnLine(std::string& out, const ReposColumnDef& row, bool withDescriptions) {
  const bool metric = (row.flags & RCF_METRIC_COLUMNS) != 0;
  const char* name = metric ? "MET_<number>" : (row.column != nullptr ? row.column : "");
  std::string length;
  if (row.type == ZRB_TYPE_STRING) {
    length = (row.flags & RCF_UNLIMITED_TEXT) != 0 ? "(unlimited)" : zrbFormat("(%d)", row.length);
  }
  const char* key = (row.flags & RCF_PRIMARY_KEY) != 0 ? "primary key" : "";
  const char* index = (row.flags & RCF_INDEXED) != 0 ? "indexed" : "";
  const char* type = zrbTypeToString(row.type);
  if (!withDescriptions) {
    out += "  ";
    out += zrbFormat("%-15s %-10s %-12s %-12s %-25s\r\n", name, type, length, key, index);
    return;
  }
  // The padded fields take 78 characters, so this line always wraps. With fields that fit their
  // widths, the blank at offset 60 ends a first piece of 61 characters; the next starts with 17
  // blanks of padding and " - ", then the description.
  const std::string line = zrbFormat("%-15s %-10s %-12s %-12s %-25s - %s", name, type, length, key,
                                     index, columnPartOf(row.description));
  for (const std::string& piece : wrapReportText(line, kColumnLineWidth, kWrapFrom)) {
    out += "  ";
    out += piece;
    out += "\r\n";
  }
}

void appendTable(std::string& out, SchemaReportTable& table, bool sortByName,
                 bool withDescriptions) {
  out += zrbFormat("TABLE: %s (%s)\r\n", table.name, table.group);
  // Taken before sorting: the table's description lives in its first catalogue row.
  const std::string_view description =
      table.rows.empty() ? std::string_view() : tablePartOf(table.rows.front()->description);
  // Reorders the entry's pointers, not the catalogue.
  if (sortByName) std::stable_sort(table.rows.begin(), table.rows.end(), compareColumnNames);
  if (withDescriptions) {
    for (const std::string& piece :
         wrapReportText(description, kTableDescriptionWidth, kWrapFrom)) {
      out += piece;
      out += "\r\n";
    }
  }
  for (const ReposColumnDef* row : table.rows) appendColumnLine(out, *row, withDescriptions);
  out += "\r\n";
}

}  // namespace

bool compareTableNames(const SchemaReportTable& a, const SchemaReportTable& b) {
  return a.name < b.name;
}

// Compares the catalogue's column names, so a metric row sorts by its own name and not by the
// placeholder printed for it.
bool compareColumnNames(const ReposColumnDef* a, const ReposColumnDef* b) {
  return ZrbString(a->column) < ZrbString(b->column);
}

// The pieces joined together give the text back, as a blank at a break stays at the end of its
// piece. Empty text gives one empty piece, and a limit of 0 turns wrapping off.
std::vector<std::string> wrapReportText(std::string_view text, size_t limit, size_t breakFrom) {
  std::vector<std::string> pieces;
  while (limit > 0 && text.size() > limit) {
    size_t cut = limit;
    // The first blank from breakFrom on is taken, not the last that fits: with 60 and 80, blanks
    // at 65 and 75 cut after 66 characters.
    const size_t blank = text.find(' ', breakFrom);
    if (blank != std::string_view::npos && blank < limit) {
      cut = blank + 1;
    } else {
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      // The step back keeps a UTF-8 character whole: one whose bytes lie at 79 to 81 moves a cut
      // at 80 to 79. If it finds only continuation bytes, the cut returns to limit, since a cut of
      // 0 would loop forever.
      if (cut == 0) cut = limit;
    }
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  pieces.emplace_back(text);
  return pieces;
}

std::string buildRepositorySchemaReport(bool sortByName, bool withDescriptions, bool singleList) {
  std::vector<SchemaReportTable> tables;
  collectTables(reposTableDefRows(), false, tables);
  collectTables(ncoaTableDefRows(), true, tables);

  const std::array<const char*, 5> groupOrder = {kGroupProfile, kGroupMonitor, kGroupExplorer,
                                                 kGroupNcoa, kGroupRepository};
  std::vector<std::vector<SchemaReportTable>> lists(singleList ? 1 : groupOrder.size());
  for (SchemaReportTable& table : tables) {
    size_t list = 0;
    if (!singleList) {
      list = static_cast<size_t>(std::find(groupOrder.begin(), groupOrder.end(), table.group) -
                                 groupOrder.begin());
    }
    lists[list].push_back(std::move(table));
  }

  std::string out =
      zrbFormat("ZORVANEX REPOSITORY SCHEMA - VERSION %d\r\n\r\n", kReposCatalogVersion);
  for (std::vector<SchemaReportTable>& list : lists) {
    // Sorting within each list keeps the groups in their fixed order.
    if (sortByName) std::stable_sort(list.begin(), list.end(), compareTableNames);
    for (SchemaReportTable& table : list) appendTable(out, table, sortByName, withDescriptions);
  }
  return out;
}

int writeRepositorySchemaInfo(const char* path, bool sortByName, bool withDescriptions,
                              bool singleList) {
  ZrLogger* logger = zrlogGetLogger("ZR.Repos.ReposAdmin");
  const std::string_view target = path != nullptr ? path : "";
  int code = ZR_FIO_OK;
  try {
    const std::string report =
        buildRepositorySchemaReport(sortByName, withDescriptions, singleList);
    // An older report is replaced whole, or stays as it was when the new one cannot be written.
    code = np_fio_replace(target, report);
  } catch (const std::bad_alloc&) {
    // Running out of memory while building the report becomes a code too, and is logged below like
    // a failed write.
    code = ZR_FIO_NO_MEMORY;
  }
  if (code != ZR_FIO_OK) {
    ZR_LOG(logger, ZR_LOG_ERROR, "Unable to write the schema report \"%s\": %s", target,
           np_fio_errdesc(code));
  }
  return code;
}
