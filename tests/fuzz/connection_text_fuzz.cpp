// Connection texts: the connection library's parser, the masking that makes a text safe to log,
// and the readers that strip passwords for display names and resource identities. A parsed text
// written back value by value must parse to the same pairs, its masked form must parse, and a
// database identity must read back as the text without its passwords.

#include <optional>
#include <string>

#include "platform/dac/dac_connection_text.h"
#include "platform/reposres/zr_connection_text.h"
#include "platform/reposres/zr_resource_manager.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

void checkParsed(const DacConnectionText& parsed) {
  std::string rebuilt;
  for (const auto& [key, value] : parsed.entries()) {
    if (!rebuilt.empty()) rebuilt += ';';
    rebuilt += key + "=" + dacConnectionTextValue(value);
  }
  DacConnectionText again;
  std::string error;
  fuzzCheck(DacConnectionText::parse(rebuilt, &again, &error),
            "a text written from parsed values does not parse");
  fuzzCheck(again.entries() == parsed.entries(), "values written back read as other values");

  DacConnectionText masked;
  fuzzCheck(DacConnectionText::parse(parsed.masked(), &masked, &error),
            "a masked text does not parse");
  fuzzCheck(masked.entries().size() == parsed.entries().size(), "masking changes the pairs");

  bool flag = false;
  std::optional<int> number;
  for (const char* key : {"CREATE", "BULKLOAD", "BUSYTIMEOUT", "PORT", "ZRXTYPE"}) {
    parsed.getBool(key, false, &flag, &error);
    parsed.getInt(key, &number, &error);
  }
}

}  // namespace

ZR_FUZZ_TARGET(connection_text) {
  const std::string text(fuzzText(data, size));
  DacConnectionText parsed;
  std::string error;
  if (DacConnectionText::parse(text, &parsed, &error)) {
    checkParsed(parsed);
    // A driver's message quoting the text itself is masked at least as the text is.
    const std::string message = dacMaskDriverMessage(text, parsed);
    for (const auto& [key, value] : parsed.entries()) {
      // ("****" stands where a piece was hidden: a password holding '*' could read as one.)
      if ((key == "PWD" || key == "PASSWORD") && value.size() >= 4 &&
          value.find('*') == std::string::npos)
        fuzzCheck(message.find(value) == std::string::npos, "a password shows in a driver message");
    }
  } else
    fuzzCheck(!error.empty(), "a refused connection text without a reason");
  dacMaskConnectionText(text);

  const std::string stripped = zrStripConnectionPasswords(text);
  zrConnectionDisplayName(text);
  for (const char* key : {"DSN", "FILE", "DATABASE", "HOST", "ZRXTYPE", "PWD"})
    zrConnectionValue(text, key);

  ZrResourceManager* resources = createZrResourceManager();
  fuzzCheck(resources != nullptr, "no resource manager");
  const ZrbString dsn(text);
  ZrbString identity;
  if (resources->makeDatabaseIdentity(dsn, ZrbString("PGSQL"), identity)) {
    ZrbString readDsn, readType;
    fuzzCheck(resources->parseDatabaseIdentity(identity, readDsn, readType),
              "a database identity does not parse");
    fuzzCheck(readDsn.str() == stripped && readType.str() == "PGSQL",
              "a database identity reads back as another connection");
  }
  ZrbString displayName, type;
  resources->getDsnDisplayName(dsn, displayName);
  resources->getDsnType(dsn, type);
  resources->release();
  return 0;
}
