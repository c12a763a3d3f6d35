// Profile jobs from documents: the type manager's import (a new job) and update (an existing job
// rewritten), and the importer that writes a document's tree into the job-definition rows.

#include "services/profile_job_importer.h"

#include <memory>
#include <new>
#include <utility>

#include "dataaccess/repos_data_access.h"
#include "platform/base/zrb_format.h"
#include "platform/base/zrb_uuid.h"
#include "platform/sys/np_osinf.h"
#include "services/import_export_owner.h"
#include "services/object_managers.h"
#include "stores/kit/store_events.h"
#include "stores/kit/store_handle.h"
#include "stores/profile/profile_rdaimpl.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zrb_date.h"

namespace {

// The object type handed to chooseName, chooseUuid and the posted changes, and shown in the
// update's error texts. These uses have to agree, so a new call should take the name from here
// rather than spell it again.
constexpr const char* kProfileJob = "ProfileJob";

// Whether the store's data access holds a transaction: then the store announces nothing and the
// change is ours to announce (at its commit).
bool inCallersTransaction(ProfileRDAImpl* store) {
  // A store without data access counts as holding no transaction, so the callers below then post
  // nothing of their own.
  ReposDataAccess* dataAccess = store->getDataAccess();
  return dataAccess != nullptr && dataAccess->inTransaction();
}

}  // namespace

// --- The type manager ------------------------------------------------------------------------

bool ProfileJobManagerImpl::importObject(RepositoryMetadataObject* root, int folderId,
                                         const ZrbString& newName, ZrbString& error) {
  // Without a repository the import ends before anything is read or written, and error stays as
  // the caller passed it.
  if (!owner_->hasRepository()) return false;
  ProfileRDAImpl* const store = obtainStoreAs<ProfileRDAImpl>("import", error);
  if (store == nullptr) return false;
  ZrbString name("");
  ZrbString description("");
  ZrbString documentUuid("");
  ZrbString creator("");
  // One reading of the clock serves both dates: created starts equal to now, so a document whose
  // SU_CRDAT leaves it untouched gives a job with two identical dates rather than two readings a
  // moment apart.
  const double now = ZrbDate::currentDate().asDouble();
  double created = now;
  RepositoryMetadataImporter::readProperties(root, {{"SU_NAME", &name},
                                                    {"SU_DESC", &description},
                                                    {"SU_UUID", &documentUuid},
                                                    {"SU_CRUSR", &creator},
                                                    {"SU_CRDAT", &created}});
  // A name given by the caller wins over the document's SU_NAME. The choice has to be made before
  // the insert, because both the insert and the taken-name lookup after a failure work with the
  // final name.
  if (!newName.isEmpty()) {
    ZR_LOG(owner_->logger(), ZR_LOG_DETAIL,
           "Changing profile job Name from original \"%s\" to new \"%s\" on import.", name,
           newName);
    name = newName;
  }
  // Every import makes a job of its own identity: the document's uuid is never stored.
  const ZrbString uuid = zrbGetUUID();
  // The new uuid is put on the root under TARGETUUID before the insert, while the id can follow
  // only once the store has given one. documentUuid is kept for the log line alone.
  context()->setTargetString(root, ZrbString("TARGETUUID"), uuid);
  ZR_LOG(owner_->logger(), ZR_LOG_DETAIL,
         "Changing profile job UUID from original \"%s\" to new \"%s\" on import.", documentUuid,
         uuid);
  // The document supplies the creation date and creator; the current time and the current user are
  // passed beside them, so an imported job keeps who made it and when. The result is the new
  // SU_ID, and a value below 1 is a failure.
  const int id = store->insertProfileJob(name, description, uuid, created, now, creator,
                                         getCurrentUserName(), folderId);
  if (id < 1) {
    // The store tells a taken name only in its log; its error text would be an earlier one.
    error = store->findProfileJobByName(name, folderId)
                ? zrbStringFormat("Profile job [%s] already exists", name)
                : storeFailureText(store);
    ZR_LOG(owner_->logger(), ZR_LOG_ERROR, "Error creating profile job: %s", error);
    return false;
  }
  // The root gets its id under the same TARGETID name that ProfileJobImporter::mark uses for the
  // objects below it, so the whole document is marked in one way.
  context()->setTargetId(root, ZrbString("TARGETID"), id);
  recordObjectInfo(root, id, uuid, "Created profile job import object");
  {
    // The nothrow form gives null when memory runs out, which is what lets the test below turn
    // that case into an error text and a false result instead of an exception. The importer lives
    // only for this block and is gone before the change is posted.
    const std::unique_ptr<ProfileJobImporter> importer(
        new (std::nothrow) ProfileJobImporter(owner_, store, root, id));
    if (importer == nullptr) {
      error = ZrbString("Error creating import information for import object, import aborted.");
      return false;
    }
    // The job's row must exist first, since the rows of the tree are written under its id. On
    // failure the method returns here, before the announcement, so no creation is posted for a job
    // whose tree is incomplete.
    if (!importer->importContents(folderId, error)) return false;
  }
  if (inCallersTransaction(store))
    postObjectChange(store->getDataAccess(), kChangeCreated, kProfileJob, id, uuid);
  return true;
}

// Rewrites an existing job in a fixed order: settle the name, check the uuid, read the stored
// name, update the job's own row, then have the importer clear and refill the definition rows. The
// id stays the same throughout, and a failing step returns false without running the later ones.
bool ProfileJobManagerImpl::updateObject(RepositoryMetadataObject* root, int id,
                                         const ZrbString& uuid, int folderId, const ZrbString& name,
                                         ZrbString& error) {
  if (!owner_->hasRepository()) return false;
  ProfileRDAImpl* const store = obtainStoreAs<ProfileRDAImpl>("update", error);
  if (store == nullptr) return false;
  ZrbString documentName("");
  ZrbString description("");
  ZrbString documentUuid("");
  RepositoryMetadataImporter::readProperties(
      root, {{"SU_NAME", &documentName}, {"SU_DESC", &description}, {"SU_UUID", &documentUuid}});
  // Settled from the document's name and the caller's. From here on only chosenName is used: in
  // the row, in the error texts and as the new name in the posted update.
  const ZrbString chosenName = chooseName(kProfileJob, documentName, name);
  // The uuid settled on is only told: an update never rewrites the job's uuid.
  const auto findByUuid = [&](const ZrbString& held) {
    // Gives chooseUuid the id of the job that holds a uuid: the row is looked up with -1 in the id
    // argument, and lastRowId takes SU_ID from the cursor.
    return lastRowId(store->getProfileJob(-1, ZrbString(""), held), "SU_ID");
  };
  // This check stands before the first write, so a refused uuid leaves the job's row and its
  // definition rows as they were.
  if (!chooseUuid(kProfileJob, documentUuid, uuid, id, findByUuid, store, error)) {
    return false;
  }
  // The old name has to be read before updateProfileJob overwrites it, because the update posted
  // at the end carries both the old and the new name.
  ZrbString storedName;
  {
    // The cursor is confined to this block, so it goes out of scope before the same row is
    // updated.
    const ReposCursorPtr job(store->getProfileJob(id, ZrbString(""), ZrbString("")));
    // Column -1 stands for a missing cursor as well as a missing SU_NAME column; both become
    // kReposCursorEnd and the update goes on with storedName unset. Only a read that reports
    // kReposCursorError ends the update.
    const int column = job != nullptr ? cursorColumn(*job, "SU_NAME") : -1;
    const int step = column >= 0 ? job->next() : kReposCursorEnd;
    if (step == kReposCursorError) {
      error = zrbStringFormat("Error updating '%s' \"%s\": %s", kProfileJob, chosenName,
                              storeFailureText(store));
      context()->addMessage(0, error);
      return false;
    }
    if (step == kReposCursorRow) storedName = job->getString(column);
  }
  // Neither the document's uuid nor any creation data is passed on: the row takes the chosen name,
  // the description, the current time, the current user and the folder.
  if (!store->updateProfileJob(id, chosenName, description, ZrbDate::currentDate().asDouble(),
                               getCurrentUserName(), folderId)) {
    error = zrbStringFormat("Error updating '%s' \"%s\": %s", kProfileJob, chosenName,
                            storeFailureText(store));
    context()->addMessage(0, error);
    return false;
  }
  {
    // Made only after the job's own row was updated, because importContents begins by deleting the
    // job's details. Had the row update failed, for instance over its name, the old definition
    // rows would still be in place.
    const std::unique_ptr<ProfileJobImporter> importer(
        new (std::nothrow) ProfileJobImporter(owner_, store, root, id));
    if (importer == nullptr) {
      error = zrbStringFormat("Error creating update information for '%s' \"%s\", update aborted.",
                              kProfileJob, chosenName);
      context()->addMessage(0, error);
      return false;
    }
    // importContents has put its reason into error. Returning here skips the posting below, so an
    // update whose tree failed is not announced.
    if (!importer->importContents(folderId, error)) return false;
  }
  // Posted last, once both the row and its tree are written. It passes storedName beside
  // chosenName, which is why the old name was read before the row was changed.
  if (inCallersTransaction(store)) {
    postObjectUpdate(store->getDataAccess(), kProfileJob, id, ZrbString(), storedName, chosenName);
  }
  return true;
}

// --- Rows read once per parent -----------------------------------------------------------------

std::string ProfileJobImporter::StoredRows::key(const std::vector<std::string>& values) const {
  // Joins the values of the strict columns, each with its length in front, so that different
  // splits of the same letters cannot collide: {"ab", "c"} gives "2:ab1:c" while {"a", "bc"} gives
  // "1:a2:bc". Plain joining would give "abc" for both and treat two rows as one.
  std::string joined;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // Loose columns stay out of the key because a stored empty value has to match other values
    // too; find compares them one by one within the bucket.
    if (columns_[i].loose) continue;
    joined += std::to_string(values[i].size());
    joined += ':';
    joined += values[i];
  }
  return joined;
}

// Looks a row up in two steps: the key picks the bucket whose strict columns are equal, then the
// loose columns of its rows are compared in the order the rows were added. id is written only on a
// match, so a caller's starting value of -1 survives a miss. values must have one entry per
// column, in column order.
bool ProfileJobImporter::StoredRows::find(const std::vector<std::string>& values, int& id) const {
  const auto bucket = rows_.find(key(values));
  if (bucket == rows_.end()) return false;
  for (const Row& row : bucket->second) {
    bool matches = true;
    // Index into row.loose, which holds the loose values alone. It moves only at a loose column,
    // while i counts every column; with loose columns at positions 4 and 5, next is 0 and then 1.
    size_t next = 0;
    for (size_t i = 0; i < columns_.size() && matches; ++i) {
      if (!columns_[i].loose) continue;
      const std::string& stored = row.loose[next++];
      // The rule works in one direction: a stored empty value accepts whatever is asked for, but
      // an empty value asked for does not match a stored "x".
      matches = stored.empty() || stored == values[i];
    }
    // Without loose columns nothing is left to compare, so the first row of the bucket matches.
    // The earliest row added wins when several would do.
    if (matches) {
      id = row.id;
      return true;
    }
  }
  return false;
}

// Finds the remembered rows of one parent, named by its ids, or starts an empty set for it. The
// sets live in the importer and not in the calling method, so a parent reached twice in a
// document, such as a field listed twice, is checked against what its first visit wrote.
ProfileJobImporter::StoredRows& ProfileJobImporter::rowsOf(
    PartRows& part, std::vector<int> parent, std::vector<StoredRows::Column> columns) {
  auto found = part.find(parent);
  if (found == part.end()) {
    // The columns count only when the set is created; on a later call for the same parent they are
    // ignored. Calls on one part must therefore name the same columns in the same order, or the
    // values would be compared with the wrong ones.
    found = part.try_emplace(std::move(parent), std::move(columns)).first;
  }
  return found->second;
}

// Remembers a row under the same key that find builds, with its loose values kept apart in column
// order. It does not look for duplicates: the callers run find first and add a row only after the
// store has accepted it, so a failed insert is never taken for an existing row.
void ProfileJobImporter::StoredRows::add(const std::vector<std::string>& values, int id) {
  Row row{{}, id};
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].loose) row.loose.push_back(values[i]);
  }
  rows_[key(values)].push_back(std::move(row));
}

// --- The importer --------------------------------------------------------------------------------

ProfileJobImporter::ProfileJobImporter(ImportExportOwner* owner, ProfileRDAImpl* profileStore,
                                       RepositoryMetadataObject* source, int targetJobId)
    : RepositoryMetadataImporter(owner, source, TargetRule::kApply, targetJobId),
      profileStore_(profileStore) {}

// The common loop of the import methods: forEachChild goes through the children of one type in one
// list and onChild writes each of them. A callback returns true for a child it reused or left out,
// and the result of fail or of a nested import otherwise. absentRecord may be null, in which case
// a missing list is not logged.
template <typename OnChild>
bool ProfileJobImporter::walk(RepositoryMetadataObject* parent, std::string_view list,
                              std::string_view childType, const char* absentRecord,
                              ZrbString& error, OnChild&& onChild) {
  return forEachChild(parent, list, childType, error, std::forward<OnChild>(onChild), [&] {
    if (absentRecord != nullptr) ZR_LOG(owner()->logger(), ZR_LOG_INFO, "%s", absentRecord);
  });
}

// Turns the store's last failure into the caller's error text, so it must be called straight after
// the failing store call, before another one can change that text. format needs exactly one string
// placeholder. The result of fail is handed back so that callers can return it directly.
bool ProfileJobImporter::insertFailed(ZrbString& error, const char* format) {
  return fail(error, zrbStringFormat(format, storeFailureText(profileStore_)));
}

// Records on the document's object the id of the row it became. importFieldCfgs reads the mark
// back to translate a document id into a stored one, so the property name must stay the same in
// both places.
void ProfileJobImporter::mark(RepositoryMetadataObject* child, int id) {
  context()->setTargetId(child, ZrbString("TARGETID"), id);
}

// Adds a line to the context's messages, while walk sends its line about a missing list to the
// owner's logger instead. The two places are separate.
void ProfileJobImporter::note(int level, const ZrbString& line) {
  context()->addMessage(level, line);
}

// Replaces the job's definition rows with the document's tree. The parts run one after another,
// and the && chain stops at the first that fails, leaving later parts unrun. The store is used
// without a null test, so it must be there; both callers return earlier when they cannot obtain
// it.
bool ProfileJobImporter::importContents(int folderId, ZrbString& error) {
  // Kept for importTableRules, several levels further down, which passes it on for the rules the
  // document brings along.
  targetFolder_ = folderId;
  if (source_ == nullptr) return true;
  // Clearing comes before any insert. The DSN and RDA configuration lookups ask the store itself,
  // so rows left from an earlier definition would otherwise be taken for rows of this import. With
  // no source object the method has already returned and the old rows are kept.
  if (!profileStore_->deleteProfileJobDetails(targetId_)) {
    return insertFailed(error, "Error clearing existing profile job for import: %s");
  }
  // Configurations come before the field configurations that find their rows by their marks.
  return importCharts(source_, error) && importAlerts(source_, error) &&
         importDsns(source_, error) && importGlobalMetrics(source_, error) &&
         importKeyValues(source_, error) && importRdaCfgs(source_, error) &&
         importFieldCfgs(source_, error);
}

bool ProfileJobImporter::importCharts(RepositoryMetadataObject* job, ZrbString& error) {
  // A chart with a description takes the first chart of the job that has it: one of this import,
  // the job's rows having been cleared.
  StoredRows charts({{"CH_DESC"}});
  // If two charts are both described "Sales" and the first became row 5, the second finds 5,
  // writes no row of its own and adds its properties under 5; its own DSN, table, filter and text
  // are not stored.
  return walk(
      job, "JobCharts", "Chart", "No Profile Job Charts found to import.", error,
      [&](RepositoryMetadataObject* chart) {
        ZrbString dsn(""), catalog(""), schema(""), table(""), field(""), filter(""),
            description(""), text("");
        readProperties(chart, {{"CH_DSN", &dsn},
                               {"CH_CAT", &catalog},
                               {"CH_SCH", &schema},
                               {"CH_TBL", &table},
                               {"CH_FLD", &field},
                               {"CH_FLTR", &filter},
                               {"CH_DESC", &description},
                               {"CH_TEXT", &text}});
        int chartId = -1;
        // The description is tested first, so charts without one are never merged: each gets its
        // own row, even though their empty descriptions are also added to the set below.
        if (!description.isEmpty() && charts.find({description.str()}, chartId)) {
          note(2, zrbStringFormat("Found existing chart %s", description));
        }
        // chartId is still -1 unless the lookup found a row, so this one test covers both a new
        // description and a missing one.
        if (chartId < 0) {
          chartId = profileStore_->insertProfileJobChart(targetId_, dsn, catalog, schema, table,
                                                         field, filter, description, text);
          if (chartId == -1)
            return insertFailed(error, "Error inserting chart into profile job: %s");
          charts.add({description.str()}, chartId);
          mark(chart, chartId);
          note(3, zrbStringFormat("Inserted profile chart name=\"%S\".", description));
        }
        // A property's sequence is its place in the list, from 1 again for a reused chart.
        int sequence = 0;
        // Runs for new and reused charts alike. The properties need the chart's row id, so they
        // follow the insert, and their failure becomes the result for the chart.
        return walk(
            chart, "ChartProperties", "ChartProperty", nullptr, error,
            [&](RepositoryMetadataObject* property) {
              ++sequence;
              ZrbString name(""), value("");
              readProperties(property, {{"CP_NAME", &name}, {"CP_VAL", &value}});
              // sequence is counted up before the insert, so the first property is stored with 1,
              // the second with 2. The order of the list in the document is thus kept in the rows.
              if (!profileStore_->insertProfileJobChartProperty(targetId_, chartId, name, sequence,
                                                                value)) {
                return insertFailed(error, "Error inserting chart property into profile job: %S");
              }
              note(3, zrbStringFormat("Inserted profile chart property name=\"%S\".", name));
              return true;
            });
      });
}

bool ProfileJobImporter::importAlerts(RepositoryMetadataObject* job, ZrbString& error) {
  // Unlike charts, alerts are not compared with each other: two alerts with the same description
  // become two rows, each with its own properties.
  return walk(job, "Alerts", "Alert", "No Profile Job Alerts found to import.", error,
              [&](RepositoryMetadataObject* alert) {
                ZrbString dsn(""), catalog(""), schema(""), table(""), field(""), filter(""),
                    description(""), rule(""), text(""), type(""), uid("");
                readProperties(alert, {{"AL_DSN", &dsn},
                                       {"AL_CAT", &catalog},
                                       {"AL_SCH", &schema},
                                       {"AL_TBL", &table},
                                       {"AL_FLD", &field},
                                       {"AL_FLTR", &filter},
                                       {"AL_DESC", &description},
                                       {"AL_RULE", &rule},
                                       {"AL_TEXT", &text},
                                       {"AL_TYPE", &type},
                                       {"AL_UID", &uid}});
                const int alertId = profileStore_->insertProfileJobAlert(
                    targetId_, dsn, catalog, schema, table, field, filter, description, rule, text,
                    type, uid);
                if (alertId == -1)
                  return insertFailed(error, "Error inserting alert into profile job: %s");
                mark(alert, alertId);
                note(3, zrbStringFormat("Inserted profile alert name=\"%S\".", description));
                // Run after the alert's insert because the properties are stored under alertId; a
                // failed property is returned as the alert's own failure.
                return importAlertProperties(alert, alertId, error);
              });
}

bool ProfileJobImporter::importAlertProperties(RepositoryMetadataObject* alert, int alertId,
                                               ZrbString& error) {
  return walk(alert, "AlertProperties", "AlertProperty", "No Profile Job Alerts found to import.",
              error, [&](RepositoryMetadataObject* property) {
                ZrbString name(""), value("");
                readProperties(property, {{"AP_NAME", &name}, {"AP_VAL", &value}});
                // Stored through a set call and without a check for names already seen in this
                // list, so how a repeated name is treated is up to the store.
                if (!profileStore_->setProfileJobAlertProperty(targetId_, alertId, name, value)) {
                  return insertFailed(error, "Error inserting alert property into profile job: %s");
                }
                note(3, zrbStringFormat("Inserted profile alert property name=\"%S\".", name));
                return true;
              });
}

namespace {

// The lists of named values whose reuse check compares the name alone (a reused row keeps its
// stored value).
constexpr ProfileJobImporter::NamedValues kGlobalMetrics{
    "GlobalMetrics",
    "GlobalMetric",
    "MET_NAME",
    "MET_VAL",
    "No Profile Job global metrics found to import.",
    "Existing profile global metric was found, name=\"%S\", value=\"%S\".",
    "Inserted profile global metric, name=\"%S\", value=\"%S\".",
    "Error inserting global metric for profile job: %s"};
// The two line formats of such an entry receive the name and then the value, and the failure
// format receives the store's text. A new entry needs the same placeholders, because
// importNamedValues passes these arguments for every list.
constexpr ProfileJobImporter::NamedValues kKeyValues{
    "KeyValues",
    "KeyValue",
    "SU_KEY",
    "SU_VAL",
    "No Profile Job Key/Values found to import.",
    "Found existing profile key/value key=\"%S\", value=\"%S\".",
    "Inserted profile key/value key=\"%S\", value=\"%S\".",
    "Error inserting key/values for profile job: %s"};
// Used once per field with a set of names of that field's own, so the same metric name may appear
// under two different fields.
constexpr ProfileJobImporter::NamedValues kFieldMetrics{
    "FieldMetrics",
    "FieldMetric",
    "MET_NAME",
    "MET_VAL",
    "No Profile Job field metrics found to import.",
    "Using existing profile field metric name=\"%S\", value=\"%S\".",
    "Inserted profile field metric name=\"%S\", value=\"%S\".",
    "Error inserting job field metrics into profile job: %s"};
// Has the same property roles as the field metrics but a separate set of names, so a property and
// a metric of one field may share a name.
constexpr ProfileJobImporter::NamedValues kFieldProperties{
    "FieldProperties",
    "FieldProperty",
    "PRP_NAME",
    "PRP_VAL",
    "No Profile Job field properties found to import.",
    "Using existing field property name=\"%S\", value=\"%S\".",
    "Inserted field property name=\"%S\", value=\"%S\".",
    "Error inserting job field properties into profile job: %s"};

}  // namespace

// Writes one list of name and value pairs. The caller supplies the set of names, which decides how
// far uniqueness reaches: the whole job or one field. It also supplies the store call that adds a
// row, so the same steps serve four tables.
template <typename Insert>
bool ProfileJobImporter::importNamedValues(RepositoryMetadataObject* parent,
                                           const NamedValues& spec, StoredRows& names,
                                           ZrbString& error, Insert&& insert) {
  return walk(parent, spec.list, spec.childType, spec.absentRecord, error,
              [&](RepositoryMetadataObject* child) {
                ZrbString name(""), value("");
                readProperties(child, {{spec.nameProperty, &name}, {spec.valueProperty, &value}});
                int unused = -1;
                // Only the name is looked up. With "rows" = 10 already written, a later "rows" =
                // 20 returns here: 10 stays in the store, while the message shows 20, the value
                // from the document.
                if (names.find({name.str()}, unused)) {
                  note(3, zrbStringFormat(spec.reuseLine, name, value));
                  return true;
                }
                if (!insert(name, value)) return insertFailed(error, spec.failureLine);
                // Remembered only after the insert succeeded. The id is -1 because nothing hangs
                // below these rows; find is asked just whether the name is there.
                names.add({name.str()}, -1);
                note(3, zrbStringFormat(spec.insertLine, name, value));
                return true;
              });
}

bool ProfileJobImporter::importGlobalMetrics(RepositoryMetadataObject* job, ZrbString& error) {
  // A local set is enough here, since the list hangs directly on the job and is walked once per
  // import. The same holds for importKeyValues.
  StoredRows names({{kGlobalMetrics.nameProperty}});
  return importNamedValues(
      job, kGlobalMetrics, names, error, [&](const ZrbString& name, const ZrbString& value) {
        return profileStore_->insertProfileJobGlobalMetric(targetId_, name, value);
      });
}

bool ProfileJobImporter::importKeyValues(RepositoryMetadataObject* job, ZrbString& error) {
  StoredRows names({{kKeyValues.nameProperty}});
  return importNamedValues(job, kKeyValues, names, error,
                           [&](const ZrbString& key, const ZrbString& value) {
                             return profileStore_->insertProfileJobKeyValue(targetId_, key, value);
                           });
}

bool ProfileJobImporter::importRdaCfgs(RepositoryMetadataObject* job, ZrbString& error) {
  return walk(job, "RDACfgs", "RDACfg", nullptr, error, [&](RepositoryMetadataObject* config) {
    ZrbString name(""), description(""), definition(""), sensitivity(""), locale("");
    readProperties(config, {{"CFG_NAME", &name},
                            {"CFG_DESC", &description},
                            {"MC_DEF", &definition},
                            {"MC_SENS", &sensitivity},
                            {"MC_LOC", &locale}});
    // The store is asked for each configuration instead of a remembered set. The description is
    // not among the compared values, so two configurations that differ only there share one row,
    // and the first description stays.
    const int found = lastRowId(
        profileStore_->findProfileJobRDACfg(targetId_, name, definition, sensitivity, locale),
        "CFG_ID");
    // A failed read is sorted out before the test for a found id. Otherwise it could pass for "not
    // there" and lead to an insert of a row that already exists.
    if (found == kLookupFailed) {
      return insertFailed(error, "Error reading RDA configurations of profile job: %s");
    }
    if (found > 0) {
      // A reused configuration is marked as well, because importFieldCfgs reaches the row only
      // through this mark. Without it, field configurations naming the second of two equal RDACfg
      // objects would be left out.
      mark(config, found);
      note(3, zrbStringFormat("Found existing profile RDA configuration, name=\"%S\".", name));
      return true;
    }
    const int configId = profileStore_->insertProfileJobRDACfg(targetId_, name, description,
                                                               definition, sensitivity, locale);
    if (configId <= 0)
      return insertFailed(error, "Error inserting RDA configuration for profile job: %s");
    mark(config, configId);
    note(3, zrbStringFormat("Inserted profile RDA configuration, name=\"%S\".", name));
    return true;
  });
}

// Links fields to RDA configurations by translating ids: the CFG_ID in the document names an
// RDACfg object, and that object's mark names the row. If the document says "7" and that object
// became row 42, the field configuration is written with 42. This is why importRdaCfgs has to run
// first.
bool ProfileJobImporter::importFieldCfgs(RepositoryMetadataObject* job, ZrbString& error) {
  return walk(
      job, "FieldCfgs", "FieldCfg", "No Profile Job field cfgs found to import.", error,
      [&](RepositoryMetadataObject* fieldConfig) {
        ZrbString configKey(""), dsn(""), catalog(""), schema(""), table(""), name(""), dsnType("");
        readProperties(fieldConfig, {{"CFG_ID", &configKey},
                                     {"FLD_DSN", &dsn},
                                     {"FLD_CAT", &catalog},
                                     {"FLD_SCH", &schema},
                                     {"FLD_TBL", &table},
                                     {"FLD_NAME", &name},
                                     {"DSN_TYPE", &dsnType}});
        // A field configuration that names no configuration is skipped with true, so it does not
        // end the import.
        if (configKey.isEmpty()) return true;
        // The configuration's row is the mark its RDACfg object received; a field
        // configuration of no imported configuration is left out.
        RepositoryMetadataObject* config =
            context()->getObject(ZrbString("RDACfg"), ZrbString("CFG_ID"), configKey);
        // -1 covers both ways of having no row: no RDACfg object with that CFG_ID, and an object
        // whose mark does not supply an id.
        int configId = -1;
        if (config != nullptr) context()->getTargetId(config, ZrbString("TARGETID"), configId);
        if (configId < 0) return true;
        if (!profileStore_->insertProfileJobFieldCfg(targetId_, configId, dsn, catalog, schema,
                                                     table, name, dsnType)) {
          return insertFailed(error, "Error RDA field mapping for profile job: %s");
        }
        note(3, zrbStringFormat("Inserted/Updated profile RDA field mapping name=\"%S\".", name));
        return true;
      });
}

// A DSN name already stored for the job is reused: its connection and text stay as first written,
// and the tables of the repeated DSN join those of the first. The object is marked and its tables
// are imported in either case.
bool ProfileJobImporter::importDsns(RepositoryMetadataObject* job, ZrbString& error) {
  return walk(
      job, "DSNs", "DSN", "No Profile Job DSNs found to import.", error,
      [&](RepositoryMetadataObject* dsn) {
        ZrbString name(""), connection(""), text("");
        readProperties(dsn, {{"DSN_NAME", &name}, {"DSN_CONN", &connection}, {"DSN_TEXT", &text}});
        int dsnId = -1;
        // Both the result and the id are tested, so a lookup that reports success but leaves dsnId
        // at -1 leads to an insert rather than to tables under id -1.
        if (profileStore_->findProfileJobDSN(targetId_, name, &dsnId) && dsnId != -1) {
          note(3, zrbStringFormat("Use existing DSN for profile import, DSN=\"%S\".", name));
        } else {
          dsnId = profileStore_->insertProfileJobDSN(targetId_, name, connection, text);
          if (dsnId == -1) return insertFailed(error, "Error inserting DSN into profile job: %s");
          note(3, zrbStringFormat("Successful import of DSN=\"%S\".", name));
        }
        mark(dsn, dsnId);
        return importTables(dsn, dsnId, error);
      });
}

// Tables are not compared with earlier ones, so a table listed twice gives two rows. Fields, rules
// and metrics follow in that order under the new id, and a failure in one leaves the later ones
// unrun.
bool ProfileJobImporter::importTables(RepositoryMetadataObject* dsn, int dsnId, ZrbString& error) {
  return walk(dsn, "Tables", "Table", "No Profile Job DSN tables found to import.", error,
              [&](RepositoryMetadataObject* table) {
                ZrbString catalog(""), schema(""), name(""), filter(""), filterExpression(""),
                    filterSql(""), fileName(""), delimiter(""), qualifier(""), truncate(""),
                    bom("");
                int sampleInterval = 0, skipRows = 0, recordWidth = 0, maxRows = 0, endOfLine = 0,
                    encoding = 0;
                readProperties(table, {{"TBL_CAT", &catalog},
                                       {"TBL_SCH", &schema},
                                       {"TBL_NAME", &name},
                                       {"FLTR", &filter},
                                       {"FLTR_E", &filterExpression},
                                       {"FLTR_S", &filterSql},
                                       {"SAMP_INT", &sampleInterval},
                                       {"FNAME", &fileName},
                                       {"DELIM", &delimiter},
                                       {"TXT_QUAL", &qualifier},
                                       {"SKIP_ROW", &skipRows},
                                       {"REC_WDTH", &recordWidth},
                                       {"MAX_ROW", &maxRows},
                                       {"TRUNC", &truncate},
                                       {"EOL", &endOfLine},
                                       {"ENC", &encoding},
                                       {"USE_BOM", &bom}});
                // The arguments go by position, and many neighbours share a type, such as the
                // strings of the filter group or skipRows, recordWidth and maxRows. Swapping two
                // of them would still compile and store values in the wrong columns.
                const int tableId = profileStore_->insertProfileJobTable(
                    targetId_, dsnId, catalog, schema, name, filter, filterExpression, filterSql,
                    sampleInterval, fileName, delimiter, qualifier, skipRows, recordWidth, maxRows,
                    truncate, endOfLine, encoding, bom);
                if (tableId == -1)
                  return insertFailed(error, "Error inserting table into profile job: %s");
                mark(table, tableId);
                note(3, zrbStringFormat("Successful import of Table=\"%S\" for profile.", name));
                return importFields(table, dsnId, tableId, error) &&
                       importTableRules(table, tableId, error) &&
                       importTableMetrics(table, tableId, error);
              });
}

// Writes the fields of a table and then, for each, its metrics, properties and links. A field name
// met again under the same DSN and table takes the first row: its MET_OVRD and ORD_POS are
// dropped, but what hangs below it is still imported and joins the first field's rows.
bool ProfileJobImporter::importFields(RepositoryMetadataObject* table, int dsnId, int tableId,
                                      ZrbString& error) {
  // The reference is held through the whole walk. The nested imports add to other parts than
  // fields_, so this set gains rows only from the add below.
  StoredRows& stored = rowsOf(fields_, {dsnId, tableId}, {{"FLD_NAME"}});
  return walk(
      table, "Fields", "Field", "No Profile Job table fields were found to import.", error,
      [&](RepositoryMetadataObject* field) {
        ZrbString name(""), metricOverride("");
        int position = 0;
        readProperties(
            field, {{"FLD_NAME", &name}, {"MET_OVRD", &metricOverride}, {"ORD_POS", &position}});
        int fieldId = -1;
        if (stored.find({name.str()}, fieldId)) {
          note(3, zrbStringFormat("Using existing table field for profile job, name=%S", name));
        } else {
          fieldId = profileStore_->insertProfileJobField(targetId_, dsnId, tableId, name,
                                                         metricOverride, position);
          if (fieldId == -1)
            return insertFailed(error, "Error inserting job field into profile job: %s");
          stored.add({name.str()}, fieldId);
          note(3, zrbStringFormat("Inserted table field into profile job, name=%S", name));
        }
        // Also done for a reused field, so two objects with the same name carry the same row id.
        mark(field, fieldId);
        return importFieldMetrics(field, dsnId, tableId, fieldId, error) &&
               importFieldProperties(field, dsnId, tableId, fieldId, error) &&
               importFieldLinks(field, fieldId, error);
      });
}

bool ProfileJobImporter::importFieldMetrics(RepositoryMetadataObject* field, int dsnId, int tableId,
                                            int fieldId, ZrbString& error) {
  // The set is chosen by DSN, table and field id. When a field is listed twice, both visits have
  // the same fieldId and so the same set, and a metric already written on the first visit is not
  // inserted again on the second.
  return importNamedValues(
      field, kFieldMetrics,
      rowsOf(fieldMetrics_, {dsnId, tableId, fieldId}, {{kFieldMetrics.nameProperty}}), error,
      [&](const ZrbString& name, const ZrbString& value) {
        return profileStore_->insertProfileJobFieldMetric(targetId_, dsnId, tableId, fieldId, name,
                                                          value);
      });
}

bool ProfileJobImporter::importFieldProperties(RepositoryMetadataObject* field, int dsnId,
                                               int tableId, int fieldId, ZrbString& error) {
  // Works as the field metrics do, but with its own part, fieldProperties_, so that names in the
  // two tables are not mixed up.
  return importNamedValues(
      field, kFieldProperties,
      rowsOf(fieldProperties_, {dsnId, tableId, fieldId}, {{kFieldProperties.nameProperty}}), error,
      [&](const ZrbString& name, const ZrbString& value) {
        return profileStore_->insertProfileJobFieldProperty(targetId_, dsnId, tableId, fieldId,
                                                            name, value);
      });
}

// Links are written without a check for earlier ones, so a reused field collects the links of each
// of its appearances.
bool ProfileJobImporter::importFieldLinks(RepositoryMetadataObject* field, int fieldId,
                                          ZrbString& error) {
  return walk(
      field, "FieldLinks", "FieldLink", nullptr, error, [&](RepositoryMetadataObject* link) {
        ZrbString dsn(""), catalog(""), schema(""), table(""), type(""), name(""), text("");
        readProperties(link, {{"LNK_DSN", &dsn},
                              {"LNK_CAT", &catalog},
                              {"LNK_SCH", &schema},
                              {"LNK_TBL", &table},
                              {"LNK_TYPE", &type},
                              {"LNK_NAME", &name},
                              {"LNK_TEXT", &text}});
        // The call passes name before type, the reverse of the order in which the properties are
        // listed above. Both are strings, so the compiler would not notice a swap.
        if (!profileStore_->insertProfileJobFieldLink(targetId_, fieldId, dsn, catalog, schema,
                                                      table, name, type, text)) {
          return insertFailed(error, "Error inserting job field links into profile job: %s");
        }
        note(3, zrbStringFormat("Error inserted job field link into profile job: %s", name));
        return true;
      });
}

// Writes a table rule in three steps: import the rule it depends on, which yields ruleId, then
// insert the table rule with that id, then insert the field mappings under the new sequence id.
// Each step needs the id from the one before.
bool ProfileJobImporter::importTableRules(RepositoryMetadataObject* table, int tableId,
                                          ZrbString& error) {
  return walk(
      table, "TableRules", "TableRule", "No Profile Job table business rules found to import.",
      error, [&](RepositoryMetadataObject* tableRule) {
        ZrbString ruleName(""), uid("");
        int logFlag = 0, logThreshold = 0;
        readProperties(tableRule, {{"BR_NAME", &ruleName},
                                   {"LOG_FLAG", &logFlag},
                                   {"LOG_TH", &logThreshold},
                                   {"BR_UID", &uid}});
        int ruleId = -1;
        // The result is held back instead of returned, because a rule may have an id even though
        // importing it failed. ruleId is shared by all passes of the walk, and ruleName is passed
        // by pointer so that the dependent import can change the name used below.
        const bool rulesImported =
            walk(tableRule, "Rules", "Rule", nullptr, error, [&](RepositoryMetadataObject* rule) {
              return importDependentRule(rule, targetFolder_, DependentRuleUse::kProfile, ruleId,
                                         &ruleName, error);
            });
        // ruleId is still -1 when the table rule has no Rule child, and that is an error: no row
        // can be written without a rule.
        if (ruleId < 1) {
          return fail(error, zrbStringFormat("Error finding business rule for table to insert into "
                                             "profile job: %s",
                                             ruleName));
        }
        // Reached with a valid ruleId even when rulesImported is false, so the table rule is
        // stored before the failure is returned further down.
        const int seqId = profileStore_->insertProfileJobTableRule(
            targetId_, tableId, ruleId, ruleName, logFlag, logThreshold, uid);
        if (seqId == -1)
          return insertFailed(error, "Error inserting table rule into profile job: %s");
        mark(tableRule, seqId);
        note(2, zrbStringFormat("Successful import of table rule=\"%S\" for profile table.",
                                ruleName));
        // A rule whose contents failed keeps its table rule, but no field mappings.
        return rulesImported && importTableRuleFields(tableRule, tableId, ruleId, seqId, error);
      });
}

// Maps a rule's fields to the table's fields, skipping pairs already written for the same table,
// rule and table rule. The rule name is stored with each mapping but is not compared.
bool ProfileJobImporter::importTableRuleFields(RepositoryMetadataObject* tableRule, int tableId,
                                               int ruleId, int tableRuleSeqId, ZrbString& error) {
  StoredRows& stored =
      rowsOf(ruleFields_, {tableId, ruleId, tableRuleSeqId}, {{"BR_FLD"}, {"FLD_NAME"}, {"SU_ID"}});
  const std::string job = std::to_string(targetId_);
  return walk(
      tableRule, "TableRuleFields", "TableRuleField",
      "No Profile Job rule field mappings found to import.", error,
      [&](RepositoryMetadataObject* mapping) {
        ZrbString ruleField(""), fieldName(""), ruleName("");
        readProperties(mapping,
                       {{"BR_FLD", &ruleField}, {"FLD_NAME", &fieldName}, {"BR_NAME", &ruleName}});
        // The order must follow the columns named above. For rule field "amount", table field
        // "price" and job 12 the key becomes "6:amount5:price2:12"; the job id is the same for
        // every mapping of one import.
        const std::vector<std::string> key{ruleField.str(), fieldName.str(), job};
        int unused = -1;
        if (stored.find(key, unused)) {
          note(3, zrbStringFormat("Using existing rule field mapping=\"%S\", br field==\"%S\".",
                                  fieldName, ruleField));
          return true;
        }
        if (!profileStore_->insertProfileJobTableRuleField(
                targetId_, tableRuleSeqId, tableId, ruleId, ruleName, fieldName, ruleField)) {
          return insertFailed(error, "Error inserting rule field mapping into profile job: %s");
        }
        stored.add(key, -1);
        note(3, zrbStringFormat("Inserted rule field mapping=\"%S\", br field=\"%S\".", fieldName,
                                ruleField));
        return true;
      });
}

// Ties a table to its custom metrics. The document's CM_ID leads to a CustomMetric object,
// findOrCreateCustomMetric turns that into a stored id, and the table metric is written with this
// id. The field maps follow under the table metric's sequence id.
bool ProfileJobImporter::importTableMetrics(RepositoryMetadataObject* table, int tableId,
                                            ZrbString& error) {
  StoredRows& stored = rowsOf(tableMetrics_, {tableId}, {{"CM_ID"}, {"CM_UID"}});
  return walk(
      table, "TableMetrics", "TableMetric", "No Profile Job table metrics were found to import.",
      error, [&](RepositoryMetadataObject* tableMetric) {
        ZrbString customMetricKey(""), name(""), uid("");
        readProperties(tableMetric, {{"CM_ID", &customMetricKey}});
        int customMetricId = -1;
        RepositoryMetadataObject* customMetric =
            context()->getObject(ZrbString("CustomMetric"), ZrbString("CM_ID"), customMetricKey);
        // Two outcomes are kept apart: an object whose lookup or creation fails ends the import
        // here, while a document without such an object goes on with customMetricId at -1.
        if (customMetric != nullptr &&
            !findOrCreateCustomMetric(customMetric, customMetricId, error)) {
          return false;
        }
        readProperties(tableMetric, {{"CM_NAME", &name}, {"CM_UID", &uid}});
        if (customMetricId == -1) {
          // Kept as it stands: the table metric is written without its custom metric.
          ZrbString description("");
          if (customMetric != nullptr) customMetric->getProperty(ZrbString("CM_DESC"), description);
          // The result of fail is not returned, so control goes on: error now holds this text, and
          // the row is looked up and inserted with -1 as its custom metric id.
          fail(error, zrbStringFormat("Error adding table metrics to profile job, unable to find "
                                      "custom metric name=%S",
                                      description));
        }
        // One stored row must match both the custom metric and the uid; its SEQ_ID carries the
        // field maps.
        const std::vector<std::string> key{std::to_string(customMetricId), uid.str()};
        int seqId = -1;
        if (stored.find(key, seqId)) {
          note(3, zrbStringFormat("Using existing profile table metric name=\"%S\".", name));
        } else {
          seqId = profileStore_->insertProfileJobTableMetric(targetId_, tableId, customMetricId,
                                                             name, uid);
          if (seqId == -1)
            return insertFailed(error, "Error adding table metrics to profile job: %s");
          stored.add(key, seqId);
          mark(tableMetric, seqId);
          note(3, zrbStringFormat("Inserted profile table metric name=\"%S\".", name));
        }
        // Run for new and reused rows alike, with seqId taken from the insert or from the
        // remembered row, so the maps of a repeated table metric are stored under the first one's
        // sequence id.
        return importTableMetricFieldMaps(tableMetric, tableId, customMetricId, seqId, error);
      });
}

// Maps the custom metric's inputs and outputs to fields. The rows are remembered per table, not
// per table metric, so a mapping written for one table metric also counts as existing for another
// of the same table that has the same custom metric id.
bool ProfileJobImporter::importTableMetricFieldMaps(RepositoryMetadataObject* tableMetric,
                                                    int tableId, int customMetricId,
                                                    int tableMetricSeqId, ZrbString& error) {
  // CM_IN and CM_OUT are the loose columns. A row stored with an empty CM_IN matches a later
  // mapping with CM_IN "x" if the other columns agree, so the later one is not written. In the
  // opposite order, "x" first and empty second, nothing matches and both are stored.
  StoredRows& stored =
      rowsOf(metricFieldMaps_, {tableId},
             {{"CM_ID"}, {"CM_NAME"}, {"CM_FLD"}, {"CM_TYPE"}, {"CM_IN", true}, {"CM_OUT", true}});
  const std::string customMetric = std::to_string(customMetricId);
  return walk(
      tableMetric, "TableMetricFieldMaps", "TableMetricFieldMap",
      "No Profile Job table custom metric fields were found to import.", error,
      [&](RepositoryMetadataObject* map) {
        ZrbString name(""), input(""), output(""), field(""), type("");
        readProperties(map, {{"CM_NAME", &name},
                             {"CM_IN", &input},
                             {"CM_OUT", &output},
                             {"CM_FLD", &field},
                             {"CM_TYPE", &type}});
        // Six values in the order of the columns above, the loose two last. The insert below takes
        // input and output before field and type, so the two orders must not be mixed up.
        const std::vector<std::string> key{customMetric, name.str(),  field.str(),
                                           type.str(),   input.str(), output.str()};
        int unused = -1;
        if (stored.find(key, unused)) {
          note(3,
               zrbStringFormat(
                   "Using existing table custom metric field map for profile job: name=%S", name));
          return true;
        }
        if (!profileStore_->insertProfileJobTableMetricFieldMap2(targetId_, tableId, customMetricId,
                                                                 tableMetricSeqId, name, input,
                                                                 output, field, type)) {
          return insertFailed(error,
                              "Error adding table custom metric field map to profile job: %s");
        }
        stored.add(key, -1);
        note(3, zrbStringFormat("Insert profile table metric \"%s\" field \"%s\".", name, field));
        return true;
      });
}
