// The one-off statements of both back ends: prepared, bound by the one binder, run and released.

#include <cctype>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "dataaccess/rda_base_cursor.h"
#include "dataaccess/rda_base_impl.h"
#include "dataaccess/rda_base_statement.h"
#include "dataaccess/rda_ddl_script.h"
#include "platform/messages/zrb_messages.h"

namespace {

// Whether the first word of sql (after blanks) is word (upper case), ignoring case.
bool firstWordIs(std::string_view sql, std::string_view word) {
  size_t start = 0;
  while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
  const std::string_view text = sql.substr(start);
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != word[i]) return false;
  }
  if (text.size() == word.size()) return true;
  const unsigned char next = static_cast<unsigned char>(text[word.size()]);
  return !std::isalnum(next) && next != '_';
}

bool firstWordIsOneOf(std::string_view sql, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (firstWordIs(sql, word)) return true;
  }
  return false;
}

// A query or row change (also one that reads through WITH): kept prepared by text for its next
// run.
bool isKeptKind(const ZrbString& sql) {
  return firstWordIsOneOf(sql.view(), {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"});
}

}  // namespace

void RDA_BaseImpl::traceSqlLine_INT(const char* operation, const ZrbString& sql) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "%s::%s [%s] sql [%s]", backEndTraceName(), operation, traceName(),
         sql);
}

template <typename Result, typename Run>
Result RDA_BaseImpl::runOneOff_INT(const ZrbString& sql, Result failure, Run&& run) {
  if (!isKeptKind(sql)) {
    // A statement that may change the schema finishes the kept ones first: their plans may
    // depend on what it changes.
    if (firstWordIsOneOf(sql.view(), {"CREATE", "DROP", "ALTER"})) dropKeptStatements_INT();
    RDA_StatementPtr statement(newStatement_INT(sql));
    if (statement == nullptr) return failure;
    return run(*statement, false);
  }
  size_t slot = kNotKept;
  RDA_BaseStatementImpl* statement = takeKeptStatement_INT(sql, &slot);
  if (statement == nullptr) return failure;
  Result result = failure;
  try {
    result = run(*statement, slot != kNotKept);
  } catch (...) {
    // A bind that threw leaves the statement half bound: it is not kept.
    giveBackStatement_INT(statement, slot, false);
    throw;
  }
  giveBackStatement_INT(statement, slot, result != failure);
  return result;
}

bool RDA_BaseImpl::startQuery_INT(const char* operation, const ZrbString& sql) {
  lastError_.setNull();
  traceSql_INT(operation, sql);
  if (!inDdlScriptMode_INT()) return true;
  // Nothing may be read from a database that is being scripted.
  fail_INT(zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
  return false;
}

RDA_BaseCursorImpl* RDA_BaseImpl::paramSelect_INT(const ZrbString& sql, ReposValueList values) {
  if (!startQuery_INT("paramSelect_INT", sql)) return nullptr;
  return selectOneOff_INT(sql, values);
}

RDA_BaseCursorImpl* RDA_BaseImpl::selectOneOff_INT(const ZrbString& sql, ReposValueList values) {
  return runOneOff_INT(sql, static_cast<RDA_BaseCursorImpl*>(nullptr),
                       [&](RDA_BaseStatementImpl& statement, bool kept) -> RDA_BaseCursorImpl* {
                         if (!statement.bindAll_INT(values)) return nullptr;
                         return kept ? statement.selectKeeping_INT() : statement.select_INT();
                       });
}

bool RDA_BaseImpl::paramExec_INT(const ZrbString& sql, int* rowsAffected, ReposValueList values) {
  lastError_.setNull();
  traceSql_INT("paramExec_INT", sql);
  if (inDdlScriptMode_INT()) {
    std::string script;
    if (!rdaFillScriptMarkers(sql.view(), values, &script)) {
      fail_INT(
          zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_TOO_MANY_VALUES));
      return false;
    }
    ddlCallback_->writeDDL(ZrbString(std::move(script)));
    return true;
  }
  return runOneOff_INT(sql, false, [&](RDA_BaseStatementImpl& statement, bool) {
    return statement.bindAll_INT(values) && statement.execute_INT(rowsAffected);
  });
}

RDA_BaseStatementImpl* RDA_BaseImpl::takeKeptStatement_INT(const ZrbString& sql, size_t* slot) {
  *slot = kNotKept;
  const size_t hash = std::hash<std::string_view>{}(sql.view());
  size_t freeSlot = kNotKept;
  for (size_t i = 0; i < keptStatements_.size(); ++i) {
    KeptStatement& kept = keptStatements_[i];
    if (kept.statement == nullptr) {
      if (freeSlot == kNotKept) freeSlot = i;
      continue;
    }
    if (kept.hash != hash || kept.inUse || kept.sql.view() != sql.view()) continue;
    kept.inUse = true;
    kept.lastUse = ++keptStatementClock_;
    *slot = i;
    return kept.statement;
  }
  RDA_BaseStatementImpl* statement = newStatement_INT(sql);
  if (statement == nullptr) return nullptr;
  if (freeSlot == kNotKept) {
    // The slot used longest ago, among those not in use.
    for (size_t i = 0; i < keptStatements_.size(); ++i) {
      const KeptStatement& kept = keptStatements_[i];
      if (kept.inUse) continue;
      if (freeSlot == kNotKept || kept.lastUse < keptStatements_[freeSlot].lastUse) freeSlot = i;
    }
    if (freeSlot == kNotKept) return statement;
    keptStatements_[freeSlot].statement->dispose_INT();
    keptStatements_[freeSlot] = KeptStatement{};
  }
  KeptStatement& kept = keptStatements_[freeSlot];
  kept.sql = sql;
  kept.hash = hash;
  kept.statement = statement;
  kept.lastUse = ++keptStatementClock_;
  kept.inUse = true;
  *slot = freeSlot;
  return statement;
}

void RDA_BaseImpl::giveBackStatement_INT(RDA_BaseStatementImpl* statement, size_t slot,
                                         bool succeeded) {
  if (slot == kNotKept) {
    statement->dispose_INT();
    return;
  }
  KeptStatement& kept = keptStatements_[slot];
  kept.inUse = false;
  if (succeeded && !kept.retired) return;
  // A statement that failed starts afresh next time, as a statement prepared for the run would.
  statement->dispose_INT();
  kept = KeptStatement{};
}

void RDA_BaseImpl::dropKeptStatements_INT() {
  // What comes may change the counter table: the counters go back where one move per id would
  // have left them first (see IdBlock).
  if (!idBlocks_.empty()) giveBackIdBlocks_INT();
  for (KeptStatement& kept : keptStatements_) {
    if (kept.statement == nullptr) continue;
    if (kept.inUse) {
      kept.retired = true;
      continue;
    }
    kept.statement->dispose_INT();
    kept = KeptStatement{};
  }
}

bool RDA_BaseImpl::paramSingleton_INT(const ZrbString& sql, int* result, ReposValueList values) {
  traceSql_INT("paramSingleton_INT", sql);
  lastError_.setNull();
  // A script has no rows to give: no answer, and no failure to report either.
  if (inDdlScriptMode_INT()) return false;
  RDA_CursorPtr cursor(selectOneOff_INT(sql, values));
  if (cursor == nullptr) return false;
  switch (cursor->next_INT()) {
    case kReposCursorRow:
      return storeSingleton_INT(cursor->getRawValue_INT(0).asInt64(), result);
    case kReposCursorEnd:
      return failSingletonNoRow_INT();
    default:
      failEngine_INT(cursor->libraryError_INT(), cursor->libraryLostLock_INT());
      return false;
  }
}

ReposDataAccessStatement* RDA_BaseImpl::prepareStatement_INT(const ZrbString& sql) {
  lastError_.setNull();
  if (inDdlScriptMode_INT()) {
    fail_INT(
        zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT));
    return nullptr;
  }
  RDA_BaseStatementImpl* statement = newStatement_INT(sql);
  if (statement != nullptr) statement->traceCreation();
  return statement;
}
