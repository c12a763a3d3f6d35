#include "tests/admin/distribution_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/repos_catalog.h"
#include "platform/base/zrb_format.h"

std::unique_ptr<DistributionRepository> DistributionRepository::prepare(RdaEngine engine,
                                                                        std::string* skipReason) {
  std::unique_ptr<DistributionRepository> made(new DistributionRepository());
  made->place_ = RdaTestPlace::open(engine, skipReason);
  if (made->place_ == nullptr) return nullptr;
  made->config_.set("REPOS/TABLE_LIST_PATH", made->tableSets_.path().string());
  made->config_.mask("REPOS/FORCE_FILE_BASED");
  made->admin_.reset(createRepositoryAdmin(kRepositoryAdminNoListFile, nullptr));
  if (made->admin_ == nullptr) {
    ADD_FAILURE() << "no administration object";
    return nullptr;
  }
  return made;
}

std::unique_ptr<DistributionRepository> DistributionRepository::open(RdaEngine engine,
                                                                     std::string* skipReason,
                                                                     std::string_view extraKeys) {
  std::unique_ptr<DistributionRepository> made = prepare(engine, skipReason);
  if (made == nullptr) return nullptr;
  if (made->place_->isDac()) {
    made->repository_.reset(
        made->admin_->openRepository(ZrbString(made->place_->connectionText(extraKeys)),
                                     ZrbString(made->place_->prefix("PX")), false));
  } else {
    // The first connection creates the file.
    ZrbString error;
    ReposDataAccessPtr creator = made->place_->connect("", "", &error);
    if (creator == nullptr) {
      ADD_FAILURE() << error.str();
      return nullptr;
    }
    creator.reset();
    made->repository_.reset(
        made->admin_->openFileRepository(ZrbString(made->place_->file()), false));
  }
  if (made->repository_ == nullptr) {
    ADD_FAILURE() << "the repository does not open: " << made->admin_->getErrorMessage().str();
    return nullptr;
  }
  return made;
}

std::unique_ptr<DistributionRepository> DistributionRepository::create(RdaEngine engine,
                                                                       std::string* skipReason) {
  std::unique_ptr<DistributionRepository> made = prepare(engine, skipReason);
  if (made == nullptr) return nullptr;
  RepositoryAdmin& admin = *made->admin_;
  const bool created = made->place_->isDac()
                           ? admin.createRepository(ZrbString(made->place_->connectionText()),
                                                    ZrbString(made->place_->prefix("PX")))
                           : admin.createFileRepository(ZrbString(made->place_->file()));
  if (!created) {
    ADD_FAILURE() << "the repository is not created: " << admin.getErrorMessage().str();
    return nullptr;
  }
  made->repository_.reset(made->place_->isDac()
                              ? admin.openRepository(ZrbString(made->place_->connectionText()),
                                                     ZrbString(made->place_->prefix("PX")), true)
                              : admin.openFileRepository(ZrbString(made->place_->file()), true));
  if (made->repository_ == nullptr) {
    ADD_FAILURE() << "the created repository does not open: " << admin.getErrorMessage().str();
    return nullptr;
  }
  return made;
}

void DistributionRepository::exec(const std::string& sql, ReposValueList values) {
  EXPECT_TRUE(data().paramExec(ZrbString(sql), nullptr, values))
      << sql << ": " << data().getLastError().str();
}

std::vector<std::string> DistributionRepository::rows(const std::string& sql) {
  std::vector<std::string> out;
  ReposCursorPtr cursor(data().paramSelect(ZrbString(sql)));
  EXPECT_NE(cursor, nullptr) << sql << ": " << data().getLastError().str();
  if (cursor == nullptr) return out;
  while (cursor->next() == kReposCursorRow) {
    std::string line;
    for (int c = 0; c < cursor->getNumCols(); ++c) {
      if (c > 0) line += '|';
      line += cursor->isNull(c) ? "NULL" : cursor->getValue(c).asString().str();
    }
    out.push_back(std::move(line));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> DistributionRepository::indexes(std::string_view key) {
  std::vector<std::string> out;
  ReposCursorPtr cursor(data().getIndexes(ZrbString(bare(key))));
  EXPECT_NE(cursor, nullptr) << data().getLastError().str();
  if (cursor == nullptr) return out;
  while (cursor->next() == kReposCursorRow) {
    out.push_back(cursor->getString(0).uppercase().str() + ":" +
                  cursor->getString(1).uppercase().str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool DistributionRepository::tableExists(std::string_view key) {
  std::vector<ReposColumnInfo> columns;
  return data().getColumns(ZrbString(key), columns) > 0;
}

void DistributionRepository::createFrequencyTable(int n, const std::vector<FrequencyRow>& rows) {
  const std::vector<ReposColumnInfo> columns = {
      {ZrbString("FR_VALUE"), ZRB_TYPE_STRING, 255, false},
      {ZrbString("FR_COUNT"), ZRB_TYPE_INTEGER, 0, false},
      {ZrbString("FR_PCT"), ZRB_TYPE_REAL, 0, false},
  };
  const ZrbString key = zrbStringFormat("FRQDST%d", n);
  ASSERT_TRUE(data().createTable(key, columns)) << data().getLastError().str();
  for (const FrequencyRow& row : rows) {
    const ZrbDatavar value =
        row.value == nullptr ? ZrbDatavar::nullOf(ZRB_TYPE_STRING) : ZrbDatavar(row.value);
    const ZrbDatavar count = row.count == nullptr ? ZrbDatavar::nullOf(ZRB_TYPE_INTEGER)
                                                  : ZrbDatavar(static_cast<long long>(*row.count));
    const ZrbDatavar percent =
        row.percent == nullptr ? ZrbDatavar::nullOf(ZRB_TYPE_REAL) : ZrbDatavar(*row.percent);
    exec("INSERT INTO " + qualified(key.view()) + " (FR_VALUE, FR_COUNT, FR_PCT) VALUES (?,?,?)",
         {value, count, percent});
  }
  ASSERT_TRUE(data().createFrequencyIndexes(n)) << data().getLastError().str();
}

void DistributionRepository::makeCurrent(const char* uuid) {
  for (bool ncoa : {false, true}) {
    TableCreateOptions options;
    options.useNcoaCatalogue = ncoa;
    options.create = true;
    ASSERT_TRUE(data().createTables(options)) << data().getLastError().str();
  }
  const ZrbDatavar unified("ZRREPOSITORY"), ncoa("NCOA"), six(6), one(1), zero(0), id(uuid);
  const std::string insert =
      "INSERT INTO " + qualified("INFO") + " (I_TYPE, I_VERS, I_MVER, I_UUID) VALUES (?,?,?,?)";
  exec(insert, {unified, six, zero, id});
  exec(insert, {ncoa, one, zero, id});
  ASSERT_TRUE(repository().readVersions());
  ASSERT_TRUE(repository().isCurrentVersion());
}

std::vector<std::string> DistributionRepository::catalogueContent() {
  std::vector<std::string> out;
  std::string table;
  auto add = [&](std::string_view key) {
    if (key == "KEYVAL" || key == "INFO" || key == "BIGSTR") return;
    std::string sql = "SELECT " + data().getColumnList(key).str() + " FROM " + qualified(key);
    if (key == "UCURID") sql += " WHERE NI_KEY <> 'BIGSTR'";
    for (const std::string& row : rows(sql)) out.push_back(std::string(key) + "|" + row);
  };
  for (const ReposColumnDef& row : reposTableDefRows()) {
    if (row.table != nullptr && table != row.table) add(table = row.table);
  }
  for (const ReposColumnDef& row : ncoaTableDefRows()) {
    if (row.table != nullptr && table != row.table) add(table = row.table);
  }
  std::sort(out.begin(), out.end());
  return out;
}
