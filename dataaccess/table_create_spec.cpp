/*
 * Turns an XML document of creation-command templates into a tree of name patterns, then answers
 * lookups with the command lines of the matching table or index. Loading goes from the root down,
 * one parse method per element level, and each of them returns false once the reason is in the
 * shared error text. A lookup checks the names, walks the tree to a table spec, fills in the
 * placeholders and returns a new cursor that the caller releases. The error text is reset at the
 * start of a load or lookup, so it belongs to the latest one.
 */
#include "dataaccess/table_create_spec.h"

#include <new>
#include <string>

#include "platform/messages/zrb_messages.h"

namespace ZrTableCreateNS {

namespace {

template <typename... Args>
ZrbString catalogMessage(int line, int number, const Args&... args) {
  // The line comes from the caller because __LINE__ written here would give this line for every
  // message.
  return zrb_get_message(__FILE__, line, kCatalogRepositoryLibrary, number, args...);
}

bool isElement(const ZrDomNode& node, std::string_view name) {
  return node.getName().compare(name, false) == 0;
}

// Replaces every occurrence of placeholder, left to right; inserted text is not searched again
// by the same pass.
void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value. With "%t" replaced by "A%t", "DROP %t" becomes
  // "DROP A%t" and the pass ends; resuming at the insertion point would find the new "%t" again
  // and never finish.
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

bool ZrCommandCursorImpl::next() {
  // A cursor starts before its first line, and position_ means nothing until this call sets it.
  // The copy constructor copies only the lines, so a copy also starts here and never uses an
  // iterator into the other map.
  if (!started_) {
    started_ = true;
    position_ = commands_.begin();
  } else if (position_ != commands_.end()) {
    // At the end the position stays put, so further calls keep returning false.
    ++position_;
  }
  return position_ != commands_.end();
}

ZrbString ZrCommandCursorImpl::getCommand() const {
  // started_ has to be tested first: before the first next() the iterator is not set and must not
  // be compared.
  if (!started_ || position_ == commands_.end()) return ZrbString("");
  return position_->second;
}

bool ZrCommandCursorImpl::addCommand(int index, const ZrbString& line) {
  if (!commands_.emplace(index, line).second) return false;
  started_ = false;
  return true;
}

void ZrCommandCursorImpl::clear() {
  commands_.clear();
  // Emptying the map invalidates position_. Resetting the flag keeps getCommand() from using it
  // and makes next() fetch a new begin().
  started_ = false;
}

ZrCommandCursor* ZrIndexSpecImpl::getCommands() {
  try {
    // The copy gives each caller its own position and lets the cursor outlive the spec. Copying
    // the map can run out of memory as well as the object itself, and both end as null.
    return new ZrCommandCursorImpl(lines_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ZrCommandCursor* ZrTableSpecImpl::getCommands() {
  try {
    return new ZrCommandCursorImpl(lines_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool ZrCreateSpecDocImpl::load(const ZrbString& path) {
  // The old specs go first, so after a failed load lookups find nothing and return empty cursors.
  dbTypes_.clear();
  error_ = ZrbString("");
  try {
    ZrDom dom;
    if (!dom.loadFile(path.view())) {
      error_ = dom.getErrorMessage();
      return false;
    }
    // Parsed aside and taken over only when the whole document is sound: a site's DDL either
    // applies as written or not at all.
    std::vector<std::unique_ptr<ZrDbTypeSpec>> loaded;
    if (!parseDocument(dom.getRoot(), loaded)) return false;
    dbTypes_ = std::move(loaded);
    return true;
  } catch (const std::bad_alloc&) {
    dbTypes_.clear();
    error_ = catalogMessage(__LINE__, 530);
    return false;
  }
}

bool ZrCreateSpecDocImpl::parseDocument(const ZrDomNode& root,
                                        std::vector<std::unique_ptr<ZrDbTypeSpec>>& out) {
  if (root.null() || !isElement(root, "zorvanexdocument")) {
    error_ = catalogMessage(__LINE__, 288);
    return false;
  }
  if (root.getAttribute("class").compare("ZrCreateSpec", false) != 0) {
    error_ = catalogMessage(__LINE__, 1684);
    return false;
  }
  if (!(root.getAttribute("version") == "1.0")) {
    error_ = catalogMessage(__LINE__, 290);
    return false;
  }
  // Document order is kept at every level because findTable() takes the first match. A root
  // without children is accepted and loads no specs.
  for (ZrDomNode child = root.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "dbtype")) return refuseElement(child);
    std::unique_ptr<ZrDbTypeSpec> dbType;
    if (!parseDbType(child, dbType)) return false;
    out.push_back(std::move(dbType));
  }
  return true;
}

bool ZrCreateSpecDocImpl::parseDbType(const ZrDomNode& node, std::unique_ptr<ZrDbTypeSpec>& out) {
  out = std::make_unique<ZrDbTypeSpec>();
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "schemaspec")) return refuseElement(child);
    std::unique_ptr<ZrSchemaSpec> schema;
    if (!parseSchemaSpec(child, schema)) return false;
    out->schemas.push_back(std::move(schema));
  }
  // Read after the children, so a fault inside a child is reported ahead of a missing name here.
  // The schema and table levels check their name first.
  return readName(node, "dbtype", out->name);
}

bool ZrCreateSpecDocImpl::parseSchemaSpec(const ZrDomNode& node,
                                          std::unique_ptr<ZrSchemaSpec>& out) {
  out = std::make_unique<ZrSchemaSpec>();
  if (!readName(node, "schemaspec", out->name)) return false;
  for (ZrDomNode child = node.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    if (!isElement(child, "tablespec")) return refuseElement(child);
    std::unique_ptr<ZrTableSpecImpl> table;
    if (!parseTableSpec(child, table)) return false;
    out->tables.push_back(std::move(table));
  }
  return true;
}

bool ZrCreateSpecDocImpl::parseTableSpec(const ZrDomNode& node,
                                         std::unique_ptr<ZrTableSpecImpl>& out) {
  ZrbString name;
  if (!readName(node, "tablespec", name)) return false;
  ZrDomNode child = node.getFirstChild();
  // One child of either kind is enough: a tablespec holding only an indexspec passes and has no
  // table lines.
  if (child.null()) return refuseEmpty();
  out = std::make_unique<ZrTableSpecImpl>(std::move(name));
  // A value without idx is the last line the spec may have.
  bool valuesClosed = false;
  for (; !child.null(); child = child.getNextSibling()) {
    if (!valuesClosed && isElement(child, "value")) {
      ZrbString idx;
      if (child.getAttribute("idx", idx)) {
        // Lines run in idx order, not in document order: idx 20 followed by idx 10 yields 10, then
        // 20. Gaps do no harm, and of two values with the same idx the first is kept.
        out->lines().addCommand(idx.asInt(), child.getValue());
      } else {
        out->lines().addCommand(0, child.getValue());
        valuesClosed = true;
      }
    } else if (isElement(child, "indexspec")) {
      std::unique_ptr<ZrIndexSpecImpl> index;
      if (!parseIndexSpec(child, index)) return false;
      // A later indexspec replaces an earlier one, which is freed here.
      out->setIndexSpec(std::move(index));
    } else {
      return refuseElement(child);
    }
  }
  return true;
}

bool ZrCreateSpecDocImpl::parseIndexSpec(const ZrDomNode& node,
                                         std::unique_ptr<ZrIndexSpecImpl>& out) {
  ZrDomNode child = node.getFirstChild();
  if (child.null()) return refuseEmpty();
  if (!isElement(child, "value")) return refuseElement(child);
  out = std::make_unique<ZrIndexSpecImpl>();
  ZrbString idx;
  if (!child.getAttribute("idx", idx)) {
    // A first value without idx is the index's only line; what follows is not read.
    out->lines().addCommand(0, child.getValue());
    return true;
  }
  // Starts again at the first child, which has only been inspected so far and not yet stored.
  for (; !child.null(); child = child.getNextSibling()) {
    // Only values become lines: any other element's text would otherwise run as DDL.
    if (!isElement(child, "value")) return refuseElement(child);
    out->lines().addCommand(child.getAttribute("idx").asInt(), child.getValue());
  }
  return true;
}

bool ZrCreateSpecDocImpl::readName(const ZrDomNode& node, const char* element, ZrbString& name) {
  name = node.getAttribute("name");
  if (name.isEmpty()) {
    error_ = catalogMessage(__LINE__, 1686, element, "name");
    return false;
  }
  // matchesPattern() upper-cases only the lookup name, so a pattern kept in lower case would never
  // match. "cust*" is stored as "CUST*" and then matches "customers".
  name = name.uppercase();
  return true;
}

bool ZrCreateSpecDocImpl::refuseElement(const ZrDomNode& node) {
  error_ = catalogMessage(__LINE__, 1396, node.getName());
  return false;
}

bool ZrCreateSpecDocImpl::refuseEmpty() {
  error_ = catalogMessage(__LINE__, 1395, "value");
  return false;
}

ZrTableSpecImpl* ZrCreateSpecDocImpl::findTable(const ZrbString& table, const ZrbString& schema,
                                                const ZrbString& dbType) const {
  // The first matching pattern decides each level, even when nothing below it matches.
  for (const auto& db : dbTypes_) {
    if (!matchesPattern(dbType, db->name)) continue;
    for (const auto& sch : db->schemas) {
      if (!matchesPattern(schema, sch->name)) continue;
      for (const auto& tab : sch->tables) {
        // The document keeps ownership: the pointer holds only until the next load() or release().
        if (matchesPattern(table, tab->getName())) return tab.get();
      }
      // Specific patterns must therefore stand before general ones. If schema "S*" has only table
      // "A" and a later schema "*" has table "B", looking up "B" in "SALES" stops at "S*" and
      // finds nothing.
      return nullptr;
    }
    return nullptr;
  }
  return nullptr;
}

ZrCommandCursor* ZrCreateSpecDocImpl::expandLines(ZrObjectSpec* spec, const ZrbString* index,
                                                  const ZrbString& table, const ZrbString& schema,
                                                  const ZrbString& catalog,
                                                  const ZrbString& fieldList) {
  auto result = std::make_unique<ZrCommandCursorImpl>();
  // No matching spec is not an error: the caller gets an empty cursor, and null is left to mean
  // failure.
  if (spec == nullptr) return result.release();
  ZrCommandCursorPtr lines(spec->getCommands());
  // Turned back into an exception so that the handler in the calling lookup sets the error text.
  if (!lines) throw std::bad_alloc();
  int position = 0;
  while (lines->next()) {
    std::string line = lines->getCommand().str();
    // The order is fixed: a name holding a later placeholder has it filled in as well.
    if (index != nullptr) replaceAll(line, "%i", index->view());
    replaceAll(line, "%t", table.view());
    replaceAll(line, "%s", schema.view());
    replaceAll(line, "%f", fieldList.view());
    replaceAll(line, "%c", catalog.view());
    if (!line.empty()) result->addCommand(position++, ZrbString(std::move(line)));
  }
  return result.release();
}

ZrCommandCursor* ZrCreateSpecDocImpl::getTableCommands(const ZrbString& table,
                                                       const ZrbString& schema,
                                                       const ZrbString& catalog,
                                                       const ZrbString& dbType,
                                                       const ZrbString& fieldList) {
  error_ = ZrbString("");
  // The catalog is checked too, although it plays no part in the search and only fills "%c". The
  // field list is inserted unchecked.
  if (!isValidLookupName(table.view()) || !isValidLookupName(schema.view()) ||
      !isValidLookupName(catalog.view()) || !isValidLookupName(dbType.view())) {
    error_ = catalogMessage(__LINE__, 1685);
    return nullptr;
  }
  try {
    // The names go into the lines as the caller wrote them; upper-casing is done on a copy for
    // matching only. "Cust" finds the pattern "CUST" but appears as "Cust".
    return expandLines(findTable(table, schema, dbType), nullptr, table, schema, catalog,
                       fieldList);
  } catch (const std::bad_alloc&) {
    error_ = catalogMessage(__LINE__, 530);
    return nullptr;
  }
}

ZrCommandCursor* ZrCreateSpecDocImpl::getIndexCommands(
    const ZrbString& index, const ZrbString& table, const ZrbString& schema,
    const ZrbString& catalog, const ZrbString& dbType, const ZrbString& fieldList) {
  error_ = ZrbString("");
  if (!isValidLookupName(index.view()) || !isValidLookupName(table.view()) ||
      !isValidLookupName(schema.view()) || !isValidLookupName(catalog.view()) ||
      !isValidLookupName(dbType.view())) {
    error_ = catalogMessage(__LINE__, 1685);
    return nullptr;
  }
  try {
    ZrTableSpecImpl* spec = findTable(table, schema, dbType);
    // The index name is not matched against anything; it only fills "%i". A table spec without an
    // indexspec gives an empty cursor, just as an unknown table does.
    return expandLines(spec == nullptr ? nullptr : spec->indexSpec(), &index, table, schema,
                       catalog, fieldList);
  } catch (const std::bad_alloc&) {
    error_ = catalogMessage(__LINE__, 530);
    return nullptr;
  }
}

}  // namespace ZrTableCreateNS

ZrTableCreateNS::ZrCreateSpecDoc* getTableCreationSpec() {
  // Starts without any specs, so load() has to succeed before lookups find anything. The caller
  // ends the object with release().
  return new (std::nothrow) ZrTableCreateNS::ZrCreateSpecDocImpl();
}
