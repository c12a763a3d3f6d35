/*
 * Describes a table in memory and turns the description into DDL text, which it returns without
 * running it. Columns of an existing table come in through the constructor and later ones through
 * addColumn; getChangeSql deals with the later ones. Names and types are checked here, while the
 * wording of the SQL is left to the session's dialect. A refused setter or SQL call stores its
 * message in error_, and a successful one clears it.
 */
#include <cctype>
#include <string>
#include <unordered_set>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_core.h"

// Returns false and keeps the earlier text when the new one is refused. "NUMERIC(10,2)" passes,
// "INT; X" does not.
bool DacColumn::setTypeText(std::string_view text) {
  // The text goes into DDL as it is, so anything that could end or escape the column definition
  // is refused.
  if (text.find_first_of(";'\"`\\") != std::string_view::npos) return false;
  if (text.find("--") != std::string_view::npos || text.find("/*") != std::string_view::npos) {
    return false;
  }
  typeText_ = ZrbString(text);
  return true;
}

namespace {

class DacTableDefinitionImpl final : public DacTableDefinition {
 public:
  // Without info the definition starts empty and describes a new table. With it, the loaded
  // columns are flagged as existing, so they don't count as changes.
  DacTableDefinitionImpl(DacSessionPtr session, std::optional<DacTableInfo> info)
      : session_(std::move(session)), existing_(info.has_value()) {
    if (!info) return;
    name_ = std::move(info->name);
    schema_ = std::move(info->schema);
    for (DacColumnInfo& column : info->columns) {
      // The key is made first, because the next statement moves the name out of column.
      names_.insert(nameKey(column.name));
      columns_.push_back(std::make_unique<DacColumn>(ZrbString(std::move(column.name)), column.type,
                                                     column.length, true));
    }
  }

  bool setName(std::string_view name) override {
    if (!dacIsValidIdentifier(name)) return refuseName("table", name);
    name_ = std::string(name);
    return succeed();
  }
  ZrbString getName() const override { return ZrbString(name_); }

  bool setSchema(std::string_view schema) override {
    // An empty schema is allowed and means that table names are written unqualified.
    if (!schema.empty() && !dacIsValidIdentifier(schema)) return refuseName("schema", schema);
    schema_ = std::string(schema);
    return succeed();
  }
  ZrbString getSchema() const override { return ZrbString(schema_); }

  int getColumnCount() const override { return static_cast<int>(columns_.size()); }

  // The definition keeps ownership of the column. A position out of range gives nullptr and leaves
  // error_ as it was.
  DacColumn* getColumn(int position) override {
    if (position < 0 || position >= getColumnCount()) return nullptr;
    return columns_[position].get();
  }

  // Returns a pointer owned by the definition. It stays valid as more columns are added, because
  // the vector holds unique_ptrs and growing it moves those, not the columns.
  DacColumn* addColumn(std::string_view name, int type, int length) override {
    if (!dacIsValidIdentifier(name)) {
      refuseName("column", name);
      return nullptr;
    }
    // Checked before the name enters names_; otherwise a column refused for its type would block a
    // later one of the same name.
    if (type < ZRB_TYPE_BOOLEAN || type > ZRB_TYPE_DATE) {
      fail(zrbFormat("the column %s has the unknown type %d", std::string(name), type));
      return nullptr;
    }
    // Looked up by a hash of the names, so that a table of many columns is made in linear time.
    if (!names_.insert(nameKey(name)).second) {
      fail(zrbFormat("the table has a column %s already", std::string(name)));
      return nullptr;
    }
    columns_.push_back(
        std::make_unique<DacColumn>(ZrbString(name), type, length < 0 ? 0 : length, false));
    succeed();
    return columns_.back().get();
  }

  // Gives the type part without the column name, for example a type word followed by NOT NULL.
  ZrbString getColumnSql(int position) override {
    DacColumn* column = getColumn(position);
    if (column == nullptr) return failed(zrbFormat("there is no column %d", position));
    succeed();
    return ZrbString(columnType(*column));
  }

  // The key columns follow the order of the columns in the table. Their names are passed unquoted
  // because createTable quotes them itself, whereas the definitions already hold quoted names.
  ZrbString getCreateSql() override {
    if (!checkName()) return ZrbString();
    if (columns_.empty()) return failed(zrbFormat("the table %s has no columns", name_));
    std::vector<std::string> defs;
    std::vector<std::string> keys;
    for (const auto& column : columns_) {
      defs.push_back(columnDefinition(*column));
      if (column->isPrimaryKey()) keys.push_back(column->getName().str());
    }
    succeed();
    return ZrbString(dialect().createTable(schema_, name_, defs, keys));
  }

  ZrbString getDropSql() override {
    if (!checkName()) return ZrbString();
    succeed();
    return ZrbString(dialect().dropTable(schema_, name_));
  }

  // A table that does not exist yet has no changes, since its columns are all part of
  // getCreateSql.
  int getChangeCount() const override {
    if (!existing_) return 0;
    int count = 0;
    for (const auto& column : columns_) count += column->isExisting() ? 0 : 1;
    return count;
  }

  // A change number counts the added columns alone. With A and B loaded and C and D added, change
  // 0 is C and change 1 is D.
  ZrbString getChangeSql(int change) override {
    if (!checkName()) return ZrbString();
    const DacColumn* added = nullptr;
    if (existing_ && change >= 0) {
      int seen = 0;
      for (const auto& column : columns_) {
        // seen++ runs just for added columns, because && skips it when the column exists.
        if (!column->isExisting() && seen++ == change) {
          added = column.get();
          break;
        }
      }
    }
    if (added == nullptr) return failed(zrbFormat("there is no change %d", change));
    // ADD COLUMN would add the column without making it part of the table's key, so the request is
    // refused instead.
    if (added->isPrimaryKey()) {
      return failed(zrbFormat("the key column %s cannot be added to the existing table %s",
                              added->getName().str(), name_));
    }
    std::string definition = columnDefinition(*added);
    // Rows already in the table need a value for a new NOT NULL column.
    if (added->isNotNull()) definition += " DEFAULT " + dialect().defaultValue(added->getType());
    succeed();
    return ZrbString(dialect().addColumn(schema_, name_, definition));
  }

  int getIndexCount() const override {
    int count = 0;
    for (const auto& column : columns_) count += column->isIndexed() ? 1 : 0;
    return count;
  }

  // The position counts indexed columns, not table columns: if just the third column is indexed,
  // its index is position 0. A schema in indexName is checked but left out of the statement.
  ZrbString getCreateIndexSql(int position, std::string_view indexName) override {
    IndexName index;
    if (!checkName() || !checkIndexName(indexName, &index)) return ZrbString();
    const DacColumn* column = indexedColumn(position);
    if (column == nullptr) return failed(zrbFormat("there is no index %d", position));
    succeed();
    return ZrbString(dialect().createIndex(schema_, name_, index.name, {column->getName().str()},
                                           column->isUniqueIndex()));
  }

  ZrbString getDropIndexSql(int position, std::string_view indexName) override {
    IndexName index;
    if (!checkName() || !checkIndexName(indexName, &index)) return ZrbString();
    // The compound index belongs to no single column, so its special position skips the lookup.
    if (position != kDacCompoundIndex && indexedColumn(position) == nullptr) {
      return failed(zrbFormat("there is no index %d", position));
    }
    succeed();
    // "OWNER.PX12" is dropped from OWNER, while a plain "PX12" is looked for in the table's
    // schema.
    return ZrbString(
        dialect().dropIndex(index.schema.empty() ? schema_ : index.schema, name_, index.name));
  }

  // Builds the one index that spans several columns, in table order, from those marked as compound
  // members.
  ZrbString getExtraIndexSql(std::string_view indexName) override {
    IndexName index;
    if (!checkName() || !checkIndexName(indexName, &index)) return ZrbString();
    std::vector<std::string> members;
    for (const auto& column : columns_) {
      if (column->isCompoundMember()) members.push_back(column->getName().str());
    }
    if (members.empty()) {
      return failed(
          zrbFormat("no column of %s is marked for the index %s", name_, std::string(indexName)));
    }
    succeed();
    return ZrbString(dialect().createIndex(schema_, name_, index.name, members));
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  void release() override { delete this; }

 private:
  const DacSqlDialect& dialect() const { return session_->dialect(); }

  // A type text set on the column replaces the dialect's word and its length. NOT NULL is appended
  // in both cases.
  std::string columnType(const DacColumn& column) const {
    std::string type = column.getTypeText().isEmpty()
                           ? dialect().typeWord(column.getType(), column.getLength())
                           : column.getTypeText().str();
    return column.isNotNull() ? type + " NOT NULL" : type;
  }

  std::string columnDefinition(const DacColumn& column) const {
    return dialect().identifier(column.getName().view()) + " " + columnType(column);
  }

  // Returns the position-th column that has an index, or nullptr when there are fewer.
  const DacColumn* indexedColumn(int position) const {
    if (position < 0) return nullptr;
    int seen = 0;
    for (const auto& column : columns_) {
      if (column->isIndexed() && seen++ == position) return column.get();
    }
    return nullptr;
  }

  // Needed because a new definition has no name until setName succeeds.
  bool checkName() {
    if (!name_.empty()) return true;
    return fail("the table definition has no name");
  }
  // An index name may be qualified by a schema ("OWNER.PX12"). Engines keep an index in the
  // schema of its table, so it is created under its own name and dropped under the qualified one.
  struct IndexName {
    std::string_view schema;
    std::string_view name;
  };
  // Splits at the first dot. "A.B.C" leaves "B.C" as the name, which is refused because a dot is
  // not a valid character; ".PX" is refused for its empty schema. The results are views into
  // indexName and must not outlive it.
  bool checkIndexName(std::string_view indexName, IndexName* index) {
    size_t dot = indexName.find('.');
    index->schema = dot == std::string_view::npos ? std::string_view() : indexName.substr(0, dot);
    index->name = dot == std::string_view::npos ? indexName : indexName.substr(dot + 1);
    if (dacIsValidIdentifier(index->name) &&
        (dot == std::string_view::npos || dacIsValidIdentifier(index->schema))) {
      return true;
    }
    return refuseName("index", indexName);
  }
  bool refuseName(std::string_view what, std::string_view name) {
    return fail(
        zrbFormat("the %s name \"%s\" is refused: names hold only letters, digits, '_' "
                  "and '$'",
                  what, name));
  }
  bool succeed() {
    error_.clear();
    return true;
  }
  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }
  // Lets a method that returns SQL report a failure in one step: an empty text, with the reason in
  // error_.
  ZrbString failed(std::string error) {
    fail(std::move(error));
    return ZrbString();
  }

  // A column name as dacSameName compares it: each byte's lowercase.
  static std::string nameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }

  DacSessionPtr session_;
  // Fixed at construction; creating the SQL text does not turn a new table into an existing one.
  bool existing_;
  std::string name_;
  std::string schema_;
  std::vector<std::unique_ptr<DacColumn>> columns_;
  std::unordered_set<std::string> names_;  // nameKey of every column
  std::string error_;
};

}  // namespace

DacTableDefinition* dacNewTableDefinition(DacSessionPtr session, std::optional<DacTableInfo> info) {
  return new DacTableDefinitionImpl(std::move(session), std::move(info));
}
