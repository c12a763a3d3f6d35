#ifndef ZORVANEX_ZR_TABLE_CREATE_SPEC_DOC_H_
#define ZORVANEX_ZR_TABLE_CREATE_SPEC_DOC_H_

#include <memory>

#include "zorvanex/zr_export.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_table_create_spec.h"
#include "zorvanex/zrb_string.h"

// The table-creation specification: a site's own DDL lines for tables and indexes, chosen by
// DBMS name, schema and table through name patterns, read from an XML document. The data access
// asks it before generating DDL for a database reached through the connection library.
namespace ZrTableCreateNS {

// An ordered list of command lines handed to the caller, who ends it with release().
class ZrCommandCursor {
 public:
  virtual void release() = 0;
  // The first call moves to the first line, each later call to the next; false when no line is
  // left.
  virtual bool next() = 0;
  // The current line; the empty text before the first next() and once the lines are exhausted.
  virtual ZrbString getCommand() const = 0;

 protected:
  // Ended with release(), never deleted through this interface: it has no destructor slot.
  ~ZrCommandCursor() = default;
};

// A specification document. Made by getTableCreationSpec and ended with release().
class ZrCreateSpecDoc {
 public:
  virtual void release() = 0;
  // Replaces the content with the document in the file. On failure the document is left empty,
  // so no lookup answers from a half-read file, and getErrorMessage tells why.
  virtual bool load(const ZrbString& path) = 0;
  virtual ZrbString getErrorMessage() const = 0;
  // The table's lines with their placeholders filled in (%t table, %s schema, %f field list,
  // %c catalog); an empty list when no pattern matches. Null, with the reason in
  // getErrorMessage, when a name is not a valid lookup name or memory ran out.
  virtual ZrCommandCursor* getTableCommands(const ZrbString& table, const ZrbString& schema,
                                            const ZrbString& catalog, const ZrbString& dbType,
                                            const ZrbString& fieldList) = 0;
  // The same for the table's index lines, where %i is the index name.
  virtual ZrCommandCursor* getIndexCommands(const ZrbString& index, const ZrbString& table,
                                            const ZrbString& schema, const ZrbString& catalog,
                                            const ZrbString& dbType,
                                            const ZrbString& fieldList) = 0;

 protected:
  // Ended with release(), never deleted through this interface: it has no destructor slot.
  ~ZrCreateSpecDoc() = default;
};

using ZrCreateSpecDocPtr = ZrReleasePtr<ZrCreateSpecDoc>;
using ZrCommandCursorPtr = ZrReleasePtr<ZrCommandCursor>;

}  // namespace ZrTableCreateNS

#endif  // ZORVANEX_ZR_TABLE_CREATE_SPEC_DOC_H_
