#ifndef ZORVANEX_DATAACCESS_TABLE_CREATE_SPEC_H_
#define ZORVANEX_DATAACCESS_TABLE_CREATE_SPEC_H_

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/xml/zr_dom.h"
#include "zorvanex/zr_table_create_spec_doc.h"
#include "zorvanex/zrb_string.h"

namespace ZrTableCreateNS {

// Whether a name may be looked up: a "*" only as its first or last character (a backslash makes
// the next character ordinary) and not the name "**". The empty name is valid.
bool isValidLookupName(std::string_view name);

// Whether a lookup name matches a name pattern of the document. The name is upper-cased first
// (patterns are upper-cased when read). In the pattern "*" is any run of characters, "?" exactly
// one character, and a backslash makes the next character literal. Characters are whole UTF-8
// characters.
bool matchesPattern(const ZrbString& name, const ZrbString& pattern);

// The command lines of one spec, by position.
class ZrCommandCursorImpl final : public ZrCommandCursor {
 public:
  ZrCommandCursorImpl() = default;
  ZrCommandCursorImpl(const ZrCommandCursorImpl& other) : commands_(other.commands_) {}
  ~ZrCommandCursorImpl() = default;

  void release() override { delete this; }
  bool next() override;
  ZrbString getCommand() const override;

  // False when the position is taken (the first line stays); otherwise stores the line and
  // moves back to the start.
  bool addCommand(int index, const ZrbString& line);
  void clear();

 private:
  std::map<int, ZrbString> commands_;
  std::map<int, ZrbString>::const_iterator position_;
  bool started_ = false;
};

// A table or index spec of the document.
class ZrObjectSpec {
 public:
  virtual void release() = 0;
  // A new cursor over a copy of the spec's lines; null when no memory is left.
  virtual ZrCommandCursor* getCommands() = 0;
  // The table spec's name pattern; empty for an index spec.
  virtual ZrbString getName() = 0;

 protected:
  // Ended with release(): no destructor slot.
  ~ZrObjectSpec() = default;
};

class ZrIndexSpecImpl final : public ZrObjectSpec {
 public:
  ~ZrIndexSpecImpl() = default;
  void release() override { delete this; }
  ZrCommandCursor* getCommands() override;
  ZrbString getName() override { return ZrbString(""); }

  ZrCommandCursorImpl& lines() { return lines_; }

 private:
  ZrCommandCursorImpl lines_;
};

class ZrTableSpecImpl final : public ZrObjectSpec {
 public:
  explicit ZrTableSpecImpl(ZrbString name) : name_(std::move(name)) {}
  ~ZrTableSpecImpl() = default;
  void release() override { delete this; }
  ZrCommandCursor* getCommands() override;
  ZrbString getName() override { return name_; }

  ZrCommandCursorImpl& lines() { return lines_; }
  ZrIndexSpecImpl* indexSpec() const { return index_.get(); }
  void setIndexSpec(std::unique_ptr<ZrIndexSpecImpl> index) { index_ = std::move(index); }

 private:
  ZrbString name_;
  ZrCommandCursorImpl lines_;
  std::unique_ptr<ZrIndexSpecImpl> index_;
};

struct ZrSchemaSpec {
  ZrbString name;  // pattern, upper-cased
  std::vector<std::unique_ptr<ZrTableSpecImpl>> tables;
};

struct ZrDbTypeSpec {
  ZrbString name;  // pattern, upper-cased
  std::vector<std::unique_ptr<ZrSchemaSpec>> schemas;
};

class ZrCreateSpecDocImpl final : public ZrCreateSpecDoc {
 public:
  ZrCreateSpecDocImpl() = default;
  ~ZrCreateSpecDocImpl() = default;

  void release() override { delete this; }
  bool load(const ZrbString& path) override;
  ZrbString getErrorMessage() const override { return error_; }
  ZrCommandCursor* getTableCommands(const ZrbString& table, const ZrbString& schema,
                                    const ZrbString& catalog, const ZrbString& dbType,
                                    const ZrbString& fieldList) override;
  ZrCommandCursor* getIndexCommands(const ZrbString& index, const ZrbString& table,
                                    const ZrbString& schema, const ZrbString& catalog,
                                    const ZrbString& dbType, const ZrbString& fieldList) override;

 private:
  bool parseDocument(const ZrDomNode& root, std::vector<std::unique_ptr<ZrDbTypeSpec>>& out);
  bool parseDbType(const ZrDomNode& node, std::unique_ptr<ZrDbTypeSpec>& out);
  bool parseSchemaSpec(const ZrDomNode& node, std::unique_ptr<ZrSchemaSpec>& out);
  bool parseTableSpec(const ZrDomNode& node, std::unique_ptr<ZrTableSpecImpl>& out);
  bool parseIndexSpec(const ZrDomNode& node, std::unique_ptr<ZrIndexSpecImpl>& out);
  bool readName(const ZrDomNode& node, const char* element, ZrbString& name);
  bool refuseElement(const ZrDomNode& node);
  bool refuseEmpty();

  // The table spec for the names, or null when a level has no matching pattern.
  ZrTableSpecImpl* findTable(const ZrbString& table, const ZrbString& schema,
                             const ZrbString& dbType) const;
  // Expands the spec's lines into a new cursor, dropping lines that end up empty. index is null
  // for table lines.
  ZrCommandCursor* expandLines(ZrObjectSpec* spec, const ZrbString* index, const ZrbString& table,
                               const ZrbString& schema, const ZrbString& catalog,
                               const ZrbString& fieldList);

  std::vector<std::unique_ptr<ZrDbTypeSpec>> dbTypes_;
  ZrbString error_;
};

}  // namespace ZrTableCreateNS

#endif  // ZORVANEX_DATAACCESS_TABLE_CREATE_SPEC_H_
