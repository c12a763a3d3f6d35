#include "platform/dac/drivers/pgsql/pg_driver.h"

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

class PgDriver final : public DacDriver {
 public:
  std::string name() const override { return "PGSQL"; }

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
