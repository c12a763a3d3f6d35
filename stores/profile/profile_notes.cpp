// Notes and tasks on a profiled table (TBLNOT), notes on a profiled field (FLDNOT), each filed
// under a note category of the common store (NOTCAT), and the alerts a run fired (ALERT) with
// their properties (ALPROP).

#include "stores/profile/profile_rdaimpl.h"
#include "stores/profile/profile_tables.h"

// What differs between the two note listings; both join NOTCAT, so a note whose category is not
// there is never listed (it can still be deleted).
struct ProfileNoteListing {
  TableKey notes;
  const char* columns;      // the note's own columns, then NCAT_DSC and NCAT_ID from B
  const char* ownerFilter;  // "A.TBL_ID=?"
  const char* typeFilter;   // "A.TN_TYPE=?", or null where notes have no type
  const char* orderBy;
};

namespace {

constexpr ProfileNoteListing kTableNotes{kTBLNOT, "A.TN_ID, A.TN_NOTE, A.TN_USER, A.TN_DATE",
                                         "A.TBL_ID=?", "A.TN_TYPE=?", " ORDER BY A.TN_ID"};
constexpr ProfileNoteListing kFieldNotes{kFLDNOT, "A.FN_ID, A.FN_NOTE, A.FN_USER, A.FN_DATE",
                                         "FLD_ID=?", nullptr, " ORDER BY FN_ID"};

}  // namespace

bool ProfileRDAImpl::insertTableNote(int tableId, char type, const ZrbString& user,
                                     const ZrbString& note, int categoryId, int* noteId) {
  return insertWithId(kTBLNOT.key,
                      "INSERT INTO %s (TN_ID, TBL_ID, TN_TYPE, TN_NOTE, TN_USER, TN_DATE, NCAT_ID) "
                      "VALUES (?,?,?,?,?,?,?)",
                      kTBLNOT,
                      {tableId, type == '\0' ? stored(ZrbString()) : StatementParam::flag(type),
                       stored(note), stored(user), ZrbDate::currentDate(), categoryId},
                      noteId);
}

bool ProfileRDAImpl::insertFieldNote(int fieldId, const ZrbString& user, const ZrbString& note,
                                     int categoryId, int* noteId) {
  return insertWithId(
      kFLDNOT.key,
      "INSERT INTO %s (FN_ID, FLD_ID, FN_NOTE, FN_USER, FN_DATE, NCAT_ID) "
      "VALUES(?,?,?,?,?,?)",
      kFLDNOT, {fieldId, stored(note), stored(user), ZrbDate::currentDate(), categoryId}, noteId);
}

bool ProfileRDAImpl::insertAlert(int jobId, const ZrbString& dsn, const ZrbString& catalog,
                                 const ZrbString& schema, const ZrbString& table,
                                 const ZrbString& field, const ZrbString& filter,
                                 const ZrbString& description, const ZrbString& rule,
                                 const ZrbString& error, const ZrbString& textFile,
                                 const ZrbString& alertType, const ZrbString& sourceUid,
                                 int* alertId) {
  // AL_CAT is the table's last column but the caller's third value.
  return insertWithId(kALERT.key,
                      "INSERT INTO %s (AL_ID, JOB_ID, AL_DSN, AL_CAT, AL_SCHMA, AL_TBL, AL_FLD, "
                      "AL_FILT, AL_DESC, AL_RULE, AL_ERROR, AL_TF, AL_TYPE, AL_SRC_UID) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                      kALERT,
                      {jobId, stored(dsn), stored(catalog), stored(schema), stored(table),
                       stored(field), stored(filter), stored(description), stored(rule),
                       stored(error), stored(textFile), stored(alertType), stored(sourceUid)},
                      alertId);
}

bool ProfileRDAImpl::insertAlertProperty(int alertId, const ZrbString& name,
                                         const ZrbString& value) {
  return exec("INSERT INTO %s (AL_ID, AP_NAME, AP_VALUE) VALUES (?,?,?)", kALPROP,
              {alertId, stored(name), stored(value)});
}

ReposDataAccessCursor* ProfileRDAImpl::listNotes(const ProfileNoteListing& listing, int ownerId,
                                                 char type, int descending, StoreWhere where) {
  ReposSqlBuilder query =
      statement("SELECT %s, B.NCAT_DSC, B.NCAT_ID FROM %s A, %s B WHERE A.NCAT_ID=B.NCAT_ID",
                {SqlName::constant(listing.columns), listing.notes, kNOTCAT});
  query.whereOpened().where(listing.ownerFilter, ReposFilter::id(ownerId));
  // The type is bound as a one-letter text: whatever the character, it only selects.
  if (listing.typeFilter != nullptr) {
    query.where(listing.typeFilter, StatementParam::flag(type), type != '\0');
  }
  query.append(listing.orderBy).append(descending == 1 ? " DESC" : "");
  return preparedSelect(query, where);
}

ReposDataAccessCursor* ProfileRDAImpl::getTableNotes(int tableId, char type, int descending) {
  return listNotes(kTableNotes, tableId, type, descending);
}

ReposDataAccessCursor* ProfileRDAImpl::getFieldNotes(int fieldId, int descending) {
  return listNotes(kFieldNotes, fieldId, '\0', descending);
}

ReposDataAccessCursor* ProfileRDAImpl::getAlerts(int jobId) {
  return select(
      "SELECT AL_ID, AL_DSN, AL_CAT, AL_SCHMA, AL_TBL, AL_FLD, AL_FILT, AL_DESC, AL_RULE, "
      "AL_ERROR, AL_TF, AL_TYPE, AL_SRC_UID FROM %s WHERE JOB_ID=? ORDER BY AL_ID",
      kALERT, {jobId});
}

ReposDataAccessCursor* ProfileRDAImpl::getAlertProperties(int alertId) {
  return select("SELECT AP_NAME, AP_VALUE FROM %s WHERE AL_ID=? ORDER BY AP_NAME", kALPROP,
                {alertId});
}

ReposDataAccessCursor* ProfileRDAImpl::getTableNotesOfJob(int jobId) {
  // Tasks only; NOTCAT is not read, so a task whose category is gone is still listed.
  return select(
      "SELECT B.TBL_ID, C.TN_NOTE FROM %s A INNER JOIN %s B ON A.DSN_ID=B.DSN_ID INNER JOIN %s C "
      "ON B.TBL_ID=C.TBL_ID WHERE A.JOB_ID=? AND C.TN_TYPE='T'",
      {kDSN, kTBL, kTBLNOT}, {jobId});
}

bool ProfileRDAImpl::deleteTableNote(int noteId) {
  return exec("DELETE FROM %s WHERE TN_ID=?", kTBLNOT, {noteId});
}

bool ProfileRDAImpl::deleteFieldNote(int noteId) {
  return exec("DELETE FROM %s WHERE FN_ID=?", kFLDNOT, {noteId});
}
