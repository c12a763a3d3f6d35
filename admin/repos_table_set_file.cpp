/*
 * Turns the XML of one table-set file into ReposTableSet records, walking the DOM from the
 * document root down to sets, tables, columns, rows and statements. Sets and tables are built in
 * local copies and stored after their children have been read, so one under an already held name
 * is extended in a copy that then replaces it. set_ points to the set in progress; expand takes
 * the macros from it and keeps the running size total there. A refusal writes error_ and travels
 * up as false to parseFile, which adds the file path.
 */
#include "admin/repos_table_set_file.h"

#include <algorithm>

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "platform/xml/zr_dom.h"
#include "zorvanex/zrb_date.h"

namespace {

// A reference is a key between two of these, as in %%OWNER%%.
constexpr std::string_view kMacroMarker = "%%";
// Both limits are inclusive: a table name of 6 characters passes and one of 7 is refused, and
// likewise 8 and 9 for a column.
constexpr size_t kMaxTableNameChars = 6;
constexpr size_t kMaxColumnNameChars = 8;
// Taken for string columns and string parameters whose length is absent, empty or not an integer.
constexpr int kDefaultStringLength = 255;

bool isElement(const ZrDomNode& node, std::string_view name) {
  return node.getName().compare(name, false) == 0;
}

// Reads one document into the sets. Every refusal sets the error and returns false, which each
// level passes straight up.
class TableSetFileParser {
 public:
  TableSetFileParser(std::vector<ReposTableSet>& sets, ZrbString& error)
      : sets_(sets), error_(error) {}

  bool parseFile(std::string_view path);

 private:
  bool parseDocument(const ZrDomNode& root);
  // The result is false in every case, so a caller can write return fail(...). The line is a
  // parameter because __LINE__ used in here would name this helper instead of the place that
  // refused.
  template <typename... Args>
  bool fail(int line, int number, const Args&... args) {
    error_ = zrb_get_message(__FILE__, line, kCatalogRepositoryLibrary, number, args...);
    return false;
  }
  // All callers share the one line number given here, so it is the element name that tells these
  // refusals apart.
  bool refuse(const ZrDomNode& node) { return fail(__LINE__, 1396, node.getName()); }

  // The text with the set's macros expanded; false past either bound (RL1688 for the text,
  // RL1690 for the set) or for a macro that refers to itself (RL1687).
  bool expand(const ZrbString& text, ZrbString& out) {
    // set_ is dereferenced without a test: expansion may run only while parseTableSet has a set in
    // progress.
    if (!expandMacros(text, kMacroMarker, &set_->macros, out, error_)) return false;
    // A text that comes out unchanged costs nothing, even when it holds a reference to an unknown
    // key.
    if (out.view() == text.view()) return true;
    // The whole expanded text counts, not just the inserted value: with A standing for ten bytes,
    // x%%A%% adds 11. The total is part of the set, so it carries on through later files that
    // extend the set.
    set_->expandedBytes += out.length();
    if (set_->expandedBytes > kMaxTableSetExpansionBytes)
      return fail(__LINE__, 1690, set_->name, kMaxTableSetExpansionBytes);
    return true;
  }
  // An attribute given with a non-empty text, its macros expanded. present tells whether it was
  // given; false only when the expansion fails.
  bool expandedAttribute(const ZrDomNode& node, const char* name, ZrbString& value, bool& present);
  // An optional boolean attribute: value is left as it is when the attribute is absent or
  // empty, or when its text is not a boolean.
  bool optionalBool(const ZrDomNode& node, const char* name, bool& value);
  // An optional integer attribute: fallback when absent, empty or not an integer.
  bool optionalInt(const ZrDomNode& node, const char* name, int fallback, int& value);
  // A type attribute that must name a known type (message 1415 with "type" otherwise).
  bool requiredType(const ZrDomNode& node, int& type);

  bool parseTableSet(const ZrDomNode& node);
  bool parseMacros(const ZrDomNode& node);
  bool parseTableDef(const ZrDomNode& node);
  bool parseColumn(const ZrDomNode& node, ReposXmlTableDef& table);
  bool parseTableRows(const ZrDomNode& node, ReposXmlTableDef& table);
  bool parseRow(const ZrDomNode& node, const ReposXmlTableDef& table, ReposXmlRow& row);
  bool checkPrimaryKeys(const ReposXmlTableDef& table);
  bool parseStatements(const ZrDomNode& node, bool pre);
  bool parseStatement(const ZrDomNode& node, ReposXmlStatement& statement);
  bool parseParam(const ZrDomNode& node, ReposXmlParam& param);

  std::vector<ReposTableSet>& sets_;
  ZrbString& error_;
  ReposTableSet* set_ = nullptr;  // the set being read
};

bool TableSetFileParser::expandedAttribute(const ZrDomNode& node, const char* name,
                                           ZrbString& value, bool& present) {
  ZrbString written;
  // Presence is judged on the written text. An attribute whose macros expand to nothing is
  // therefore present with an empty value, and callers that need a real name test for that
  // themselves.
  present = node.getAttribute(name, written) && !written.isEmpty();
  if (!present) return true;
  return expand(written, value);
}

bool TableSetFileParser::optionalBool(const ZrDomNode& node, const char* name, bool& value) {
  ZrbString text;
  bool present = false;
  if (!expandedAttribute(node, name, text, present)) return false;
  if (present) {
    bool ok = false;
    const bool parsed = zrbParseBool(text.view(), &ok);
    if (ok) value = parsed;
  }
  return true;
}

bool TableSetFileParser::optionalInt(const ZrDomNode& node, const char* name, int fallback,
                                     int& value) {
  ZrbString text;
  bool present = false;
  if (!expandedAttribute(node, name, text, present)) return false;
  bool ok = false;
  // With a fallback of 255, the text 40 gives 40 and the text abc gives 255: whatever asInt
  // returned for an unreadable text is overwritten below.
  value = present ? text.asInt(&ok) : fallback;
  if (!ok) value = fallback;
  return true;
}

bool TableSetFileParser::requiredType(const ZrDomNode& node, int& type) {
  ZrbString text;
  bool present = false;
  if (!expandedAttribute(node, "type", text, present)) return false;
  type = present ? zrbTypeFromString(text.view()) : ZRB_TYPE_NONE;
  // A word the type names do not know would become a column or parameter of no type.
  if (type == ZRB_TYPE_NONE) return fail(__LINE__, 1415, "type");
  return true;
}

bool TableSetFileParser::parseFile(std::string_view path) {
  ZrDom dom;
  if (!dom.loadFile(path)) {
    error_ = dom.getErrorMessage();  // it names the file and the line
    return false;
  }
  if (parseDocument(dom.getRoot())) return true;
  // Messages from the levels below do not mention the file, so the path is added here, once for
  // all of them.
  error_ = zrbStringFormat("%s (%s)", error_, path);
  return false;
}

bool TableSetFileParser::parseDocument(const ZrDomNode& root) {
  // The null test stands first so that an absent root is never asked for its name.
  if (root.null() || !isElement(root, "zorvanexdocument")) return fail(__LINE__, 288);
  if (root.getAttribute("class").compare("ReposTableCreateSpec", false) != 0) {
    return fail(__LINE__, 1684);
  }
  if (!(root.getAttribute("version") == "1.0")) return fail(__LINE__, 290);
  for (ZrDomNode child = root.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "tableset")) return refuse(child);
    if (!parseTableSet(child)) return false;
  }
  return true;
}

bool TableSetFileParser::parseTableSet(const ZrDomNode& node) {
  ZrbString name = node.getAttribute("name");
  if (name.isEmpty()) return fail(__LINE__, 1415, "name");
  name = name.uppercase();
  // held stays valid down to its use at the end, because nothing in between adds to or removes
  // from sets_.
  const auto held = std::find_if(sets_.begin(), sets_.end(),
                                 [&](const ReposTableSet& set) { return set.name == name; });
  // Starting from a copy keeps the tables, statements, macros and expandedBytes of the held set,
  // and leaves that set untouched when something below is refused. A file naming sys after one
  // naming SYS extends the same set.
  ReposTableSet set = held != sets_.end() ? *held : ReposTableSet();
  set.name = name;
  // The parse methods below reach the local copy through this pointer, so it is cleared before the
  // copy is moved away.
  set_ = &set;

  const ZrbString version = node.getAttribute("version");
  if (version.isEmpty()) return fail(__LINE__, 1415, "version");
  set.version = version.asInt();
  // The copy may carry flags from an earlier file. Resetting them lets the last file decide, even
  // when it leaves the attributes out.
  set.ignoreCustomErrors = false;
  set.insertDataFirst = false;
  // These texts are read without expand, since the macros of this element are not known yet. A
  // text that is not a boolean leaves its flag false.
  for (auto [attribute, flag] : {std::pair{"ignorecustomerrors", &set.ignoreCustomErrors},
                                 std::pair{"insertdatafirst", &set.insertDataFirst}}) {
    const ZrbString text = node.getAttribute(attribute);
    bool ok = false;
    const bool parsed = zrbParseBool(text.view(), &ok);
    if (!text.isEmpty() && ok) *flag = parsed;
  }
  set.description = ZrbString(node.getAttribute("description").view());
  set.indexPrefix = ZrbString(node.getAttribute("indexprefix").view());

  // Macros first, so every text of the set sees all of them wherever they stand.
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (isElement(child, "macros") && !parseMacros(child)) return false;
  }
  // The pass above skips whatever is not macros; this one is where an unknown element is refused.
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    bool ok = true;
    if (isElement(child, "tabledef")) {
      ok = parseTableDef(child);
    } else if (isElement(child, "pre")) {
      ok = parseStatements(child, true);
    } else if (isElement(child, "post")) {
      ok = parseStatements(child, false);
    } else if (!isElement(child, "macros")) {
      ok = refuse(child);
    }
    if (!ok) return false;
  }

  set_ = nullptr;
  // Reached only when the whole element was accepted, so sets_ never receives a half-read set.
  if (held != sets_.end()) {
    *held = std::move(set);
  } else {
    sets_.push_back(std::move(set));
  }
  return true;
}

bool TableSetFileParser::parseMacros(const ZrDomNode& node) {
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "macro")) return refuse(child);
    const ZrbString key = child.getAttribute("key");
    if (key.isEmpty()) continue;
    // A key given again takes the later value, also over one from an earlier file. The value is
    // stored unexpanded and its own references are resolved when a text uses it, so macros may
    // refer to ones defined after them.
    set_->macros[key] = ZrbString(child.getAttribute("value").view());
  }
  return true;
}

bool TableSetFileParser::parseTableDef(const ZrDomNode& node) {
  ZrbString name = node.getAttribute("name");
  if (name.isEmpty()) return fail(__LINE__, 1415, "name");
  if (name.charCount() > kMaxTableNameChars) return fail(__LINE__, 1396, name);
  name = name.uppercase();
  auto& tables = set_->tables;
  const auto held = std::find_if(tables.begin(), tables.end(),
                                 [&](const ReposXmlTableDef& table) { return table.name == name; });
  // As with sets, a table given again starts from a copy and keeps its columns and rows, while its
  // description is replaced even by an empty one.
  ReposXmlTableDef table = held != tables.end() ? *held : ReposXmlTableDef();
  table.name = name;
  table.description = ZrbString(node.getAttribute("description").view());

  // Columns before rows, so the rows see every column wherever the columns stand.
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (isElement(child, "column")) {
      if (!parseColumn(child, table)) return false;
    } else if (!isElement(child, "tablerows")) {
      return refuse(child);
    }
  }
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (isElement(child, "tablerows") && !parseTableRows(child, table)) return false;
  }
  // Rows carried over from an earlier definition are checked too: a key column added later is
  // refused if one of those rows has no value for it.
  if (!checkPrimaryKeys(table)) return false;

  if (held != tables.end()) {
    *held = std::move(table);
  } else {
    tables.push_back(std::move(table));
  }
  return true;
}

bool TableSetFileParser::parseColumn(const ZrDomNode& node, ReposXmlTableDef& table) {
  ReposXmlColumnDef column;
  const ZrbString written = node.getAttribute("name");
  if (written.isEmpty()) return fail(__LINE__, 1415, "name");
  if (written.charCount() > kMaxColumnNameChars) return fail(__LINE__, 1396, written);
  ZrbString name;
  if (!expand(written, name)) return false;
  // A macro can expand to nothing, which would leave a column without a name.
  if (name.isEmpty()) return fail(__LINE__, 1415, "name");
  column.name = name.uppercase();
  // The list includes columns carried over from an earlier definition, so a later file can add
  // columns but not redefine one. Names are compared expanded and upper-cased: with K standing for
  // id, %%K%% clashes with ID.
  for (const ReposXmlColumnDef& other : table.columns) {
    if (other.name == column.name) return fail(__LINE__, 1509);
  }

  if (!requiredType(node, column.type)) return false;
  // Other types keep length 0 and useMaxLength false, even when the attributes are given.
  if (column.type == ZRB_TYPE_STRING) {
    if (!optionalInt(node, "length", kDefaultStringLength, column.length)) return false;
    if (!optionalBool(node, "usemaxlength", column.useMaxLength)) return false;
  }

  ZrbString text;
  bool present = false;
  if (!expandedAttribute(node, "primarykey", text, present)) return false;
  if (present) {
    bool ok = false;
    column.primaryKey = zrbParseBool(text.view(), &ok);
    // An unreadable boolean is refused here, whereas usemaxlength and isnullable just keep their
    // defaults.
    if (!ok) return fail(__LINE__, 1415, "primarykey");
  }
  if (!optionalInt(node, "indexnum", 0, column.indexNum)) return false;
  if (!optionalBool(node, "isnullable", column.isNullable)) return false;
  if (!expandedAttribute(node, "description", column.description, present)) return false;
  if (!present) column.description = ZrbString("");

  table.columns.push_back(std::move(column));
  return true;
}

bool TableSetFileParser::parseTableRows(const ZrDomNode& node, ReposXmlTableDef& table) {
  // The last tablerows element decides the flag. A table given again without one keeps the flag it
  // had.
  table.deleteExisting = false;
  if (!optionalBool(node, "deleteexisting", table.deleteExisting)) return false;
  int number = 0;
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "row")) return refuse(child);
    ReposXmlRow row;
    if (!parseRow(child, table, row)) return false;
    table.rows[number++] = std::move(row);
  }
  return true;
}

bool TableSetFileParser::parseRow(const ZrDomNode& node, const ReposXmlTableDef& table,
                                  ReposXmlRow& row) {
  // The count is complete because parseTableDef has read all columns before any row. It decides
  // below whether an id may be generated.
  int primaryKeys = 0;
  for (const ReposXmlColumnDef& column : table.columns) primaryKeys += column.primaryKey ? 1 : 0;

  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "value")) return refuse(child);
    ZrbString columnName;
    bool present = false;
    if (!expandedAttribute(child, "column", columnName, present)) return false;
    // A value that names no column could never be stored.
    if (!present || columnName.isEmpty()) return fail(__LINE__, 1415, "column");
    const ZrbString key = columnName.uppercase();
    // Duplicates are found by the upper-cased name, so Id and ID in one row are refused.
    if (row.values.count(key) != 0) return fail(__LINE__, 1509);

    ZrbString isNullText;
    if (!expand(ZrbString(child.getAttribute("isnull").view()), isNullText)) return false;
    bool ok = false;
    const bool isNull = zrbParseBool(isNullText.view(), &ok);
    // isnull has no default: a text that is not a boolean refuses the file, and the message quotes
    // it as expanded.
    if (!ok) return fail(__LINE__, 1396, isNullText);

    // Values are held as strings whatever the declared type of the column; the current date set
    // below is the exception.
    ZrbDatavar value = ZrbDatavar::nullOf(ZRB_TYPE_STRING);
    if (!isNull) {
      ZrbString text;
      if (!expand(ZrbString(child.getValue().view()), text)) return false;
      value = ZrbDatavar(text);
    }

    // An undeclared column is no error here. Its value is stored in the row, but setcurdate and
    // generateid are not looked at.
    const auto declared =
        std::find_if(table.columns.begin(), table.columns.end(),
                     [&](const ReposXmlColumnDef& column) { return column.name == key; });
    if (declared != table.columns.end()) {
      bool setCurrentDate = false;
      if (!optionalBool(child, "setcurdate", setCurrentDate)) return false;
      // The current date replaces the given value, including a null one.
      if (declared->type == ZRB_TYPE_DATE && setCurrentDate) {
        value = ZrbDatavar(ZrbDate::currentDate().asDouble());
      }
      const bool idCandidate = declared->type == ZRB_TYPE_INTEGER && declared->primaryKey;
      // An id can be generated only for an integer column that is the table's sole primary key.
      // With two key columns generateid is not even read.
      if (idCandidate && primaryKeys == 1 && !row.generateId) {
        bool generateId = false;
        if (!optionalBool(child, "generateid", generateId)) return false;
        if (generateId) {
          // A value written in the file is dropped. The null would fail checkPrimaryKeys, which is
          // why the row also records the column it belongs to.
          value.setNull();
          row.generateId = true;
          row.idColumn = declared->name;
        }
      }
    }
    row.values[key] = NamedValue{columnName, value};
  }
  return true;
}

bool TableSetFileParser::checkPrimaryKeys(const ReposXmlTableDef& table) {
  if (table.rows.empty()) return true;
  for (const ReposXmlColumnDef& column : table.columns) {
    if (!column.primaryKey) continue;
    // The map yields rows by ascending number. If row 2 is the first to generate its id, rows 0
    // and 1 need a value of their own and rows from 2 on are not examined for this column.
    for (const auto& [number, row] : table.rows) {
      // From the first row whose id is generated on insert, the key is the counter's.
      if (row.generateId && row.idColumn == column.name) break;
      const auto value = row.values.find(column.name);
      if (value == row.values.end() || value->second.value.isNull()) return fail(__LINE__, 696);
    }
  }
  return true;
}

bool TableSetFileParser::parseStatements(const ZrDomNode& node, bool pre) {
  for (ZrDomNode list = node.getFirstChild(); !list.null(); list = list.getNextSibling()) {
    std::vector<ReposXmlStatement>* target = nullptr;
    if (isElement(list, "createrepos")) {
      // target points into the set in progress, so statements are appended behind those of earlier
      // files, in document order.
      target = pre ? &set_->preCreate : &set_->postCreate;
    } else if (isElement(list, "updaterepos")) {
      target = pre ? &set_->preUpdate : &set_->postUpdate;
    } else if (isElement(list, "deleterepos")) {
      target = pre ? &set_->preDelete : &set_->postDelete;
    } else {
      return refuse(list);
    }
    for (ZrDomNode child = list.getFirstChild(); !child.null(); child = child.getNextSibling()) {
      if (!(child.getName() == "stmt")) return refuse(list);
      ReposXmlStatement statement;
      if (!parseStatement(child, statement)) return false;
      // A statement whose SQL is absent or expands to nothing is dropped together with its
      // parameters.
      if (!statement.sql.isEmpty()) target->push_back(std::move(statement));
    }
  }
  return true;
}

bool TableSetFileParser::parseStatement(const ZrDomNode& node, ReposXmlStatement& statement) {
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (isElement(child, "sql")) {
      // The text is assigned, not appended: of several sql elements in one statement, the last one
      // counts.
      if (!expand(ZrbString(child.getValue().view()), statement.sql)) return false;
    } else if (isElement(child, "param")) {
      ReposXmlParam param;
      if (!parseParam(child, param)) return false;
      // Parameters keep their document order.
      statement.params.push_back(std::move(param));
    } else {
      return refuse(child);
    }
  }
  return true;
}

bool TableSetFileParser::parseParam(const ZrDomNode& node, ReposXmlParam& param) {
  bool present = false;
  if (!expandedAttribute(node, "name", param.name, present)) return false;
  if (!present) return fail(__LINE__, 1415, "name");
  if (!requiredType(node, param.type)) return false;
  if (param.type == ZRB_TYPE_STRING &&
      !optionalInt(node, "length", kDefaultStringLength, param.length)) {
    return false;
  }
  // The element text is kept as written: macros are expanded in the SQL and in the parameter's
  // attributes, but not in this value.
  param.value = ZrbDatavar(ZrbString(node.getValue().view()));
  return true;
}

}  // namespace

bool parseTableSetFile(std::string_view path, std::vector<ReposTableSet>& sets, ZrbString& error) {
  // The parser lives for this one call and holds references to sets and error, so its results land
  // directly in the caller's objects.
  return TableSetFileParser(sets, error).parseFile(path);
}
