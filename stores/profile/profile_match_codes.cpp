// Match-code definitions (MATCH: one id per definition, sensitivity and locale) and the layouts of
// text files profiled as tables (TFINF: the file's settings, TFFINF: its fields in file order),
// both kept by table name.

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

namespace {

// A text column of 32 characters (delimiter, qualifier, field type); null is stored as ''.
StatementParam text32(const ZrbString& text) {
  return StatementParam::text(text.isNull() ? ZrbString("") : text, 32);
}

}  // namespace

bool ProfileRDAImpl::insertMatchCode(const ZrbString& definition, const ZrbString& sensitivity,
                                     const ZrbString& locale, int* matchCodeId) {
  if (!hasDataAccess()) return false;
  // A sensitivity that is not a number names no definition: false, without a line.
  bool numeric = false;
  const int level = sensitivity.asInt(&numeric);
  if (!numeric) return false;
  int found = -1;
  // A failed lookup inserts nothing: it might have found the row.
  const Stored result = insertUnlessFound(
      {kMATCH, zrbStringFormat("%d/%S/%S", level, locale, definition)}, OnFailedLookup::kRefuse,
      [&] {
        ReposSqlBuilder query = statement("SELECT MC_ID FROM %s", kMATCH);
        whereName(query, kMATCH, "MC_DEF", definition).where("MC_SENS=?", level);
        return firstRow(whereName(query, kMATCH, "MC_LOC", locale),
                        [&found](ReposDataAccessCursor& row) { found = row.getInt(0); });
      },
      kMATCH.key, "INSERT INTO %s (MC_ID, MC_DEF, MC_SENS, MC_LOC) VALUES (?,?,?,?)", kMATCH,
      {stored(definition), level, stored(locale)}, &found);
  if (result == Stored::kFailed) return false;
  if (matchCodeId != nullptr) *matchCodeId = found;
  return true;
}

ReposDataAccessCursor* ProfileRDAImpl::getMatchCode(int matchCodeId) {
  return select("SELECT %s FROM %s WHERE MC_ID=?", {SqlName::columnsOf(kMATCH), kMATCH},
                {matchCodeId});
}

ReposDataAccessCursor* ProfileRDAImpl::findMatchCode(const ZrbString& definition,
                                                     const ZrbString& sensitivity,
                                                     const ZrbString& locale) {
  if (!hasDataAccess()) return nullptr;
  bool numeric = false;
  const int level = sensitivity.asInt(&numeric);
  if (!numeric) return nullptr;
  ReposSqlBuilder query = selectAll(kMATCH);
  whereName(query, kMATCH, "MC_DEF", definition).where("MC_SENS=?", level);
  return select(whereName(query, kMATCH, "MC_LOC", locale));
}

bool ProfileRDAImpl::insertTextFileInfo(const ZrbString& tableName, const ZrbString& fileName,
                                        const ZrbString& delimiter, const ZrbString& textQualifier,
                                        int rowsSkipped, int recordWidth, int maxRows,
                                        bool truncate, int endOfLine, int encoding,
                                        bool byteOrderMark) {
  return preparedExec(
      statement("INSERT INTO %s (TBL_NM, TF_FN, TF_DLIM, TF_TQ, TF_SROWS, "
                "TF_RWID, TF_MROWS, TF_TRUNC, TF_EOL, TF_ENC, TF_BOM) VALUES "
                "(?,?,?,?,?,?,?,?,?,?,?)",
                kTFINF,
                {stored(tableName), stored(fileName), text32(delimiter), text32(textQualifier),
                 rowsSkipped, recordWidth, maxRows, StatementParam::flag(truncate ? 'Y' : 'N'),
                 endOfLine, encoding, StatementParam::flag(byteOrderMark ? 'Y' : 'N')}));
}

bool ProfileRDAImpl::insertTextFileField(const ZrbString& tableName, const ZrbString& fieldName,
                                         const ZrbString& fieldType, int length, int startPosition,
                                         int order) {
  return preparedExec(statement(
      "INSERT INTO %s (TBL_NM, TFF_FN, TFF_TYPE, TFF_LEN, TFF_SPOS, TFF_ORD) VALUES "
      "(?,?,?,?,?,?)",
      kTFFINF,
      {stored(tableName), stored(fieldName), text32(fieldType), length, startPosition, order}));
}

ReposDataAccessCursor* ProfileRDAImpl::getTextFileInfos() {
  return select("SELECT %s FROM %s", {SqlName::columnsOf(kTFINF), kTFINF});
}

ReposDataAccessCursor* ProfileRDAImpl::getTextFileFields(const ZrbString& tableName) {
  ReposSqlBuilder query = statement("SELECT TFF_FN, TFF_TYPE, TFF_LEN, TFF_SPOS FROM %s", kTFFINF);
  return select(whereText(query, kTFFINF, "TBL_NM", stored(tableName)).append(" ORDER BY TFF_ORD"));
}

bool ProfileRDAImpl::deleteTextFileInfo(const ZrbString& tableName) {
  // The fields never go without the settings, nor the settings without the fields.
  return inTransaction([&] {
    return deleteByText(kTFFINF, "TBL_NM", stored(tableName)) &&
           deleteByText(kTFINF, "TBL_NM", stored(tableName));
  });
}
