#include "platform/dac/drivers/pgsql/pg_driver.h"

#include <memory>
#include <unordered_set>

#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_settings.h"
#include "platform/text/zr_connection_uri.h"

namespace {

// Connection-text keys and the libpq keywords they become. CONNINFO comes first: libpq expands
// only the first dbname as a whole conninfo, and lets later pairs override its parts, so that a
// DATABASE value is always just a name.
struct KeyMapping {
  const char* key;
  const char* keyword;
};
constexpr KeyMapping kKeys[] = {
    {"CONNINFO", "dbname"}, {"HOST", "host"},
    {"PORT", "port"},       {"DATABASE", "dbname"},
    {"UID", "user"},        {"PWD", "password"},
    {"SSLMODE", "sslmode"}, {"CONNECT_TIMEOUT", "connect_timeout"},
};

// Whether libpq takes a dbname given with expand_dbname as a whole conninfo rather than a name:
// when it begins with a URI prefix or holds an '=' (the rule libpq documents for
// PQconnectdbParams). A text beginning with a URI prefix is read as a URI, any other as
// keyword=value pairs.
bool isConninfoUri(std::string_view value) {
  return value.starts_with("postgresql://") || value.starts_with("postgres://");
}
bool isConninfoText(std::string_view value) {
  return isConninfoUri(value) || value.find('=') != std::string_view::npos;
}

struct PgOptionsDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// Whether libpq takes an option as a password: it marks the option for hidden display, or the
// option's keyword names a password.
bool isSecretOption(const PQconninfoOption& option) {
  return (option.dispchar != nullptr && option.dispchar[0] == '*') ||
         std::string_view(option.keyword).find("password") != std::string_view::npos;
}

// CONNINFO as libpq itself reads it (PQconninfoParse), as names kept in storage took it before
// every value was read by the one reading of secrets: kept as written without the settings of the
// options libpq takes as passwords (in a URI also without the password of its user part), each
// such value a secret. A text libpq cannot read is kept up to its first word naming a password
// (its scheme for a URI), all that follows being the secret. A value that is a database name, or
// an unreadable text without such a word or URI, is left to the general rules.
bool readConninfo(std::string_view value, DacValueReading* reading) {
  if (!isConninfoText(value)) return false;
  const std::string text(value);
  char* message = nullptr;
  std::unique_ptr<PQconninfoOption, PgOptionsDeleter> options(
      PQconninfoParse(text.c_str(), &message));
  PQfreemem(message);
  if (options == nullptr) {
    DacPasswordWord from = dacFindPasswordWord(value);
    if (isConninfoUri(value)) from.begin = from.end = value.find("://") + 3;
    if (from.begin == std::string_view::npos) return false;
    std::string_view kept = value.substr(0, from.begin);
    while (!kept.empty() && zrIsConnectionBlank(kept.back())) kept.remove_suffix(1);
    reading->kept = std::string(kept);
    reading->secrets.emplace_back(value.substr(from.end));
    return true;
  }
  std::unordered_set<std::string_view> secretKeywords;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (!isSecretOption(*option)) continue;
    secretKeywords.insert(option->keyword);
    if (option->val != nullptr) reading->secrets.emplace_back(option->val);
  }
  // libpq reads the keys of a URI's query percent-decoded, those of a keyword text as written.
  reading->kept = isConninfoUri(value)
                      ? zrRemoveUriSettings(value,
                                            [&](std::string_view key) {
                                              return secretKeywords.count(zrPercentDecode(key)) > 0;
                                            })
                      : zrRemoveKeywordSettings(value, [&](std::string_view key) {
                          return secretKeywords.count(key) > 0;
                        });
  return true;
}

class PgDriver final : public DacDriver {
 public:
  std::string name() const override { return "PGSQL"; }

  bool readValue(std::string_view key, std::string_view value,
                 DacValueReading* reading) const override {
    return key == "CONNINFO" && readConninfo(value, reading);
  }

  std::unique_ptr<DacSessionBackend> open(const DacConnectionText& text,
                                          std::string* error) override {
    bool bulkLoad = true;
    if (!text.getBool("BULKLOAD", true, &bulkLoad, error)) return nullptr;
    std::vector<std::string> keywords;
    std::vector<std::string> values;
    for (const KeyMapping& mapping : kKeys) {
      std::optional<std::string> value = text.get(mapping.key);
      if (!value) continue;
      keywords.emplace_back(mapping.keyword);
      values.push_back(std::move(*value));
    }
    // Last, so that no conninfo can change it: every text crosses the interfaces as UTF-8.
    keywords.emplace_back("client_encoding");
    values.emplace_back("UTF8");
    std::shared_ptr<PgConnection> connection =
        PgConnection::open(keywords, values, text.has("CONNINFO"), error);
    if (connection == nullptr) return nullptr;
    // A misread URI may have made a piece of its password the database name.
    ZR_LOG(pgLogger(), ZR_LOG_DETAIL, "Connected to the database %s",
           dacMaskDriverMessage(connection->databaseName(), text));
    return pgNewSession(std::move(connection), bulkLoad);
  }
};

}  // namespace

std::shared_ptr<DacDriver> dacCreatePgsqlDriver() { return std::make_shared<PgDriver>(); }
