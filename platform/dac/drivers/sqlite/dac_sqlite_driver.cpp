/*
 * Turns connection text into an open SQLite session. The options are parsed before the file is
 * touched, then an existing file is opened, and only on failure, with CREATE set, is a new one
 * made. The database handle passes to the session; a failure returns null with the reason in
 * *error.
 */
#include "platform/dac/drivers/sqlite/dac_sqlite_driver.h"

#include <sys/stat.h>

#include <limits>

#include "platform/base/zrb_format.h"

namespace {

class SqliteDriver final : public DacDriver {
 public:
  std::string name() const override { return "SQLITE"; }

  std::unique_ptr<DacSessionBackend> open(const DacConnectionText& text,
                                          std::string* error) override {
    std::optional<std::string> file = text.get("FILE");
    if (!file || file->empty()) {
      *error = "FILE does not name a database file";
      return nullptr;
    }
    bool create = false;
    bool noFollow = false;
    std::optional<int> busyTimeout;
    if (!text.getBool("CREATE", false, &create, error)) return nullptr;
    if (!text.getBool("NOFOLLOW", false, &noFollow, error)) return nullptr;
    const SqliteLinks links = noFollow ? SqliteLinks::kRefuse : SqliteLinks::kFollow;
    // An absent BUSYTIMEOUT leaves the optional empty and is passed on that way, while 0 is a
    // valid value; -1 parses as a number but is refused here.
    if (!text.getInt("BUSYTIMEOUT", &busyTimeout, error) || (busyTimeout && *busyTimeout < 0)) {
      *error =
          zrbFormat("BUSYTIMEOUT must be a whole number of milliseconds from 0 to %d, not \"%s\"",
                    std::numeric_limits<int>::max(), text.get("BUSYTIMEOUT").value_or(""));
      return nullptr;
    }
    // The text's busy wait holds from the open's first read of the file.
    SqlitePtr<SqliteDatabase> database(openSqliteDatabase(*file, links, busyTimeout));
    // Creation needs an empty path: a file that exists but failed to open keeps its own error
    // instead of being created over.
    if (database == nullptr && create && !exists(*file)) {
      database.reset(createSqliteDatabase(*file, links, busyTimeout));
      // Another connection may have made the file in the meantime.
      if (database == nullptr && exists(*file)) {
        database.reset(openSqliteDatabase(*file, links, busyTimeout));
      }
    }
    if (database == nullptr) {
      *error = getSqliteErrorMessage(*file).str();
      return nullptr;
    }
    return dacNewSqliteSession(std::move(database));
  }

 private:
  // Anything at the path, a link (even one pointing nowhere) included.
  static bool exists(const std::string& path) {
    struct stat info;
    // Any lstat failure counts as nothing there, not just a missing name.
    return ::lstat(path.c_str(), &info) == 0;
  }
};

}  // namespace

std::shared_ptr<DacDriver> dacCreateSqliteDriver() { return std::make_shared<SqliteDriver>(); }
