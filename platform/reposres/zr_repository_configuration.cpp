/*
 * Resolves a repository name to its type, connection and owner, first in a process-wide registry
 * and then in a list file read through the lexer. The register, unregister and clear functions
 * change the registry under its mutex. A lookup copies the entry out under the same mutex, so the
 * list file is read and the result built without holding it. The copy moves into a heap object
 * that the caller ends with release(), so later registry changes do not reach configurations
 * already handed out.
 */
#include "platform/reposres/zr_repository_configuration.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/zrb_config.h"
#include "platform/base/zrb_format.h"
#include "platform/log/zr_log.h"
#include "platform/messages/zrb_messages.h"
#include "platform/text/np_lex.h"

namespace {

constexpr const char* kListOption = "REPOS/REPOSITORY_LIST";

ZrLogger* logger() {
  static ZrLogger* const instance = zrlogGetLogger("ZR.Repos.ReposRes.Config");
  return instance;
}

struct Entry {
  ZrbString name;
  int type;
  ZrbString connection;
  ZrbString owner;
};

struct Registry {
  std::mutex mutex;
  std::vector<Entry> entries;
};

// Built on first use, so a registration made while another file's static objects are being
// constructed already finds it ready.
Registry& registry() {
  static Registry instance;
  return instance;
}

bool sameName(const ZrbString& a, const ZrbString& b) { return a.compare(b.view(), false) == 0; }

// Returns a copy: a reference into the vector could dangle as soon as the lock is gone and another
// thread registers or unregisters.
std::optional<Entry> findRegistered(const ZrbString& name) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  for (const Entry& entry : reg.entries) {
    if (sameName(entry.name, name)) return entry;
  }
  return std::nullopt;
}

// The entry a list-file line describes, read the way the administration object reads the file:
// type letter F is a file, C a connection text, anything else an ODBC data-source name.
Entry entryFromLine(ZrbString name, const std::vector<std::string>& values) {
  // values[0] exists because findListed refuses a line without values before calling this.
  const ZrbString connection(values[0]);
  const ZrbString owner(values.size() > 1 ? values[1] : std::string());
  const ZrbString letter(values.size() > 2 ? values[2] : std::string());
  if (letter.compare("F", false) == 0) {
    return {std::move(name), ZR_REPOSITORY_FILE, connection, owner};
  }
  if (letter.compare("C", false) == 0) {
    return {std::move(name), ZR_REPOSITORY_DATABASE, connection, owner};
  }
  // Reached for a missing letter too: a line with the single value Sales gives the connection
  // "DSN=Sales;ZRXTYPE=ODBC;" and an empty owner.
  return {std::move(name), ZR_REPOSITORY_DATABASE,
          zrbStringFormat("DSN=%S;ZRXTYPE=ODBC;", connection), owner};
}

void logListFailure(int number, const std::string& path, int line) {
  // Each message takes the path and one number: the line, or the file's bound.
  const ZrbString text = zrb_get_message(
      __FILE__, __LINE__, kCatalogRepositoryLibrary, number, path,
      number == ZRMSG_RL_LIST_TOO_LARGE ? static_cast<int64_t>(kNpLexMaxFile) : line);
  ZR_LOG(logger(), ZR_LOG_WARNING, "%s", text);
}

// Looks the name up in the list file. A file that cannot be read, or holds a line the
// administration object would refuse, is logged and lists nothing.
std::optional<Entry> findListed(const std::string& path, const ZrbString& name) {
  NpLexState lexer;
  const int opened = np_lex_init(lexer, path);
  if (opened != NP_LEX_OK) {
    // No line has been read yet, so 0 is passed as the line number.
    logListFailure(opened == NP_LEX_NOT_REGULAR ? ZRMSG_RL_LIST_NOT_REGULAR
                   : opened == NP_LEX_TOO_LARGE ? ZRMSG_RL_LIST_TOO_LARGE
                                                : ZRMSG_RL_LIST_CANNOT_OPEN,
                   path, 0);
    return std::nullopt;
  }
  std::optional<Entry> found;
  // Reading goes on after a match, so a bad line further down still makes the whole file list
  // nothing, whichever name is sought.
  for (;;) {
    const int result = np_lex_line(lexer);
    if (result == NP_LEX_END) break;
    const int line = np_lex_lineno(lexer);
    NpLexSplit split;
    // The split runs only on a line that was read. When the split fails, result is still
    // NP_LEX_OK, so the choice below falls through to the syntax error.
    if (result != NP_LEX_OK || np_lex_split(lexer, split) != NP_LEX_OK) {
      const int number = result == NP_LEX_NO_MEMORY   ? ZRMSG_RL_LEXER_OUT_OF_MEMORY
                         : result == NP_LEX_READ      ? ZRMSG_RL_LIST_READ_ERROR
                         : result == NP_LEX_TOO_LARGE ? ZRMSG_RL_LIST_TOO_LARGE
                                                      : ZRMSG_RL_LIST_SYNTAX_ERROR;
      logListFailure(number, path, line);
      return std::nullopt;
    }
    if (split.values.empty() || split.values.size() > 3) {
      logListFailure(split.values.empty() ? ZRMSG_RL_LIST_LINE_EMPTY : ZRMSG_RL_LIST_LINE_TOO_MANY,
                     path, line);
      return std::nullopt;
    }
    std::string joined;
    // An unquoted name may span several words: "Main" and "Repos" are compared as "Main Repos",
    // joined by one blank.
    for (const std::string& word : split.words) {
      if (!joined.empty()) joined += ' ';
      joined += word;
    }
    const ZrbString lineName(std::move(joined));
    // The first matching line wins. The name $defaultrepos is never found here, even when the
    // caller asks for it.
    if (!found && !sameName(lineName, "$defaultrepos") && sameName(lineName, name)) {
      found = entryFromLine(lineName, split.values);
    }
  }
  return found;
}

class RepositoryConfigurationImpl final : public RepositoryConfiguration {
 public:
  explicit RepositoryConfigurationImpl(Entry entry) : entry_(std::move(entry)) {}
  int getType() const override { return entry_.type; }
  ZrbString getConnection() const override { return entry_.connection; }
  ZrbString getOwner() const override { return entry_.owner; }
  void release() override { delete this; }

 private:
  Entry entry_;
};

class RepositoryConfigurationManagerImpl final : public RepositoryConfigurationManager {
 public:
  RepositoryConfiguration* findRepository(const ZrbString& name) override {
    if (name.isEmpty()) return nullptr;
    // A registered name hides a line of the same name in the list file, which is then not even
    // opened.
    std::optional<Entry> entry = findRegistered(name);
    if (!entry) {
      const auto options = zrbGetConfigOptions();
      ZrbString path;
      if (options && options->getValue(kListOption, path) && !path.isEmpty()) {
        entry = findListed(path.str(), name);
      }
    }
    if (!entry) return nullptr;
    // Null here means memory ran out; callers cannot tell this from an unknown name.
    return new (std::nothrow) RepositoryConfigurationImpl(std::move(*entry));
  }

  void release() override {}
};

}  // namespace

RepositoryConfigurationManager* getRepositoryConfigurationManager() {
  static RepositoryConfigurationManagerImpl instance;
  return &instance;
}

int zrRegisterRepository(const char* name, int type, const char* connection, const char* owner) {
  if (name == nullptr || *name == '\0' || connection == nullptr || *connection == '\0' ||
      (type != ZR_REPOSITORY_FILE && type != ZR_REPOSITORY_DATABASE)) {
    return -1;
  }
  // Made before locking, which keeps these string copies out of the locked section. A null owner
  // becomes an empty one.
  Entry entry{ZrbString(name), type, ZrbString(connection), ZrbString(owner ? owner : "")};
  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  // Replacing in place keeps at most one entry per name, ignoring case, which is why lookup and
  // removal can stop at the first match.
  for (Entry& existing : reg.entries) {
    if (sameName(existing.name, entry.name)) {
      existing = std::move(entry);
      return 0;
    }
  }
  reg.entries.push_back(std::move(entry));
  return 0;
}

int zrUnregisterRepository(const char* name) {
  if (name == nullptr) return -1;
  const ZrbString key(name);
  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  for (auto it = reg.entries.begin(); it != reg.entries.end(); ++it) {
    if (sameName(it->name, key)) {
      // erase invalidates the iterator, so the loop must not continue after it.
      reg.entries.erase(it);
      return 0;
    }
  }
  return -1;
}

int zrClearRepositoryRegistry(void) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  reg.entries.clear();
  return 0;
}
