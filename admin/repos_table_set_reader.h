#ifndef ZORVANEX_ADMIN_REPOS_TABLE_SET_READER_H_
#define ZORVANEX_ADMIN_REPOS_TABLE_SET_READER_H_

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "zorvanex/zrb_datavar.h"
#include "zorvanex/zrb_string.h"

class ZrbDirectoryListing;

// The records of the XML table-set files: named, versioned sets of tables with their columns
// and default rows, and the SQL statements to run around creating, updating and dropping them.
// All records are values: copying a set copies everything in it.

using ReposMacroMap = std::map<ZrbString, ZrbString>;

struct NamedValue {
  ZrbString name;  // the column name as the file wrote it
  ZrbDatavar value;
};

struct ReposXmlColumnDef {
  ZrbString name;  // upper-cased
  int type = ZRB_TYPE_NONE;
  bool primaryKey = false;
  int indexNum = 0;  // 0: no index
  int length = 0;    // 0 unless the type is string
  ZrbString description;
  bool isNullable = true;
  bool useMaxLength = false;
};

struct ReposXmlRow {
  bool generateId = false;
  ZrbString idColumn;  // the column whose id is generated when the row is inserted
  // Keyed by the upper-cased column name, so a row's values are found by the declared names.
  std::map<ZrbString, NamedValue> values;
};

struct ReposXmlTableDef {
  ZrbString name;  // upper-cased
  ZrbString description;
  bool deleteExisting = false;
  std::vector<ReposXmlColumnDef> columns;
  std::map<int, ReposXmlRow> rows;  // by row number, from 0
};

struct ReposXmlParam {
  ZrbString name;
  int type = ZRB_TYPE_NONE;
  int length = 0;
  ZrbDatavar value;  // the element text, as a string
};

struct ReposXmlStatement {
  ZrbString sql;
  std::vector<ReposXmlParam> params;
};

struct ReposTableSet {
  ZrbString name;  // upper-cased
  ZrbString description;
  int version = 0;
  ZrbString indexPrefix;
  std::vector<ReposXmlTableDef> tables;
  std::vector<ReposXmlStatement> preCreate;
  std::vector<ReposXmlStatement> preUpdate;
  std::vector<ReposXmlStatement> preDelete;
  std::vector<ReposXmlStatement> postCreate;
  std::vector<ReposXmlStatement> postUpdate;
  std::vector<ReposXmlStatement> postDelete;
  ReposMacroMap macros;
  bool ignoreCustomErrors = false;
  bool insertDataFirst = false;
  // What macro expansion has made of the set's texts so far, in bytes: the expanded length of
  // every text in which a reference was replaced (see kMaxTableSetExpansionBytes).
  size_t expandedBytes = 0;
};

// Replaces each macro reference (marker, key, marker) in text by the value of that key, looked up
// exactly as written; inserted values are expanded in turn. A reference to an unknown key stays
// as written. When an opening marker has no closing one, the text is returned exactly as given.
// False, with the reason in error, when a macro refers to itself (directly or through others)
// or the text would grow beyond kMaxExpandedMacroBytes.
inline constexpr size_t kMaxExpandedMacroBytes = 1 << 20;
// The bound on what macro expansion makes of all the texts of one table set together, in all its
// files (ReposTableSet::expandedBytes): a set past it is refused (RL1690), so that a few short
// references to long macros cannot make a small file take up memory and time without end.
inline constexpr size_t kMaxTableSetExpansionBytes = size_t{64} << 20;
bool expandMacros(const ZrbString& text, std::string_view marker, const ReposMacroMap* macros,
                  ZrbString& result, ZrbString& error);

// What expandMarkedNames does with an opening marker that has no closing one.
enum class UnclosedMarker {
  kKeepText,          // the whole text is returned exactly as given
  kKeepReplacements,  // the text is returned with the replacements made before it
};
// The macro a marked name stands for, or null when it has none (the name then stays as written).
using MacroLookup = std::function<const ReposMacroMap::value_type*(std::string_view name)>;
// The expansion of expandMacros with the lookup and the end of an unclosed marker chosen by the
// caller; the same bound and the same refusal of a macro that refers to itself.
bool expandMarkedNames(const ZrbString& text, std::string_view marker, const MacroLookup& lookup,
                       UnclosedMarker unclosed, ZrbString& result, ZrbString& error);

// Reads every table-set file (name ending in ".xml") of one folder, in name order. A set named
// in several files (in any case) is one set: its tables, rows, statements and macros accumulate
// in file order, while version, description, index prefix and flags come from the last one.
class ReposTableSetReader {
 public:
  ReposTableSetReader();
  ~ReposTableSetReader();
  ReposTableSetReader(const ReposTableSetReader&) = delete;
  ReposTableSetReader& operator=(const ReposTableSetReader&) = delete;

  // Lists the folder. False, with the reason in getErrorMessage, when it cannot be read.
  bool open(const ZrbString& path);
  // Reads the files on the first call; later calls report the outcome of that first one. A
  // reader that was never opened holds no sets and succeeds. On failure no set is held and the
  // error names the cause and the file. count (may be null) receives the number of sets.
  bool load(int* count);
  // Copies the set at index into set (may be null); false when there is no such set.
  bool getTableSet(int index, ReposTableSet* set) const;
  ZrbString getErrorMessage() const { return error_; }

 private:
  enum class LoadState { kNotLoaded, kLoaded, kFailed };

  ZrbString path_;
  ZrbString error_;
  std::unique_ptr<ZrbDirectoryListing> listing_;
  std::vector<ReposTableSet> sets_;
  bool opened_ = false;
  LoadState state_ = LoadState::kNotLoaded;
};

// Destroys a reader made with new.
void freeTableSetReader(ReposTableSetReader* reader);

#endif  // ZORVANEX_ADMIN_REPOS_TABLE_SET_READER_H_
