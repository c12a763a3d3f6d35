// Global categories of the common store: the categories (GCATS) with the definitions and tokens
// that recognise them (GCDEF), the fields assigned to them (GCFLD) and their rules (GCRUL).
// Nothing in the tables keeps a row unique: the inserts look for the row first, writers of one key
// taking turns.

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/base/zrb_format.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/common/common_tables.h"
#include "stores/kit/store_table.h"

namespace {

// The table has no UUID column: a lookup by UUID goes by the name.
constexpr StoreTable kGlobalCategories{.key = kGCATS, .idColumn = "GC_ID", .nameColumn = "GCNAME"};

// A field's place, as the field listing filters it and as the field delete, existence test and
// include update compare it: each text filters only when given (the insert compares each).
const TextFilters kFieldTable(kGCFLD, {"MAP_DSN", "MAP_CAT", "MAP_SCH", "MAP_TBL"});
const TextFilters kFieldPlace(kGCFLD, {"MAP_DSN", "MAP_CAT", "MAP_SCH", "MAP_TBL", "MAP_FLD"});

// A field's place as one text: each text with its length before it, then the flag.
std::string placeKey(std::initializer_list<std::string_view> texts, bool include) {
  std::string key;
  for (std::string_view text : texts) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
  }
  key += include ? '1' : '0';
  return key;
}

}  // namespace

int CommonRDAImpl::insertGlobalCategory(const ZrbString& name, const ZrbString& description) {
  if (!hasDataAccess()) return -1;
  // A failed lookup inserts, as a name not found does.
  int id = -1;
  const Stored stored = insertUnlessFound(
      {kGCATS, name}, OnFailedLookup::kInsert,
      [&] { return readIdByText(kGlobalCategories, kGlobalCategories.nameColumn, name, &id); },
      "GCATS", "INSERT INTO %s (GC_ID, GCNAME, GCDESC) VALUES (?,?,?)", kGCATS, {name, description},
      &id);
  return stored == Stored::kFailed ? -1 : id;
}

int CommonRDAImpl::insertGlobalCategoryDefinition(int category, const ZrbString& locale,
                                                  int definitionId, const ZrbString& definitionName,
                                                  int tokenId, const ZrbString& tokenName,
                                                  const ZrbString& tokenDescription) {
  if (!hasDataAccess()) return -1;
  // A failed lookup inserts, as a row not found does.
  int id = -1;
  const Stored stored = insertUnlessFound(
      {kGCDEF, zrbStringFormat("%d/%d/%d/%S", category, definitionId, tokenId, locale)},
      OnFailedLookup::kInsert,
      [&] { return readDefinitionId(category, locale, definitionId, tokenId, &id); }, "GCDEF",
      "INSERT INTO %s (DEF_ID, GC_ID, DEF_LOC, OZ_ID, OZ_NM, TKN_ID, TKN_NM, TKN_DESC) "
      "VALUES (?,?,?,?,?,?,?,?)",
      kGCDEF,
      {category, locale, definitionId, definitionName, tokenId, tokenName, tokenDescription}, &id);
  return stored == Stored::kFailed ? -1 : id;
}

bool CommonRDAImpl::insertGlobalCategoryField(int category, const ZrbString& dsn,
                                              const ZrbString& catalog, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& field,
                                              bool include, const ZrbString& fieldType, int length,
                                              int position) {
  return insertGlobalCategoryField(category, dsn, catalog, schema, table, field, include, fieldType,
                                   length, position, nullptr);
}

bool CommonRDAImpl::insertGlobalCategoryField(int category, const ZrbString& dsn,
                                              const ZrbString& catalog, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& field,
                                              bool include, const ZrbString& fieldType, int length,
                                              int position, CategoryFieldPlaces* seen) {
  if (!hasDataAccess()) return false;
  // The stored row is looked for by its whole place, each text compared even when empty (an empty
  // text finds '' and NULL alike): a field without a catalog is another row than the same field
  // under a catalog, which the existence test, filtering only on given texts, would take for it.
  // A failed lookup inserts, as a row not found does.
  const std::initializer_list<KeyTerm> place = {KeyTerm("GC_ID", category),
                                                KeyTerm("MAP_DSN", dsn),
                                                KeyTerm("MAP_CAT", catalog),
                                                KeyTerm("MAP_SCH", schema),
                                                KeyTerm("MAP_TBL", table),
                                                KeyTerm("MAP_FLD", field),
                                                KeyTerm("MAP_INC", static_cast<int>(include))};
  // The places seen serve only while a transaction of the caller keeps the category's lock.
  if (seen != nullptr && !getDataAccess()->inTransaction()) seen = nullptr;
  if (seen != nullptr && seen->category != category) {
    seen->category = category;
    seen->read = false;
    seen->places.clear();
  }
  std::string key;
  if (seen != nullptr) {
    key =
        placeKey({dsn.view(), catalog.view(), schema.view(), table.view(), field.view()}, include);
  }
  const auto lookup = [&] {
    if (seen == nullptr) return readIdByKey(kGCFLD, "1", place, nullptr);
    if (!seen->read) {
      if (!readCategoryFieldPlaces(category, &seen->places)) return RowRead::kError;
      seen->read = true;
    }
    return seen->places.contains(key) ? RowRead::kRow : RowRead::kNoRow;
  };
  // Writers of one category's fields take turns on the category.
  const Stored stored = insertUnlessFound(
      UniqueKey::scoped(kGCFLD, category, ZrbString("")), OnFailedLookup::kInsert, lookup, [&] {
        return exec(
            "INSERT INTO %s (GC_ID, MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC, "
            "FLD_TYPE, FLD_LEN, FLD_POS) VALUES (?,?,?,?,?,?,?,?,?,?)",
            kGCFLD,
            {category, dsn, catalog, schema, table, field, include, fieldType, length, position});
      });
  if (stored == Stored::kInserted && seen != nullptr) seen->places.insert(std::move(key));
  return stored != Stored::kFailed;
}

bool CommonRDAImpl::readCategoryFieldPlaces(int category, std::unordered_set<std::string>* places) {
  // A NULL text is the empty text, as the lookup by place compares it; a row whose flag is
  // neither 0 nor 1 is found by no place.
  const ReposCursorPtr rows(
      preparedCursor(statement("SELECT MAP_DSN, MAP_CAT, MAP_SCH, MAP_TBL, MAP_FLD, MAP_INC "
                               "FROM %s WHERE GC_ID=?",
                               kGCFLD, {category})));
  if (rows == nullptr) return false;
  const auto text = [&](int column) {
    return rows->isNull(column) ? ZrbString("") : rows->getString(column);
  };
  int step;
  while ((step = rows->next()) == kReposCursorRow) {
    const int flag = rows->isNull(5) ? -1 : rows->getInt(5);
    if (flag != 0 && flag != 1) continue;
    const ZrbString parts[] = {text(0), text(1), text(2), text(3), text(4)};
    places->insert(placeKey(
        {parts[0].view(), parts[1].view(), parts[2].view(), parts[3].view(), parts[4].view()},
        flag == 1));
  }
  if (step == kReposCursorEnd) return true;
  logFailure();
  return false;
}

bool CommonRDAImpl::insertGlobalCategoryRule(int category, int rule) {
  if (!hasDataAccess()) return false;
  return insertUnlessFound(
             {kGCRUL, zrbStringFormat("%d/%d", category, rule)}, OnFailedLookup::kInsert,
             [&] {
               return globalCategoryRuleExists(category, rule) ? RowRead::kRow : RowRead::kNoRow;
             },
             [&] {
               return exec("INSERT INTO %s (GC_ID, RU_ID) VALUES (?,?)", kGCRUL, {category, rule});
             }) != Stored::kFailed;
}

ReposDataAccessCursor* CommonRDAImpl::getGlobalCategories() { return select(selectAll(kGCATS)); }

ReposDataAccessCursor* CommonRDAImpl::getGlobalCategoryDefinitions() {
  return select("SELECT DISTINCT DEF_ID, GC_ID, DEF_LOC, OZ_ID, OZ_NM FROM %s", kGCDEF);
}

ReposDataAccessCursor* CommonRDAImpl::getGlobalCategory(int category) {
  return select(selectAll(kGCATS).where("GC_ID=?", category));
}

ReposDataAccessCursor* CommonRDAImpl::findGlobalCategory(int id, const ZrbString& name,
                                                         const ZrbString& uuid) {
  return find(kGlobalCategories, id, name, uuid);
}

ReposDataAccessCursor* CommonRDAImpl::getCategoryDefinitions(int category) {
  return select(selectAll(kGCDEF).where("GC_ID=?", category));
}

ReposDataAccessCursor* CommonRDAImpl::getGlobalCategoryFields(int category, const ZrbString& dsn,
                                                              const ZrbString& catalog,
                                                              const ZrbString& schema,
                                                              const ZrbString& table) {
  ReposSqlBuilder q = selectAll(kGCFLD);
  whereTexts(q.where("GC_ID=?", ReposFilter::id(category)), kFieldTable,
             {dsn, catalog, schema, table});
  return preparedSelect(q);
}

ReposCursorPtr CommonRDAImpl::readCategoryDefinitions(int category) {
  return preparedCursor(selectAll(kGCDEF).where("GC_ID=?", category));
}

ReposCursorPtr CommonRDAImpl::readCategoryFields(int category) {
  return preparedCursor(selectAll(kGCFLD).where("GC_ID=?", ReposFilter::id(category)));
}

ReposDataAccessCursor* CommonRDAImpl::getGlobalCategoryRules(int /*category*/) {
  return select(selectAll(kGCRUL));
}

bool CommonRDAImpl::deleteGlobalCategory(int category) {
  return inTransaction([&] {
    return execEach("DELETE FROM %s WHERE GC_ID=?", {kGCDEF, kGCFLD, kGCRUL, kGCATS}, {category});
  });
}

bool CommonRDAImpl::deleteGlobalCategoryDefinition(int definition) {
  if (definition == -1) return refuseLikeNoDataAccess();
  return exec("DELETE FROM %s WHERE DEF_ID=?", kGCDEF, {definition});
}

bool CommonRDAImpl::deleteGlobalCategoryField(int category, const ZrbString& dsn,
                                              const ZrbString& catalog, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& field,
                                              bool include) {
  ReposSqlBuilder q = statement("DELETE FROM %s", kGCFLD);
  whereTexts(q.where("GC_ID=?", category), kFieldPlace, {dsn, catalog, schema, table, field})
      .where("MAP_INC=?", include);
  return preparedExec(q);
}

bool CommonRDAImpl::deleteGlobalCategoryRule(int category, int rule) {
  return exec("DELETE FROM %s WHERE GC_ID=? AND RU_ID=?", kGCRUL, {category, rule});
}

bool CommonRDAImpl::setGlobalCategoryFieldInclude(int category, const ZrbString& dsn,
                                                  const ZrbString& catalog, const ZrbString& schema,
                                                  const ZrbString& table, const ZrbString& field,
                                                  bool include) {
  // Every matching row gets the flag, whatever its flag was: no condition on MAP_INC.
  ReposSqlBuilder q = statement("UPDATE %s", kGCFLD);
  whereTexts(q.set("MAP_INC=?", include).where("GC_ID=?", category), kFieldPlace,
             {dsn, catalog, schema, table, field});
  return preparedExec(q);
}

bool CommonRDAImpl::updateGlobalCategory(int category, const ZrbString& name,
                                         const ZrbString& description) {
  return exec("UPDATE %s SET GCNAME=?, GCDESC=? WHERE GC_ID=?", kGCATS,
              {name, description, category});
}

bool CommonRDAImpl::getGlobalCategoryId(const ZrbString& name, int* id) {
  return readIdByText(kGlobalCategories, kGlobalCategories.nameColumn, name, id) == RowRead::kRow;
}

bool CommonRDAImpl::getGlobalCategoryDefinitionId(int category, const ZrbString& locale,
                                                  int definitionId, int tokenId, int* id) {
  return readDefinitionId(category, locale, definitionId, tokenId, id) == RowRead::kRow;
}

bool CommonRDAImpl::globalCategoryFieldExists(int category, const ZrbString& dsn,
                                              const ZrbString& catalog, const ZrbString& schema,
                                              const ZrbString& table, const ZrbString& field,
                                              bool include) {
  ReposSqlBuilder q = selectAll(kGCFLD);
  whereTexts(q.where("GC_ID=?", category), kFieldPlace, {dsn, catalog, schema, table, field})
      .where("MAP_INC=?", include);
  ReposCursorPtr rows(preparedSelect(q));
  return rows != nullptr && rows->next() == kReposCursorRow;
}

bool CommonRDAImpl::globalCategoryRuleExists(int category, int rule) {
  // A pair not assigned is a query without a row, which the single-value read reports (logged).
  int found = -1;
  return count("SELECT GC_ID FROM %s WHERE GC_ID=? AND RU_ID=?", kGCRUL, {category, rule},
               &found) &&
         found != -1;
}

RowRead CommonRDAImpl::readDefinitionId(int category, const ZrbString& locale, int definitionId,
                                        int tokenId, int* id) {
  ReposSqlBuilder query = statement("SELECT DEF_ID FROM %s WHERE GC_ID=?", kGCDEF, {category});
  whereText(query.whereOpened(), kGCDEF, "DEF_LOC", locale)
      .where("OZ_ID=?", definitionId)
      .where("TKN_ID=?", tokenId);
  return firstRow(query, [id](ReposDataAccessCursor& row) {
    if (id != nullptr) *id = row.getInt(0);
  });
}
