// Migrating an old profile store kept in a SQLite file: a new file repository is created in a
// work file beside it, every catalogue table and every per-field frequency table is copied into
// it through the readers of profile_store_readers.h under the old file's write lock, and once
// whole it replaces the old file's content in one transaction of that file, a copy of the old
// store kept at "<path>.backup". A failure leaves the old store where it was.

#include <sys/stat.h>

#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "admin/catalogue_message.h"
#include "admin/profile_store_readers.h"
#include "admin/repository_admin_impl.h"
#include "admin/repository_impl.h"
#include "catalog/repos_catalog.h"
#include "catalog/standard_field_metrics.h"
#include "platform/base/zrb_format.h"
#include "platform/fio/np_fio.h"
#include "platform/messages/zrb_messages.h"
#include "zorvanex/zr_fio_codes.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

// A read failure's message followed by the engine's reason, as "<message> (<reason>)".
ZrbString withReason(const ZrbString& message, const ZrbString& reason) {
  return zrbStringFormat("%S (%S)", message, reason);
}

constexpr const char* kVersionQuery = "SELECT i_version FROM info WHERE i_type='PROFILE_RESULTSET'";
// Below 1.9 every field's frequencies lie in one table; from 1.9 each field has its own.
constexpr double kPerFieldFrequencyTables = 1.9;
constexpr const char* kSharedFrequencyList =
    "SELECT 'frqdist' || fld_id from frqdist group by fld_id";
constexpr const char* kPerFieldFrequencyList =
    "SELECT name FROM sqlite_master where type='table' and name like 'frqdist%' and name <> "
    "'frqdist' and name <> 'FRQDIST'";
constexpr std::string_view kOldFrequencyPrefix = "frqdist";
constexpr const char* kOldTableLookup =
    "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE";

struct FinishReader {
  void operator()(TableRead* reader) const {
    if (reader != nullptr) reader->finish();
  }
};
using ReaderPtr = std::unique_ptr<TableRead, FinishReader>;

// The field id of an old frequency table: "frqdist" (any case) followed by decimal digits that
// fit an int. Any other name reaches no SQL.
bool frequencyFieldId(const ZrbString& name, int* fieldId) {
  const std::string_view text = name.view();
  if (text.size() <= kOldFrequencyPrefix.size() ||
      !ZrbString(text.substr(0, kOldFrequencyPrefix.size())).equalsIgnoreCase(kOldFrequencyPrefix))
    return false;
  const std::string_view digits = text.substr(kOldFrequencyPrefix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *fieldId);
  return error == std::errc() && end == digits.data() + digits.size();
}

// One run of moveSqliteData: both files, the old store's version, and where failures go.
class ProfileStoreMigration {
 public:
  explicit ProfileStoreMigration(RepositoryImpl& repository)
      : repository_(repository),
        callback_(repository.statusCallback() != nullptr ? *repository.statusCallback()
                                                         : fallbackCallback_) {}

  bool run(const ZrbString& oldPath, const ZrbString& newPath) {
    SqlitePtr<SqliteDatabase> old(openSqliteDatabase(oldPath.view()));
    if (old == nullptr) return fail(getSqliteErrorMessage(oldPath.view()));
    return run(*old, newPath);
  }

  bool run(SqliteDatabase& old, const ZrbString& newPath) {
    old_ = &old;
    ZrbDatavar stored;
    bool isNumber = false;
    if (old_->querySingleValue(kVersionQuery, &stored) && !stored.isNull())
      version_ = stored.asDouble(&isNumber);
    if (!isNumber) return fail(catalogueMessage(ZRMSG_RL_NO_PROFILE_VERSION));
    new_.reset(openSqliteDatabase(newPath.view()));
    if (new_ == nullptr) return fail(getSqliteErrorMessage(newPath.view()));

    ReposTableDefWalker walker;
    walker.resetTableDefs();
    for (const ReposCatalogTable& table :
         reposCatalogTables([&] { return walker.nextTableDef(); })) {
      if (table.rows.front()->part == PART_MONITOR) continue;
      if (!copyCatalogTable(table)) return false;
    }
    return copyFrequencyTables();
  }

 private:
  enum class CopyEnd { kDone, kReadFailed, kWriteFailed };

  // The reason becomes the last error and goes to the trace.
  void note(const ZrbString& reason) {
    repository_.setErrorMessage(reason);
    callback_.trace(reason);
  }
  bool fail(const ZrbString& reason) {
    note(reason);
    return false;
  }
  // A failure inside the new file's transaction: it is rolled back first.
  bool failInTransaction(const ZrbString& reason) {
    new_->execute("ROLLBACK TRANSACTION");
    return fail(reason);
  }
  bool execTraced(const ZrbString& sql) {
    callback_.trace(sql);
    return new_->execute(sql.view()) || fail(new_->getErrorMessage());
  }
  bool commitTraced() {
    callback_.trace(ZrbString("COMMIT TRANSACTION"));
    return new_->commit() || failInTransaction(new_->getErrorMessage());
  }
  SqlitePtr<SqliteStatement> prepareTraced(const ZrbString& sql) {
    callback_.trace(sql);
    SqlitePtr<SqliteStatement> statement(new_->prepare(sql.view()));
    if (statement == nullptr) failInTransaction(new_->getErrorMessage());
    return statement;
  }

  CopyEnd copyRows(TableRead& reader, int* rows) {
    bool readError = false;
    *rows = 0;
    while (reader.nextRow(readError)) ++*rows;
    if (readError) return CopyEnd::kReadFailed;
    return reader.insertError().isEmpty() ? CopyEnd::kDone : CopyEnd::kWriteFailed;
  }

  // Copies every row of the reader into table inside the new file's open transaction and commits
  // it. A row the old store cannot give (message readFailed) or the new file refuses rolls the
  // table back and fails the migration with the engine's reason.
  bool copyAndCommit(TableRead& reader, const ZrbString& table, int readFailed) {
    int rows = 0;
    switch (copyRows(reader, &rows)) {
      case CopyEnd::kReadFailed:
        return failInTransaction(
            withReason(catalogueMessage(readFailed, table), reader.readError()));
      case CopyEnd::kWriteFailed:
        return failInTransaction(
            catalogueMessage(ZRMSG_RL_MIGRATION_WRITE_FAILED, table, reader.insertError()));
      case CopyEnd::kDone:
        break;
    }
    if (!commitTraced()) return false;
    callback_.trace(zrbStringFormat("%d rows inserted", rows));
    return true;
  }

  // A catalogue table in one transaction of the new file. A table the old store's catalogue does
  // not list is noted and passed over; a table it has that cannot be read as its version lays it
  // out (a column missing or renamed, a view of another layout), whose rows cannot all be read (a
  // damaged page, an I/O error), or a row the new file refuses, fails the migration: a copy
  // missing rows is no migration.
  bool copyCatalogTable(const ReposCatalogTable& table) {
    const ZrbString key(table.key);
    if (!callback_.status(zrbStringFormat("Table %s", key)))
      return fail(catalogueMessage(ZRMSG_RL_MIGRATION_STOPPED, key));
    std::vector<ZrbString> columns;
    std::string names;
    std::string markers;
    for (const ReposColumnDef* row : table.rows) {
      const bool metrics = (row->flags & RCF_METRIC_COLUMNS) != 0;
      if (!metrics && row->column == nullptr) continue;
      const int count = metrics ? kStandardFieldMetricCount : 1;
      for (int i = 0; i < count; ++i) {
        if (!names.empty()) {
          const char* separator = metrics && i > 0 ? "," : ", ";
          names += separator;
          markers += separator;
        }
        columns.push_back(metrics ? zrbStringFormat("MET_%d", i) : ZrbString(row->column));
        names += columns.back().view();
        markers += "?";
      }
    }
    const ZrbString sql =
        zrbStringFormat("INSERT INTO \"%s\" (%s) VALUES (%s)", key, names, markers);
    callback_.trace(sql);
    SqlitePtr<SqliteStatement> insert(new_->prepare(sql.view()));
    if (insert == nullptr) return fail(new_->getErrorMessage());
    ReaderPtr reader(createTableReader(key, version_));
    if (reader == nullptr) return true;
    if (!reader->prepare(version_, old_, insert.get(), &columns, key, &callback_)) {
      // Only the store's own catalogue tells a missing table from one laid out otherwise: the
      // engine's "no such column" and "no such table" are both plain SQL errors.
      if (!reader->sourceFailed()) {
        bool has = true;
        ZrbString reason;
        if (!oldStoreHas(reader->sourceTable(), &has, &reason))
          return fail(withReason(catalogueMessage(ZRMSG_RL_CATALOG_READ_FAILED, key), reason));
        if (!has) {
          note(catalogueMessage(ZRMSG_RL_CATALOG_READER_FAILED, key));
          return true;
        }
      }
      return fail(
          withReason(catalogueMessage(ZRMSG_RL_CATALOG_READ_FAILED, key), reader->readError()));
    }
    return execTraced(ZrbString("BEGIN TRANSACTION")) && replaceSeedRows(*reader) &&
           copyAndCommit(*reader, key, ZRMSG_RL_CATALOG_READ_FAILED);
  }

  // Whether the old store's catalogue lists a table or view named table (names compared as the
  // engine compares them, without regard to ASCII case). False with the engine's reason when the
  // catalogue cannot be read. An empty name (the reader built no SELECT for the table at this
  // version) names no table the store has.
  bool oldStoreHas(const ZrbString& table, bool* has, ZrbString* reason) {
    *has = false;
    if (table.isEmpty()) return true;
    SqlitePtr<SqliteStatement> lookup(old_->prepare(kOldTableLookup));
    SqlitePtr<SqliteCursor> found;
    if (lookup != nullptr && lookup->bindText(0, table.view())) found.reset(lookup->select());
    if (found == nullptr) {
      *reason = lookup != nullptr ? lookup->getErrorMessage() : old_->getErrorMessage();
      return false;
    }
    const int step = found->next();
    if (step == kSqliteCursorError) {
      *reason = found->getErrorMessage();
      return false;
    }
    *has = step == kSqliteCursorRow;
    return true;
  }

  // Seed rows of the new file give way to the old store's own rows with the same key.
  bool replaceSeedRows(TableRead& reader) {
    if (*reader.seedRowsInOldStore() == '\0') return true;
    ZrbDatavar found;
    if (!old_->querySingleValue(reader.seedRowsInOldStore(), &found)) return true;
    callback_.trace(ZrbString(reader.seedRowsDelete()));
    return new_->execute(reader.seedRowsDelete()) || failInTransaction(new_->getErrorMessage());
  }

  bool copyFrequencyTables() {
    const bool shared = profileVersionBelow(version_, kPerFieldFrequencyTables);
    SqlitePtr<SqliteCursor> list(
        old_->queryAll(shared ? kSharedFrequencyList : kPerFieldFrequencyList));
    if (list == nullptr) {
      // A store without the shared table has no frequencies; one the engine cannot read has
      // frequencies that would be lost.
      const int code = old_->getErrorCode();
      if (code != kSqliteOk && code != kSqliteError)
        return fail(catalogueMessage(ZRMSG_RL_FREQUENCY_LIST_FAILED, old_->getErrorMessage()));
      callback_.trace(ZrbString("Couldn't get list of freq dist tables"));
      return true;
    }
    while (list->next() == kSqliteCursorRow) {
      const ZrbString oldName = list->getText(0);
      int fieldId = 0;
      if (!frequencyFieldId(oldName, &fieldId)) {
        callback_.trace(zrbStringFormat(
            "Frequency table %s skipped: its name is not frqdist followed by a field id",
            oldName.isNull() ? ZrbString("(null)") : oldName));
        continue;
      }
      if (!copyFrequencyTable(oldName, zrbStringFormat("FRQDST%d", fieldId))) return false;
    }
    return true;
  }

  // One per-field table: created, filled in one transaction, then indexed.
  bool copyFrequencyTable(const ZrbString& oldName, const ZrbString& table) {
    static const std::vector<ZrbString> kColumns{ZrbString("fr_value"), ZrbString("fr_count")};
    if (!execTraced(zrbStringFormat(
            "CREATE TABLE %s (fr_value TEXT, fr_count INTEGER, fr_mcval TEXT)", table)) ||
        !execTraced(ZrbString("BEGIN TRANSACTION")))
      return false;
    SqlitePtr<SqliteStatement> insert(
        prepareTraced(zrbStringFormat("INSERT INTO %s (fr_value, fr_count) VALUES (?,?)", table)));
    if (insert == nullptr) return false;
    ReaderPtr reader(createTableReader(table, version_));
    if (reader == nullptr ||
        !reader->prepare(version_, old_, insert.get(), &kColumns, oldName, &callback_))
      return failInTransaction(catalogueMessage(ZRMSG_RL_FREQUENCY_READER_FAILED, table));
    return copyAndCommit(*reader, table, ZRMSG_RL_FREQUENCY_READ_FAILED) &&
           execTraced(zrbStringFormat("CREATE INDEX %s_fr_value on %s(fr_value)", table, table)) &&
           execTraced(zrbStringFormat("CREATE INDEX %s_fr_count on %s(fr_count)", table, table));
  }

  RepositoryImpl& repository_;
  DummyCallback fallbackCallback_;
  RepositoryStatusCallback& callback_;
  SqliteDatabase* old_ = nullptr;
  SqlitePtr<SqliteDatabase> new_;
  double version_ = 0;
};

}  // namespace

bool RepositoryImpl::moveSqliteData(const ZrbString& oldPath, const ZrbString& newPath) {
  return ProfileStoreMigration(*this).run(oldPath, newPath);
}

bool RepositoryImpl::moveSqliteData(SqliteDatabase& oldStore, const ZrbString& newPath) {
  return ProfileStoreMigration(*this).run(oldStore, newPath);
}

#define ZR_MIGRATION_LOG(level, ...) \
  logMessage(logger_, (level), "repositoryimpl", __LINE__, __VA_ARGS__)

namespace {

// Beside the store: the file the new repository is built in, the copy of the old store made
// before it takes its backup name, and the lock one migration of the store holds from its start
// to its end.
constexpr std::string_view kWorkSuffix = ".migrating";
constexpr std::string_view kBackupCopySuffix = ".migrating.backup";
constexpr std::string_view kLockSuffix = ".migrating.lock";
// What the engine may keep beside a database file.
constexpr std::string_view kSideFileSuffixes[] = {"-journal", "-wal", "-shm"};
// The old store is kept at "<path>.backup", or at "<path>.backup.<n>" when that name is taken.
constexpr int kLastBackupNumber = 999;

ZrbString withSuffix(const ZrbString& path, std::string_view suffix) {
  return ZrbString(std::string(path.view()) + std::string(suffix));
}

ZrbString fileError(const ZrbString& path, int code) {
  return catalogueMessage(ZRMSG_RL_MIGRATION_FILE_FAILED, path, ZrbString(np_fio_errdesc(code)));
}

// Removes what a killed migration may have left beside the store: the work file and its side
// files, and the copy of the old store. Unlinking never follows a link or opens a pipe: whatever
// was planted at those names goes without being used. A folder there cannot go, and fails the
// migration with nothing changed.
bool clearWorkFiles(const ZrbString& store, ZrbString* reason) {
  const ZrbString work = withSuffix(store, kWorkSuffix);
  std::vector<ZrbString> names{work, withSuffix(store, kBackupCopySuffix)};
  for (std::string_view suffix : kSideFileSuffixes) names.push_back(withSuffix(work, suffix));
  for (const ZrbString& name : names) {
    const int code = np_fio_unlink(name.view());
    if (code != ZR_FIO_OK && code != ZR_FIO_NOT_FOUND) {
      *reason = fileError(name, code);
      return false;
    }
  }
  return true;
}

// The permission bits of the file at path, or 0600 when they cannot be read. stat() opens
// nothing: closing a descriptor of the store would drop the engine's locks on it.
unsigned permissionBitsOf(const ZrbString& path) {
  struct stat info;
  if (::stat(std::string(path.view()).c_str(), &info) != 0) return 0600;
  return static_cast<unsigned>(info.st_mode) & 0777;
}

}  // namespace

bool RepositoryImpl::migrateProfileStore() {
  // The path holds the old store until the whole new repository, built in the work file beside
  // it, replaces its content in one transaction of the old file; a process killed at any moment
  // leaves one or the other there, and at most a work file the next migration removes.
  const ZrbString work = withSuffix(connection_, kWorkSuffix);
  ZR_MIGRATION_LOG(ZR_LOG_DETAIL, "Migrating the old profile store %s (built in %s).", connection_,
                   work);
  dataAccess_.reset();
  // A second migration of the same store waits here; it then finds the new repository at the
  // path, no old store to read, and fails with nothing changed.
  const ZrbString lockPath = withSuffix(connection_, kLockSuffix);
  NpFioLock lock;
  if (const int code = np_fio_lock(lockPath.view(), lock); code != ZR_FIO_OK)
    return failMigrationOn(connection_, fileError(lockPath, code));
  ZrbString reason;
  if (!clearWorkFiles(connection_, &reason)) return failMigrationOn(connection_, reason);
  if (!createFileRepositoryHere(work, &reason)) return abandonMigration(reason);
  ZrbString backup;
  if (!migrateUnderStoreLock(work, &backup, &reason)) return abandonMigration(reason);
  if (callback_ != nullptr)
    callback_->trace(zrbStringFormat("The old profile store is kept at %s", backup));
  ZrbString ignored;
  clearWorkFiles(connection_, &ignored);
  if (!reopenFile(connection_, &reason)) {
    error_ = reason;
    ZR_MIGRATION_LOG(ZR_LOG_ERROR, "%s", reason);
    return false;
  }
  readVersions();
  ZR_MIGRATION_LOG(ZR_LOG_DETAIL,
                   "Successful finish of the old profile store migration (the old store is kept "
                   "at %s).",
                   backup);
  return true;
}

bool RepositoryImpl::migrateUnderStoreLock(const ZrbString& work, ZrbString* backup,
                                           ZrbString* reason) {
  // The old store's write lock is taken before its first read and held until the new repository
  // is its content: a writer waits for it, or fails busy, and commits nothing the copy misses.
  // Exclusive locking mode, set once the lock is held (set before, a connection waiting for the
  // lock would keep its read lock and so block the writer it waits for), keeps the lock past the
  // end of the reading transaction into the replacement's. Readers read the old store until the
  // replacement begins. Closing the connection releases it.
  SqlitePtr<SqliteDatabase> store(openSqliteDatabase(connection_.view()));
  if (store == nullptr) {
    *reason = getSqliteErrorMessage(connection_.view());
    return false;
  }
  // A lock another connection kept past the busy wait, wherever the migration needed it: its
  // writer's at the begin, any connection's at the switch from a write-ahead log, its readers'
  // when the new content goes in.
  const auto storeFailure = [&] {
    return sqliteLostLock(store->getErrorCode())
               ? catalogueMessage(ZRMSG_RL_MIGRATION_STORE_IN_USE, store->getErrorMessage())
               : catalogueMessage(ZRMSG_RL_MIGRATION_FILE_FAILED, connection_,
                                  store->getErrorMessage());
  };
  // A store kept with a write-ahead log goes back to a rollback journal first (which writes the
  // log into the file): the backup copies the file alone, and the new content goes in through
  // the file's own journal.
  ZrbDatavar journal;
  const bool walStore = store->querySingleValue("PRAGMA journal_mode", &journal) &&
                        journal.asString().equalsIgnoreCase("wal");
  if ((walStore && !store->execute("PRAGMA journal_mode=DELETE")) ||
      !store->execute("BEGIN IMMEDIATE") || !store->execute("PRAGMA locking_mode=EXCLUSIVE")) {
    *reason = storeFailure();
    return false;
  }
  if (!moveSqliteData(*store, work)) {
    *reason = error_.get();
    return false;
  }
  if (!reopenFile(work, reason)) return false;
  if (!rebuildIdCounters()) {
    *reason = dataAccess_->getLastError();
    return false;
  }
  readVersions();
  if (!isCurrentVersion()) {
    *reason = infoUnreadable_ ? error_.get() : catalogueMessage(ZRMSG_RL_REPOSITORY_NOT_CURRENT);
    return false;
  }
  dataAccess_.reset();
  if (!keepBackup(*store, backup, reason)) return false;
  // The old file's connections, this process's or others', read the new repository from their
  // next transaction on, and write into it: nothing they commit goes to the backup.
  SqlitePtr<SqliteDatabase> built(openSqliteDatabase(work.view()));
  if (built == nullptr || !store->commit() || !store->replaceContentWith(*built)) {
    *reason = built == nullptr ? getSqliteErrorMessage(work.view()) : storeFailure();
    np_fio_unlink(backup->view());
    return false;
  }
  // Normal locking again: the next read ends with the lock released and the journal removed.
  ZrbDatavar tables;
  store->execute("PRAGMA locking_mode=NORMAL");
  store->querySingleValue("SELECT count(*) FROM sqlite_master", &tables);
  return true;
}

bool RepositoryImpl::keepBackup(SqliteDatabase& store, ZrbString* backup, ZrbString* reason) {
  // A copy of the old store's bytes, read under its lock through the engine's own handle, written
  // and synced beside it, then given the first free backup name: never one that is taken, as an
  // earlier backup may be the only copy of an older store and stays as it is.
  const ZrbString copy = withSuffix(connection_, kBackupCopySuffix);
  NpFioReplaceOptions options;
  options.newFileMode = permissionBitsOf(connection_);
  options.regularOnly = true;
  NpFioReplacement replacement;
  int code = np_fio_replace_open(copy.view(), replacement, options);
  const bool read = code == ZR_FIO_OK && store.readFileBytes([&](std::string_view bytes) {
    const long written = np_fio_text_write(replacement.file(), bytes);
    if (written < 0) code = static_cast<int>(-written);
    return written >= 0;
  });
  if (read) code = np_fio_replace_commit(replacement);
  if (code != ZR_FIO_OK || !read) {
    np_fio_replace_abandon(replacement);
    *reason = code != ZR_FIO_OK ? fileError(copy, code)
                                : catalogueMessage(ZRMSG_RL_MIGRATION_FILE_FAILED, connection_,
                                                   store.getErrorMessage());
    return false;
  }
  for (int number = 0; number <= kLastBackupNumber; ++number) {
    *backup = number == 0 ? zrbStringFormat("%s.backup", connection_)
                          : zrbStringFormat("%s.backup.%d", connection_, number);
    code = np_fio_link(copy.view(), backup->view());
    if (code != ZR_FIO_EXISTS) break;
  }
  np_fio_unlink(copy.view());
  if (code == ZR_FIO_OK) return true;
  *reason = catalogueMessage(ZRMSG_RL_BACKUP_MOVE_FAILED, connection_, *backup);
  return false;
}

bool RepositoryImpl::abandonMigration(const ZrbString& reason) {
  dataAccess_.reset();
  ZrbString ignored;
  clearWorkFiles(connection_, &ignored);
  return failMigrationOn(connection_, reason);
}

bool RepositoryImpl::failMigrationOn(const ZrbString& path, ZrbString reason) {
  ZrbString reopenReason;
  if (!reopenFile(path, &reopenReason)) ZR_MIGRATION_LOG(ZR_LOG_ERROR, "%s", reopenReason);
  readVersions();
  error_ = std::move(reason);
  ZR_MIGRATION_LOG(ZR_LOG_ERROR, "%s", error_.get());
  return false;
}

bool RepositoryImpl::createFileRepositoryHere(const ZrbString& path, ZrbString* reason) {
  // A repository opened without an administration object creates through one of its own.
  ZrReleasePtr<RepositoryAdminImpl> own;
  RepositoryAdmin* admin = admin_;
  if (admin == nullptr) {
    own.reset(new RepositoryAdminImpl(kRepositoryAdminNoListFile, nullptr));
    if (callback_ != nullptr) own->setStatusCallback(callback_);
    admin = own.get();
  }
  if (admin->createFileRepository(path)) return true;
  *reason = admin->getErrorMessage();
  return false;
}

bool RepositoryImpl::reopenFile(const ZrbString& path, ZrbString* reason) {
  dataAccess_.reset(
      createRepositoryDataAccess(kReposDataAccessOpenSqlite, path, owner_, callback_, reason));
  return dataAccess_ != nullptr;
}
