// The table-creation specification document: loaded from its file as the data access loads the
// site's document, then asked for the table and index lines of a few names, as the DDL of each
// database system would ask.

#include "dataaccess/table_create_spec.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"
#include "zorvanex/zr_table_create_spec.h"

namespace {

using ZrTableCreateNS::ZrCommandCursor;
using ZrTableCreateNS::ZrCreateSpecDoc;

void walk(ZrCommandCursor* lines, ZrCreateSpecDoc& spec) {
  if (lines == nullptr) {
    fuzzCheck(!spec.getErrorMessage().isEmpty(), "a refused lookup without a reason");
    return;
  }
  while (lines->next()) lines->getCommand();
  lines->release();
}

}  // namespace

ZR_FUZZ_TARGET(table_create_spec) {
  const ZrbString path(writeFuzzFile("create_spec.xml", fuzzText(data, size)));
  ZrCreateSpecDoc* spec = getTableCreationSpec();
  fuzzCheck(spec != nullptr, "no specification document");
  if (!spec->load(path)) {
    fuzzCheck(!spec->getErrorMessage().isEmpty(), "a refused document without a reason");
  }
  // A refused document is left empty, and every lookup must still answer.
  const ZrbString fields("A INTEGER, B VARCHAR(20)");
  for (const char* dbType : {"POSTGRESQL", "SQLITE", "ORACLE"}) {
    for (const char* schema : {"", "ZR", "SALES"}) {
      for (const char* table : {"JOB", "FRQDST12", "T?*"}) {
        walk(spec->getTableCommands(ZrbString(table), ZrbString(schema), ZrbString("CAT"),
                                    ZrbString(dbType), fields),
             *spec);
        walk(spec->getIndexCommands(ZrbString("IX_1"), ZrbString(table), ZrbString(schema),
                                    ZrbString("CAT"), ZrbString(dbType), fields),
             *spec);
      }
    }
  }
  spec->release();
  return 0;
}
