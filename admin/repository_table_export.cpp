#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "admin/catalogue_message.h"
#include "admin/distribution_tables.h"
#include "admin/repos_row_writer.h"
#include "admin/repository_impl.h"
#include "platform/base/zrb_format.h"
#include "platform/dac/builtin/dac_builtin.h"
#include "platform/dac/dac.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/fio/np_fio.h"
#include "platform/messages/zrb_messages.h"
#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_stream.h"

// Distribution tables (FRQDST<n>, HSM<n>, HCM<n>) written to and read from zrTable files: one
// file per table holding its columns, rows and indexes.

namespace {

ZrbString tableKeyOf(std::string_view letters, int64_t number) {
  return zrbStringFormat("%s%d", letters, number);
}

bool parseInt64(std::string_view text, int64_t* value) {
  const ZrbString trimmed = ZrbString(text).trim();
  const std::string_view digits = trimmed.view();
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  return ec == std::errc() && end == digits.data() + digits.size();
}

// A table key the import may create: FRQDST, HSM or HCM followed by a number that fits an int,
// written as the exports write it (no leading zero: "FRQDST07" would be a table that no export,
// copy or delete of number 7 reaches).
bool isDistributionTableKey(std::string_view key) {
  for (std::string_view letters : {kFrequencyLetters, kSummaryLetters, kCountLetters}) {
    if (!key.starts_with(letters)) continue;
    const std::string_view digits = key.substr(letters.size());
    if (digits.empty() || digits.size() > 10) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    int64_t number = 0;
    return parseInt64(digits, &number) && number <= INT_MAX;
  }
  return false;
}

// The connection text as a file may show it: passwords masked; a file path stays as it is.
ZrbString maskedConnection(const ZrbString& connection) {
  dacRegisterBuiltInDrivers();  // masked as the driver the text names reads it
  return ZrbString(dacMaskConnectionText(connection.view()));
}

// A zrTable file written a row at a time as the cursor reads it, into a temporary file beside
// the target that is synced and renamed over it only once it is whole: what memory holds is one
// buffer of text, whatever the table's size. The text is what the tree writer of earlier files
// wrote (UTF-8, one element a line, children indented by two blanks), so files written before
// and after read the same.
class TableFileWriter {
 public:
  // False with the reason in error() when the temporary file cannot be made. Only a regular
  // file is written: a device or a pipe at the path would take the rows and keep none.
  bool open(const std::string& path) {
    path_ = path;
    NpFioReplaceOptions options;
    options.regularOnly = true;
    const int code = np_fio_replace_open(path, replacement_, options);
    if (code != ZR_FIO_OK) return failed(code);
    out_.reserve(kFlushBytes + 4096);
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    return true;
  }

  // Writes what is buffered, syncs and puts the file in place; the file is gone on failure.
  bool commit() {
    if (!flush()) return false;
    const int code = np_fio_replace_commit(replacement_);
    return code == ZR_FIO_OK || failed(code);
  }

  const ZrbString& error() const { return error_; }

  // "<name" + attributes; closed by close() or closeEmpty().
  void start(int depth, std::string_view name) {
    out_.append(static_cast<size_t>(depth) * 2, ' ');
    out_ += '<';
    out_ += name;
  }
  void attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    escape(value, true);
    out_ += '"';
  }
  void closeEmpty() { out_ += "/>\n"; }
  void closeStart() { out_ += ">\n"; }
  void end(int depth, std::string_view name) {
    out_.append(static_cast<size_t>(depth) * 2, ' ');
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }
  // <name>text</name> on one line; <name/> for an empty text.
  void element(int depth, std::string_view name, std::string_view text) {
    start(depth, name);
    textAndEnd(name, text);
  }
  // Ends a start tag with a text and its end tag.
  void textAndEnd(std::string_view name, std::string_view text) {
    if (text.empty()) {
      closeEmpty();
      return;
    }
    out_ += '>';
    escape(text, false);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }

  // Hands the buffer to the file once it is full; false when the file refused it, now or before.
  bool flushIfFull() { return error_.isNull() && (out_.size() < kFlushBytes || flush()); }

 private:
  static constexpr size_t kFlushBytes = size_t{1} << 20;

  bool flush() {
    if (!error_.isNull()) {
      out_.clear();
      return false;
    }
    if (out_.empty()) return true;
    const long written = np_fio_text_write(replacement_.file(), out_);
    out_.clear();
    return written >= 0 || failed(static_cast<int>(-written));
  }

  bool failed(int code) {
    np_fio_replace_abandon(replacement_);
    error_ = zrbStringFormat("%s: cannot write the file: %s", path_, np_fio_errdesc(code));
    return false;
  }

  // A long text goes to the file a slice at a time as it is escaped, so that the buffer never
  // holds more than a slice of it (the bytes escaped are ASCII, so a slice may end anywhere).
  void escape(std::string_view text, bool inAttribute) {
    while (text.size() > kFlushBytes) {
      escapeSlice(text.substr(0, kFlushBytes), inAttribute);
      text.remove_prefix(kFlushBytes);
      if (!flushIfFull()) return;
    }
    escapeSlice(text, inAttribute);
  }

  // Markup characters as references; in an attribute also the quote and the blanks a reader
  // would fold (line ends, tabs); a carriage return everywhere, which a reader turns into a
  // line feed when it stands as it is.
  void escapeSlice(std::string_view text, bool inAttribute) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const char* reference = nullptr;
      switch (c) {
        case '<':
          reference = "&lt;";
          break;
        case '>':
          reference = "&gt;";
          break;
        case '&':
          reference = "&amp;";
          break;
        case '\r':
          reference = "&#13;";
          break;
        case '"':
          if (inAttribute) reference = "&quot;";
          break;
        case '\n':
          if (inAttribute) reference = "&#10;";
          break;
        case '\t':
          if (inAttribute) reference = "&#9;";
          break;
        default:
          break;
      }
      if (reference == nullptr) continue;
      out_.append(text.substr(plain, i - plain));
      out_ += reference;
      plain = i + 1;
    }
    out_.append(text.substr(plain));
  }

  std::string path_;
  NpFioReplacement replacement_;
  std::string out_;
  ZrbString error_;
};

// Whether XML can carry the text: UTF-8 of characters XML allows. Most values are plain ASCII
// without control characters, which is told by one look at each byte.
bool fitsXml(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
      return zrIsXmlText(text);
    }
  }
  return true;
}

// Reads a zrTable file as the parser meets its parts and writes its rows into the table as they
// come: memory holds the columns, the indexes and one row, whatever the file's size. The table
// is made when its rows begin (or at the end, for a file without rows); a file whose "data"
// comes before "table_name" or "fields" is read a second time for its rows, from the same open
// file. Every lookup in the field and index lists goes through a hash of its names, so a file
// costs time linear in its size whatever its lists hold. The checks cover
// every name that reaches SQL and every value, as a row arrives; the first fault stops the
// writing and is kept, while the parser reads on to tell whether the file is XML at all.
class TableFileReader final : public ZrXmlStreamHandler {
 public:
  // What the reader does with the table: made when the first row is due, rows written one at a
  // time, then the indexes.
  struct Sink {
    virtual ~Sink() = default;
    virtual bool createTable(const ZrbString& key, const std::vector<ReposColumnInfo>& columns,
                             ZrbString* reason) = 0;
    virtual bool writeRow(ReposValueList values, ZrbString* reason) = 0;
  };

  struct Index {
    ZrbString name;
    std::string fields;  // column names joined by ", "
  };

  // pass 1 reads every part; a second pass (rowsOnly) reads only the rows.
  TableFileReader(Sink& sink, bool rowsOnly) : sink_(sink), rowsOnly_(rowsOnly) {}

  // After a read that the parser took whole: whether the file was found to describe a table
  // that may be made (error() tells why not).
  bool failed() const { return !error_.isNull(); }
  const ZrbString& error() const { return error_; }
  // Pass 1 met rows before it knew the table: they are to be read by a second pass.
  bool rowsDeferred() const { return rowsDeferred_; }
  // The end of pass 1: checks what the parts must give; makes the table if no rows made it.
  bool finishParts() {
    if (failed()) return false;
    if (tableName_.null) return fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "table_name"));
    if (!keyChecked_ && !checkKey()) return false;
    if (!fieldsSeen_) return fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "fields"));
    if (columns_.empty()) return fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "field"));
    return rowsDeferred_ || ensureTable();
  }
  // Hands the parts read by pass 1 to the reader of pass 2.
  void takePartsFrom(TableFileReader& first) {
    key_ = first.key_;
    columns_ = first.columns_;
    columnPositions_ = first.columnPositions_;
    tableMade_ = first.tableMade_;
  }
  bool ensureTable() {
    if (tableMade_) return true;
    ZrbString reason;
    if (!sink_.createTable(key_, columns_, &reason)) return fail(reason);
    tableMade_ = true;
    return true;
  }
  const ZrbString& key() const { return key_; }
  const std::vector<Index>& indexes() const { return indexes_; }

  void startElement(const ZrXmlElement& element) override {
    const int depth = depth_++;
    if (failed() || depth == 0) return;
    if (depth == 1) {
      part_ = Part::kOther;
      const std::string_view name = element.name();
      Seen* seen = name == "table_name" ? &tableName_
                   : name == "fields"   ? &fields_
                   : name == "data"     ? &data_
                   : name == "indexes"  ? &indexesPart_
                                        : nullptr;
      if (seen == nullptr) return;
      // Two of one part would leave it open which one the file means.
      if (!seen->null) {
        fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, name));
        return;
      }
      seen->null = false;
      if (seen == &tableName_) part_ = Part::kTableName;
      if (seen == &fields_) part_ = Part::kFields;
      if (seen == &indexesPart_) part_ = Part::kIndexes;
      if (seen == &data_) startData();
      if (rowsOnly_ && part_ != Part::kData) part_ = Part::kOther;
      return;
    }
    if (depth == 2) {
      if (part_ == Part::kFields) readField(element);
      if (part_ == Part::kIndexes) readIndex(element);
      if (part_ == Part::kData) {
        ++rowNumber_;
        row_.clear();
      }
      return;
    }
    if (depth == 3 && part_ == Part::kData) startValue(element);
  }

  void endElement() override {
    const int depth = --depth_;
    if (failed()) return;
    if (depth == 1) {
      if (part_ == Part::kTableName) checkKey();
      if (part_ == Part::kFields) fieldsSeen_ = true;
      part_ = Part::kOther;
      return;
    }
    if (part_ != Part::kData) return;
    if (depth == 3) endValue();
    if (depth == 2) endRow();
  }

  void text(std::string_view piece) override {
    if (failed()) return;
    if (part_ == Part::kTableName && depth_ == 2) keepTableText(piece);
    if (part_ == Part::kData && depth_ == 4 && valueOpen_ && !valueNull_) valueText_ += piece;
  }

 private:
  enum class Part { kOther, kTableName, kFields, kData, kIndexes };
  struct Seen {
    bool null = true;
  };
  static constexpr size_t kLongestKeyText = 1024;

  bool fail(const ZrbString& text) {
    if (error_.isNull()) error_ = text;
    part_ = Part::kOther;
    return false;
  }

  // A table key is short, but the blanks around it may be as many as a file holds: they are
  // dropped as they come (a blank run after the text is kept as one blank, which no key holds),
  // and a text longer than a key without them is no key and is not kept.
  void keepTableText(std::string_view piece) {
    tableText_ += piece;
    if (tableText_.size() <= 2 * kLongestKeyText) return;
    const ZrbString left = ZrbString(tableText_).trimLeft();
    ZrbString kept = left.trim();
    if (kept.length() > kLongestKeyText) {
      fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, "table_name"));
      return;
    }
    tableText_ = kept.str();
    if (kept.length() < left.length()) tableText_ += ' ';
  }

  bool checkKey() {
    keyChecked_ = true;
    key_ = ZrbString(tableText_).trim();
    if (!isDistributionTableKey(key_.view())) {
      return fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, key_));
    }
    return true;
  }

  // Column names match as equalsIgnoreCase compares them: each character by its lowercase.
  static std::string columnKey(std::string_view name) { return ZrbString(name).lowercase().str(); }

  int findColumn(std::string_view name) const {
    const auto found = columnPositions_.find(columnKey(name));
    return found == columnPositions_.end() ? -1 : found->second;
  }

  void startData() {
    part_ = Part::kData;
    // The rows go straight into the table, which needs its name and columns first.
    if (!rowsOnly_ && !(keyChecked_ && fieldsSeen_)) {
      rowsDeferred_ = true;
      part_ = Part::kOther;
      return;
    }
    if (columns_.empty()) {
      fail(catalogueMessage(ZRMSG_RL_MISSING_ELEMENT, "field"));
      return;
    }
    ensureTable();
  }

  // Elements are told by their name as written, whatever namespace a file declares for them.
  void readField(const ZrXmlElement& field) {
    if (field.name() != "field") {
      fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, field.name()));
      return;
    }
    std::string_view text;
    ReposColumnInfo column;
    if (!field.attribute("name", text)) {
      fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "name"));
      return;
    }
    column.name = ZrbString(text);
    if (column.name.length() > 255 || !dacIsValidIdentifier(column.name.view())) {
      fail(catalogueMessage(ZRMSG_RL_BAD_SQL_NAME, column.name));
      return;
    }
    if (!columnPositions_
             .try_emplace(columnKey(column.name.view()), static_cast<int>(columns_.size()))
             .second) {
      fail(catalogueMessage(ZRMSG_RL_DUPLICATE_COLUMN));
      return;
    }
    column.type = field.attribute("type", text) ? zrbTypeFromString(text) : ZRB_TYPE_NONE;
    if (column.type < ZRB_TYPE_BOOLEAN || column.type > ZRB_TYPE_DATE) {
      fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "type"));
      return;
    }
    const bool lengthGiven = field.attribute("len", text);
    int64_t length = 0;
    const bool lengthRead =
        lengthGiven && parseInt64(text, &length) && length >= 0 && length <= INT_MAX;
    if (!lengthRead && (lengthGiven || column.type == ZRB_TYPE_STRING)) {
      fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "len"));
      return;
    }
    column.length = column.type == ZRB_TYPE_STRING ? static_cast<int>(length) : 0;
    columns_.push_back(std::move(column));
  }

  // Values count by position, whatever their elements are named.
  void startValue(const ZrXmlElement& value) {
    if (row_.size() >= columns_.size()) {
      // Counted on to the row's end for the message.
      ++extraValues_;
      valueOpen_ = false;
      return;
    }
    std::string_view text;
    int64_t isNull = 0;
    // The export writes "0" or "1"; anything else is read as a number.
    if (value.attribute("is_null", text)) {
      if (text == "1") {
        isNull = 1;
      } else if (text != "0" && !parseInt64(text, &isNull)) {
        fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "is_null"));
        return;
      }
    }
    valueOpen_ = true;
    valueNull_ = isNull != 0;
    valueText_.clear();
  }

  void endValue() {
    if (!valueOpen_) return;
    valueOpen_ = false;
    const ReposColumnInfo& column = columns_[row_.size()];
    if (valueNull_) {
      row_.push_back(StatementParam::null(column.type));
      return;
    }
    // A text goes into the row as it was gathered, without a copy: the value is held once (and
    // a large one once more by the engine, as it writes the row).
    ZrbString text(std::move(valueText_));
    valueText_ = std::string();
    if (column.type == ZRB_TYPE_STRING) {
      row_.emplace_back(std::move(text));
      return;
    }
    ZrbDatavar converted{std::move(text)};
    if (!converted.setType(column.type)) {
      fail(catalogueMessage(ZRMSG_RL_VALUE_NOT_CONVERTIBLE, rowNumber_, converted.asString(),
                            column.name, zrbTypeToString(column.type)));
      return;
    }
    row_.emplace_back(converted);
  }

  void endRow() {
    const size_t given = row_.size() + extraValues_;
    extraValues_ = 0;
    if (given != columns_.size()) {
      fail(catalogueMessage(ZRMSG_RL_ROW_VALUE_COUNT, rowNumber_, static_cast<int64_t>(given),
                            static_cast<int64_t>(columns_.size())));
      return;
    }
    ZrbString reason;
    if (!sink_.writeRow(row_, &reason)) fail(reason);
    row_.clear();
  }

  void readIndex(const ZrXmlElement& index) {
    if (index.name() != "index") {
      fail(catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, index.name()));
      return;
    }
    std::string_view text;
    if (!index.attribute("name", text)) {
      fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "name"));
      return;
    }
    const ZrbString name(text);
    if (!dacIsValidIdentifier(name.view())) {
      fail(catalogueMessage(ZRMSG_RL_BAD_SQL_NAME, name));
      return;
    }
    if (!index.attribute("field", text)) {
      fail(catalogueMessage(ZRMSG_RL_MISSING_ATTRIBUTE, "field"));
      return;
    }
    // A listing gives an index over several columns either as one entry naming them all or as
    // one entry per column: entries of one name make one index. The columns are checked at the
    // end of the file, once every field is known.
    const auto [named, added] = indexPositions_.try_emplace(name.str(), indexes_.size());
    if (added) indexes_.push_back(Index{name, {}});
    Index* found = &indexes_[named->second];
    std::string_view rest = text;
    while (true) {
      const size_t comma = rest.find(',');
      const ZrbString column = ZrbString(rest.substr(0, comma)).trim();
      if (!found->fields.empty()) found->fields += ", ";
      found->fields += column.view();
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }

 public:
  // The index columns as the table names them, in the table's order (the order a listing of a
  // table's indexes may give them in is the engine's), each once; an index over the columns of
  // an earlier one is that index. False with the reason for a column the table does not have.
  bool resolveIndexes() {
    std::vector<Index> resolvedIndexes;
    std::unordered_set<std::string> columnLists;
    std::vector<int> positions;
    for (Index& index : indexes_) {
      positions.clear();
      std::string_view rest = index.fields;
      while (true) {
        const size_t comma = rest.find(',');
        const ZrbString column = ZrbString(rest.substr(0, comma)).trim();
        const int position = findColumn(column.view());
        if (position < 0) return fail(catalogueMessage(ZRMSG_RL_COLUMN_NOT_IN_TABLE, column));
        positions.push_back(position);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
      std::sort(positions.begin(), positions.end());
      positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
      std::string resolved;
      for (const int position : positions) {
        if (!resolved.empty()) resolved += ", ";
        resolved += columns_[position].name.view();
      }
      if (!columnLists.insert(resolved).second) continue;
      resolvedIndexes.push_back(Index{std::move(index.name), std::move(resolved)});
    }
    indexes_ = std::move(resolvedIndexes);
    indexPositions_.clear();
    return true;
  }

 private:
  Sink& sink_;
  const bool rowsOnly_;
  int depth_ = 0;
  Part part_ = Part::kOther;
  Seen tableName_, fields_, data_, indexesPart_;
  std::string tableText_;
  bool keyChecked_ = false;
  bool fieldsSeen_ = false;
  bool rowsDeferred_ = false;
  bool tableMade_ = false;
  ZrbString key_;
  std::vector<ReposColumnInfo> columns_;
  std::unordered_map<std::string, int> columnPositions_;  // by columnKey
  std::vector<Index> indexes_;
  std::unordered_map<std::string, size_t> indexPositions_;  // by the name as written
  int rowNumber_ = 0;
  std::vector<StatementParam> row_;
  size_t extraValues_ = 0;
  bool valueOpen_ = false;
  bool valueNull_ = false;
  std::string valueText_;
  ZrbString error_;
};

}  // namespace

bool RepositoryImpl::failDistribution(const ZrbString& reason) {
  error_ = reason;
  ZR_LOG(logger_, ZR_LOG_ERROR, "%s", reason);
  return false;
}

namespace {

// The text of a table file: its parts, the rows as the cursor reads them, the indexes. False with
// the reason when a read fails or a value cannot stand in XML.
bool writeTableFile(ReposDataAccess& dataAccess, const ZrbString& reposName, int version,
                    const ZrbString& tableKey, const std::vector<ReposColumnInfo>& columns,
                    const std::string& select, const ZrbString& physical, TableFileWriter& file,
                    ZrbString* reason) {
  file.start(0, "zrTable");
  file.closeStart();
  file.element(1, "repos_name", reposName.view());
  file.element(1, "repos_version", std::to_string(version));
  file.element(1, "table_name", tableKey.view());
  file.start(1, "fields");
  file.closeStart();
  for (const ReposColumnInfo& column : columns) {
    file.start(2, "field");
    file.attribute("name", column.name.view());
    file.attribute("type", zrbTypeToString(column.type));
    file.attribute("len", std::to_string(column.length));
    file.closeEmpty();
  }
  file.end(1, "fields");

  // Every cursor is read whole and released before the next statement: a file refuses to drop a
  // table while a cursor of its connection still reads.
  {
    ReposCursorPtr rows(dataAccess.selectStreaming(ZrbString(select)));
    if (rows == nullptr) {
      *reason = reposReasonOf(dataAccess);
      return false;
    }
    int rowNumber = 0;
    int step;
    bool anyRow = false;
    while ((step = rows->next()) == kReposCursorRow) {
      if (!anyRow) {
        file.start(1, "data");
        file.closeStart();
        anyRow = true;
      }
      ++rowNumber;
      file.start(2, "row");
      file.closeStart();
      for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const ZrbDatavar value = rows->getValue(c);
        file.start(3, "value");
        if (value.isNull()) {
          file.attribute("is_null", "1");
          file.closeEmpty();
          continue;
        }
        file.attribute("is_null", "0");
        // A text is written from the value the cursor gave, without a copy.
        ZrbString converted;
        std::string_view text = value.stringView();
        if (value.getType() != ZRB_TYPE_STRING) {
          converted = value.asString();
          text = converted.view();
        }
        if (!fitsXml(text)) {
          *reason = catalogueMessage(ZRMSG_RL_VALUE_NOT_IN_XML, rowNumber, columns[c].name);
          return false;
        }
        file.textAndEnd("value", text);
      }
      file.end(2, "row");
      if (!file.flushIfFull()) {
        *reason = file.error();
        return false;
      }
    }
    if (step != kReposCursorEnd) {
      *reason = reposReasonOf(dataAccess);
      return false;
    }
    if (anyRow) {
      file.end(1, "data");
    } else {
      file.start(1, "data");
      file.closeEmpty();
    }
  }
  ReposCursorPtr listed(dataAccess.getIndexes(physical));
  if (listed == nullptr) {
    *reason = reposReasonOf(dataAccess);
    return false;
  }
  bool anyIndex = false;
  while (listed->next() == kReposCursorRow) {
    if (!anyIndex) {
      file.start(1, "indexes");
      file.closeStart();
      anyIndex = true;
    }
    const ZrbString name = listed->getString(0);
    const ZrbString field = listed->getString(1);
    if (!fitsXml(name.view()) || !fitsXml(field.view())) {
      *reason = catalogueMessage(ZRMSG_RL_ELEMENT_NOT_ALLOWED, name);
      return false;
    }
    file.start(2, "index");
    file.attribute("name", name.view());
    file.attribute("field", field.view());
    file.closeEmpty();
  }
  if (anyIndex) {
    file.end(1, "indexes");
  } else {
    file.start(1, "indexes");
    file.closeEmpty();
  }
  file.end(0, "zrTable");
  return true;
}

}  // namespace

bool RepositoryImpl::exportTableAsXml(const ZrbString& tableKey, const ZrbString& directory,
                                      bool dropAfterExport) {
  ReposDataAccess& dataAccess = *dataAccess_;
  std::vector<ReposColumnInfo> columns;
  if (!dataAccess.findColumns(tableKey, columns)) {
    return failDistribution(reposReasonOf(dataAccess));
  }
  // A table that is not there has nothing to write.
  if (columns.empty()) return true;
  const ZrbString physical = dataAccess.getTableName(tableKey.view(), false);
  std::string select = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!dacIsValidIdentifier(columns[i].name.view())) {
      return failDistribution(catalogueMessage(ZRMSG_RL_BAD_SQL_NAME, columns[i].name));
    }
    if (i > 0) select += ',';
    select += columns[i].name.view();
  }
  select += " FROM " + dataAccess.getTableName(tableKey.view(), true).str();

  std::string path;
  const int code = np_fio_pcat(directory.view(), physical.str() + ".xml", path);
  if (code != ZR_FIO_OK) {
    return failDistribution(
        catalogueMessage(ZRMSG_RL_EXPORT_PATH_FAILED, code, np_fio_errdesc(code)));
  }
  TableFileWriter file;
  if (!file.open(path)) return failDistribution(file.error());
  // Rows and indexes are read as of one moment; on a server the rows come through a cursor that
  // lives in this transaction, fetched as the file is written. With the drop, the transaction
  // writes: writers are kept out of the table from before its first row is read until its drop
  // commits (they wait, or fail busy), so the file holds every row the dropped table held.
  ZrbString reason;
  if (dropAfterExport) {
    if (!reposBeginKeepingWritersOut(dataAccess, tableKey, &reason)) {
      return failDistribution(reason);
    }
  } else if (!dataAccess.beginReadTransaction()) {
    return failDistribution(reposReasonOf(dataAccess));
  }
  ZrbString connection, owner;
  getConnectionInfo(connection, owner);
  if (!writeTableFile(dataAccess, maskedConnection(connection), version_, tableKey, columns, select,
                      physical, file, &reason)) {
    dataAccess.endTransaction(false);
    return failDistribution(reason);
  }
  if (!dropAfterExport) {
    if (!dataAccess.endTransaction(true)) return failDistribution(reposReasonOf(dataAccess));
    // Only a file that is whole on the device stands under its name.
    return file.commit() || failDistribution(file.error());
  }
  // The drop runs first and the file is put in place just before the drop commits: up to then a
  // failure rolls the drop back and leaves any earlier file of the name as it was. Only a commit
  // that fails after the rename (or a rollback of a host's transaction the export ran in) leaves
  // the new whole file beside the table, the rows in both.
  if (!dropTable(physical, true)) {
    dataAccess.endTransaction(false);
    return false;
  }
  if (!file.commit()) {
    dataAccess.endTransaction(false);
    return failDistribution(file.error());
  }
  return dataAccess.endTransaction(true) || failDistribution(reposReasonOf(dataAccess));
}

bool RepositoryImpl::dropTable(const ZrbString& name, bool indexesFirst) {
  ReposDataAccess& dataAccess = *dataAccess_;
  if (indexesFirst && !dataAccess.dropIndexes(name))
    return failDistribution(reposReasonOf(dataAccess));
  if (!dataAccess.dropTable(name)) return failDistribution(reposReasonOf(dataAccess));
  return true;
}

bool RepositoryImpl::exportRange(std::string_view letters, unsigned firstId, unsigned endId,
                                 const ZrbString& directory, bool dropAfterExport) {
  for (unsigned n = firstId; n < endId; ++n) {
    if (!exportTableAsXml(tableKeyOf(letters, n), directory, dropAfterExport)) return false;
  }
  return true;
}

bool RepositoryImpl::exportByDate(std::string_view letters, ReposDataAccessCursor* idQuery,
                                  const ZrbString& directory, bool dropAfterExport) {
  ReposCursorPtr ids(idQuery);
  if (ids == nullptr) return false;
  // The ids are read whole first: exporting may drop tables, which a file refuses while a cursor
  // of its connection still reads.
  std::vector<int64_t> numbers;
  int step;
  while ((step = ids->next()) == kReposCursorRow) numbers.push_back(ids->getValue(0).asInt64());
  ids.reset();
  if (step != kReposCursorEnd) return failDistribution(reposReasonOf(*dataAccess_));
  for (int64_t n : numbers) {
    if (!exportTableAsXml(tableKeyOf(letters, n), directory, dropAfterExport)) return false;
  }
  return true;
}

bool RepositoryImpl::exportFrequencyTables(unsigned firstId, unsigned endId,
                                           const ZrbString& directory, bool dropAfterExport) {
  return exportRange(kFrequencyLetters, firstId, endId, directory, dropAfterExport);
}
bool RepositoryImpl::exportHistogramSummaries(unsigned firstId, unsigned endId,
                                              const ZrbString& directory, bool dropAfterExport) {
  return exportRange(kSummaryLetters, firstId, endId, directory, dropAfterExport);
}
bool RepositoryImpl::exportHistogramCounts(unsigned firstId, unsigned endId,
                                           const ZrbString& directory, bool dropAfterExport) {
  return exportRange(kCountLetters, firstId, endId, directory, dropAfterExport);
}
bool RepositoryImpl::exportFrequencyTablesByDate(const ZrbDate& from, const ZrbDate& to,
                                                 const ZrbString& directory, bool dropAfterExport) {
  return exportByDate(kFrequencyLetters, selectFieldIdsByJobDate(from, to), directory,
                      dropAfterExport);
}
bool RepositoryImpl::exportHistogramSummariesByDate(const ZrbDate& from, const ZrbDate& to,
                                                    const ZrbString& directory,
                                                    bool dropAfterExport) {
  return exportByDate(kSummaryLetters, selectHistogramIdsByExecDate(from, to), directory,
                      dropAfterExport);
}
bool RepositoryImpl::exportHistogramCountsByDate(const ZrbDate& from, const ZrbDate& to,
                                                 const ZrbString& directory, bool dropAfterExport) {
  return exportByDate(kCountLetters, selectHistogramIdsByExecDate(from, to), directory,
                      dropAfterExport);
}

// Dates are compared as their real values rounded to ten decimals on both sides, so a bound that
// equals a stored date to ten decimals includes it whatever digits follow.
ReposDataAccessCursor* RepositoryImpl::selectIdsByDate(const ZrbString& sql, const ZrbDate& from,
                                                       const ZrbDate& to) {
  const StatementParam first = StatementParam::real(from.asDouble());
  const StatementParam last = StatementParam::real(to.asDouble());
  ReposDataAccessCursor* ids = dataAccess_->paramSelect(sql, {first, last});
  if (ids == nullptr) failDistribution(reposReasonOf(*dataAccess_));
  return ids;
}

ReposDataAccessCursor* RepositoryImpl::selectFieldIdsByJobDate(const ZrbDate& from,
                                                               const ZrbDate& to) {
  ReposDataAccess& dataAccess = *dataAccess_;
  const bool nested = dataAccess.needsJoinParentheses();
  const char* open = nested ? "((" : "";
  const char* close = nested ? ")" : "";
  return selectIdsByDate(
      zrbStringFormat(
          "SELECT A.FLD_ID FROM %s%s A INNER JOIN %s B ON A.TBL_ID = B.TBL_ID AND A.DSN_ID = "
          "B.DSN_ID %s INNER JOIN %s C ON B.DSN_ID = C.DSN_ID %s INNER JOIN %s D ON C.JOB_ID = "
          "D.JOB_ID WHERE ROUND(CAST(D.JOB_DATE AS NUMERIC), 10) >= ROUND(CAST(? AS NUMERIC), 10) "
          "AND ROUND(CAST(D.JOB_DATE AS NUMERIC), 10) <= ROUND(CAST(? AS NUMERIC), 10) ORDER BY "
          "A.FLD_ID",
          open, dataAccess.getTableName("FLD", true), dataAccess.getTableName("TBL", true), close,
          dataAccess.getTableName("DSN", true), close, dataAccess.getTableName("JOB", true)),
      from, to);
}

ReposDataAccessCursor* RepositoryImpl::selectHistogramIdsByExecDate(const ZrbDate& from,
                                                                    const ZrbDate& to) {
  ReposDataAccess& dataAccess = *dataAccess_;
  return selectIdsByDate(
      zrbStringFormat(
          "SELECT A.HGM_ID FROM %s A INNER JOIN %s B ON A.EX_ID = B.EX_ID WHERE "
          "ROUND(CAST(B.EX_DATE AS NUMERIC), 10) >= ROUND(CAST(? AS NUMERIC), 10) AND "
          "ROUND(CAST(B.EX_DATE AS NUMERIC), 10) <= ROUND(CAST(? AS NUMERIC), 10) ORDER BY "
          "A.HGM_ID",
          dataAccess.getTableName("HGMETA", true), dataAccess.getTableName("EXEC", true)),
      from, to);
}

namespace {

// The table an import makes, inside the import's transaction: the old table of the name dropped,
// the new one made, its rows written as they are read.
class ImportSink final : public TableFileReader::Sink {
 public:
  explicit ImportSink(ReposDataAccess& dataAccess) : dataAccess_(dataAccess), writer_(dataAccess) {}

  bool began() const { return began_; }

  bool createTable(const ZrbString& key, const std::vector<ReposColumnInfo>& columns,
                   ZrbString* reason) override {
    if (!dataAccess_.beginTransaction(true, nullptr)) {
      *reason = reposReasonOf(dataAccess_);
      return false;
    }
    began_ = true;
    // An old table of the name goes first; one that is not there has nothing to drop. Each step
    // that fails gives its own reason.
    std::vector<ReposColumnInfo> old;
    if (!dataAccess_.findColumns(key, old)) {
      *reason = reposReasonOf(dataAccess_);
      return false;
    }
    if (!old.empty()) {
      const ZrbString physical = dataAccess_.getTableName(key.view(), false);
      if (!dataAccess_.dropIndexes(physical) || !dataAccess_.dropTable(physical)) {
        *reason = reposReasonOf(dataAccess_);
        return false;
      }
    }
    if (!dataAccess_.createTable(key, columns)) {
      *reason = reposReasonOf(dataAccess_);
      return false;
    }
    if (!writer_.open(key, columns, true)) {
      *reason = writer_.getError();
      return false;
    }
    return true;
  }

  bool writeRow(ReposValueList values, ZrbString* reason) override {
    if (writer_.write(values)) return true;
    *reason = writer_.getError();
    return false;
  }

  bool finish(ZrbString* reason) {
    if (writer_.finish()) return true;
    *reason = writer_.getError();
    return false;
  }

 private:
  ReposDataAccess& dataAccess_;
  ReposRowWriter writer_;
  bool began_ = false;
};

}  // namespace

bool RepositoryImpl::importTable(const ZrbString& path) {
  // The old table goes only together with the new one standing whole: drop, create, rows and
  // indexes are one transaction, begun when the table is made and rolled back on any fault,
  // the file's own (not XML, cut short) included.
  ReposDataAccess& dataAccess = *dataAccess_;
  ImportSink sink(dataAccess);
  const auto failed = [&](const ZrbString& reason) {
    if (sink.began()) dataAccess.endTransaction(false);
    return failDistribution(reason);
  };
  ZrbString xmlError;
  TableFileReader parts(sink, false);
  TableFileReader rows(sink, true);
  // Rows met before the table was known are read in a second pass over the same open file.
  bool partsRead = false;
  bool secondPass = false;
  const auto again = [&]() -> ZrXmlStreamHandler* {
    if (secondPass) return nullptr;
    partsRead = parts.finishParts();
    if (!partsRead || !parts.rowsDeferred()) return nullptr;
    secondPass = true;
    rows.takePartsFrom(parts);
    return &rows;
  };
  if (!zrReadXmlStreamFile(path.view(), parts, xmlError, again)) return failed(xmlError);
  if (!partsRead) return failed(parts.error());
  if (secondPass && (rows.failed() || !rows.ensureTable())) return failed(rows.error());
  if (!parts.resolveIndexes()) return failed(parts.error());
  ZrbString reason;
  if (!sink.finish(&reason)) return failed(reason);
  // Every index is named for the table it is made on, as the library names the indexes it makes
  // (the repository's prefix, the table and its number): the file's names play no part, so no
  // file can take the name of another table's index, nor of one in another repository of the
  // schema.
  int ordinal = 0;
  for (const TableFileReader::Index& index : parts.indexes()) {
    const ZrbString fields(index.fields);
    const ZrbString name = dataAccess.getTableIndexName(parts.key(), fields, ++ordinal);
    if (!dataAccess.createIndex(parts.key(), fields, name)) {
      return failed(reposReasonOf(dataAccess));
    }
  }
  if (!dataAccess.endTransaction(true)) return failDistribution(reposReasonOf(dataAccess));
  return true;
}
