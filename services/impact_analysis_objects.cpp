// Object analysis: what a task, rule, data exploration or profile job uses, read from the stores,
// turned into lineage resources and recorded as the object's dependencies in one transaction.
//
// Every read an analysis makes comes before anything it records: a read that fails (a store's
// query, a resource's lookup or insert) ends the analysis with false and its reason, and the
// dependencies recorded before stay as they were. "Not found" is a normal outcome.

#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "dataaccess/repos_cursor_walk.h"
#include "platform/base/zrb_format.h"
#include "platform/reposres/zr_resource_manager.h"
#include "services/cursor_columns.h"
#include "services/impact_analysis_impl.h"
#include "services/lineage_statements.h"
#include "stores/common/common_rdaimpl.h"
#include "stores/explorer/explorer_rdaimpl.h"
#include "stores/monitor/monitor_rdaimpl.h"
#include "stores/profile/profile_rdaimpl.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using ManagerPtr = ZrReleasePtr<ZrResourceManager>;

// The resource types a profile job's analysis makes itself; others (a host's "File") are kept.
constexpr std::array<std::string_view, 4> kProfileJobTypes = {"Rule", "Table", "CustomMetric",
                                                              "Database"};

}  // namespace

// The object types analyzeObject knows: an analysis, or none when there is nothing to record.
struct RepositoryImpactAnalysisImpl::AnalyzedType {
  std::string_view type;
  // Null marks a type that is known but has nothing to record: analyzeObject answers true for it,
  // while a type absent from the table is an error.
  Analysis analysis;
};

const RepositoryImpactAnalysisImpl::AnalyzedType* RepositoryImpactAnalysisImpl::analyzedType(
    const ZrbString& type) {
  // A further analysed type needs an entry here and a member of the Analysis signature. An entry's
  // order carries no meaning, since no type appears twice.
  static constexpr AnalyzedType kTypes[] = {
      {"Task", &RepositoryImpactAnalysisImpl::analyzeTask},
      {"Rule", &RepositoryImpactAnalysisImpl::analyzeRule},
      {"DataExploration", &RepositoryImpactAnalysisImpl::analyzeDataExploration},
      {"ProfileJob", &RepositoryImpactAnalysisImpl::analyzeProfileJob},
      {"Source", nullptr},
      {"Field", nullptr},
      {"CustomMetric", nullptr},
      {"Collection", nullptr},
  };
  for (const AnalyzedType& known : kTypes) {
    // The pointer leads into the static table, so the caller may keep it and must not release it.
    if (type.compare(known.type, true) == 0) return &known;
  }
  return nullptr;
}

// Picks the analysis by object type and passes on its result. The uuid only reaches the log: the
// analyses are given the id alone and read any uuid they need from the stores.
bool RepositoryImpactAnalysisImpl::analyzeObject(ZrResource* subject,
                                                 const ZrbString& repositoryRef,
                                                 const ZrbString& objectType, const ZrbString& id,
                                                 const ZrbString& uuid) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Analyzing %s with id=%s and uuid=%s.", objectType, id, uuid);
  // These two cases answer false without recording a reason, so getLastError does not explain
  // them.
  if (subject == nullptr || repository_ == nullptr) return false;
  const AnalyzedType* known = analyzedType(objectType);
  if (known == nullptr) {
    fail(zrbFormat("The object type %s was not found to analyze", objectType));
    return false;
  }
  // The null test must come first, since calling through a null member pointer is undefined.
  // "Source" ends here with true; "Task" goes on to analyzeTask with the subject, the repository
  // reference and the id.
  return known->analysis == nullptr || (this->*known->analysis)(subject, repositoryRef, id);
}

// Makes the list the subject's whole set of dependencies, then gives each listed table its link to
// a database. An empty list therefore removes every dependency the subject had, whereas a null
// list is an error and changes nothing.
bool RepositoryImpactAnalysisImpl::setResourceDependencies(ZrResource* subject,
                                                           ZrResourceList* list) {
  if (subject == nullptr) return true;
  if (list == nullptr) {
    failMissingArgument();
    return false;
  }
  if (!addResourceDependencies(subject, list, true)) return false;
  // addResourceDependencies has walked the list to its end, so it is rewound for this second walk.
  // The dependencies are already recorded by now, and the results of the table links do not alter
  // the answer.
  list->reset();
  while (list->next()) analyzeTableResource(list->getResource());
  return true;
}

// --- Building a dependency list --------------------------------------------------------------

bool RepositoryImpactAnalysisImpl::addResourceToList(ZrResourceListImpl& list,
                                                     const ZrbString& name, const ZrbString& type,
                                                     const ZrbString& identity) {
  if (identity.isEmpty()) return true;
  // createResource gives null both when a resource cannot be made and when a statement failed. The
  // counter tells them apart: with 3 failures before, 3 after means nothing to add and true, 4
  // after means false.
  const unsigned before = failures_;
  const ZrReleasePtr<ZrResource> stored(createResource(name, type, identity));
  if (stored == nullptr) return failures_ == before;
  // The contains test keeps a resource reached twice, such as one metric used by two tables, in
  // the list once. The entry is filled only when addResource could make room for it.
  if (!list.contains(stored.get()) && list.addResource()) list.setResource(0, stored.get());
  return true;
}

bool RepositoryImpactAnalysisImpl::addListed(const ListedResources& listed,
                                             ZrResourceListImpl& list) {
  // Stops at the first failure, leaving the entries added so far in the list; the analyses then
  // return false without recording that list.
  for (const ListedResource& resource : listed) {
    // Renewal has to come before the lookup. Otherwise a resource still stored under its earlier
    // identity would not be found by the new one, and addResourceToList would store a second
    // resource for the same thing.
    if (!renewEarlierResource(resource.type, resource.identity, resource.earlier) ||
        !addResourceToList(list, resource.name, resource.type, resource.identity)) {
      return false;
    }
  }
  return true;
}

// Runs one query for each rule id and lists a "Rule" resource for each row that yields an
// identity. Repeated ids are not filtered here; addResourceToList drops the duplicates later.
bool RepositoryImpactAnalysisImpl::addDependentBusinessRules(const ZrbString& repositoryRef,
                                                             const std::vector<int>& ruleIds,
                                                             ListedResources& listed) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Adding dependent business rules.");
  const ManagerPtr manager(createZrResourceManager());
  for (const int id : ruleIds) {
    const ReposCursorPtr rows(statements_->ruleRows(id));
    // A null cursor and a cursor that fails part way are treated alike. The callback returns true
    // on every path, so a row without an identity is passed over and does not end the walk.
    if (rows == nullptr || !readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
          ZrbString identity;
          if (manager != nullptr &&
              manager->makeObjectIdentity(repositoryRef, "Rule",
                                          row.getString(LineageStatements::kRuleId),
                                          row.getString(LineageStatements::kRuleUuid), identity)) {
            listed.push_back({row.getString(LineageStatements::kRuleName), "Rule", identity});
          }
          return true;
        })) {
      failFromDataAccess();
      return false;
    }
  }
  return true;
}

// Only collects the raw texts. analyzeTask turns them into resources later, once all the rule and
// event queries have succeeded, which keeps this step free of anything that stores data.
bool RepositoryImpactAnalysisImpl::addDependentEventObjects(int taskId,
                                                            const std::vector<int>& ruleIds,
                                                            std::vector<ZrbString>& documents) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Adding dependent event objects.");
  for (const int ruleId : ruleIds) {
    const ReposCursorPtr rows(statements_->ruleEvents(taskId, ruleId));
    if (rows == nullptr || !readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
          documents.push_back(row.getString(LineageStatements::kEventData));
          return true;
        })) {
      failFromDataAccess();
      return false;
    }
  }
  return true;
}

bool RepositoryImpactAnalysisImpl::addCustomMetricResource(CommonRepositoryDataAccess& store,
                                                           const ZrbString& repositoryRef,
                                                           const ZrbString& metricId,
                                                           ListedResources& listed) {
  const int id = metricId.asInt();
  // An id of zero or less names no metric, so a text such as "0" adds nothing and runs no query.
  if (id <= 0) return true;
  const ReposCursorPtr rows(store.findCustomMetric(id, ZrbString(""), ZrbString("")));
  // The step has three outcomes: an error ends the analysis, no row means the metric is not stored
  // and is passed over, and a row leaves the cursor on it, so the columns below are read without
  // another step. Later rows are not looked at.
  const int step = firstStep(rows.get());
  if (step == kReposCursorError) {
    failFromDataAccess();
    return false;
  }
  if (step != kReposCursorRow) return true;
  const ManagerPtr manager(createZrResourceManager());
  ZrbString identity;
  if (manager != nullptr &&
      manager->makeObjectIdentity(repositoryRef, "CustomMetric",
                                  rows->getString(cursorColumn(*rows, "CM_ID")),
                                  rows->getString(cursorColumn(*rows, "CM_UUID")), identity)) {
    // The description column supplies the resource's name; the identity rests on the id and uuid,
    // so a changed description does not make it another resource.
    listed.push_back({rows->getString(cursorColumn(*rows, "CM_DESC")), "CustomMetric", identity});
  }
  return true;
}

// A field is identified by its name in place of an id, with an empty uuid. Nothing is read from a
// store, which is why there is no failure to return.
void RepositoryImpactAnalysisImpl::addFieldResource(const ZrbString& repositoryRef,
                                                    const ZrbString& fieldName,
                                                    ListedResources& listed) {
  const ManagerPtr manager(createZrResourceManager());
  ZrbString identity;
  if (manager != nullptr &&
      manager->makeObjectIdentity(repositoryRef, "Field", fieldName, ZrbString(""), identity)) {
    listed.push_back({fieldName, "Field", identity});
  }
}

bool RepositoryImpactAnalysisImpl::addRetainedResources(
    ZrResource* subject, std::span<const std::string_view> excludedTypes,
    ZrResourceListImpl& list) {
  // A failed query can still hand back a list, so a non-null result is not enough. Going on with a
  // shortened list would make the later replacement delete the dependencies it lacks.
  const unsigned before = failures_;
  const ZrReleasePtr<ZrResourceList> current(getDependentResources(subject));
  if (current == nullptr || failures_ != before) return false;
  while (current->next()) {
    ZrResource* resource = current->getResource();
    const ZrbString type = resource->getType();
    // A resource without a type is treated as excluded, so it is not carried over and the
    // replacement removes it unless the analysis lists it again.
    bool excluded = type.isEmpty();
    for (const std::string_view other : excludedTypes) {
      excluded = excluded || type.compare(other, true) == 0;
    }
    if (!excluded && list.addResource()) list.setResource(0, resource);
  }
  return true;
}

// Lists up to two resources for one table row, the database first. Listing the database also means
// it is stored by the time analyzeTableResource looks for it, as that method links only to a
// stored one.
void RepositoryImpactAnalysisImpl::addDataResources(const ZrResourceManager& manager,
                                                    ListedResources& listed, const ZrbString& dsn,
                                                    const ZrbString& catalog,
                                                    const ZrbString& schema, const ZrbString& table,
                                                    bool displayNameOrDsn) {
  // "ODBC" is the starting value, used when getDsnType does not set another. The result of that
  // call is not examined; only an empty type afterwards rules out the database.
  ZrbString dsnType = "ODBC";
  manager.getDsnType(dsn, dsnType);
  ZrbString identity;
  if (!dsn.isEmpty() && !dsnType.isEmpty()) {
    ZrbString display;
    // Without a display name the DSN itself becomes the name when displayNameOrDsn is set,
    // otherwise the name is empty. The identity is not affected by this choice.
    if (!manager.getDsnDisplayName(dsn, display)) display = displayNameOrDsn ? dsn : ZrbString("");
    if (manager.makeDatabaseIdentity(dsn, dsnType, identity)) {
      listed.push_back({display, "Database", identity,
                        earlierNames(manager, identity, dsn, dsnType, "", "", "")});
    }
  }
  // Cleared so that the table's identity does not start from the database's. The table is tried
  // even when the DSN is empty; makeTableIdentity decides whether the parts suffice.
  identity = "";
  if (manager.makeTableIdentity(dsn, dsnType, catalog, schema, table, identity)) {
    listed.push_back({table, "Table", identity,
                      earlierNames(manager, identity, dsn, dsnType, catalog, schema, table)});
  }
}

// --- The four analyses -----------------------------------------------------------------------
//
// Each reads all it needs of the object first (the object's rows, the rules and custom metrics
// they name) into a list of resources to be; only when every read has succeeded are those
// resources found or made and the dependencies merged.

namespace {

// Every value of every column named column, row by row, as ids; false when rows is null or the
// cursor fails part way (rows is released).
bool readIds(ReposDataAccessCursor* rows, std::string_view column, std::vector<int>& ids) {
  // Takes ownership of the cursor, so callers can pass a store's result straight in and it is
  // released on every path.
  const ReposCursorPtr cursor(rows);
  return cursor != nullptr && readEveryRow(*cursor, [&](ReposDataAccessCursor& row) {
           // All columns are scanned because a listing may carry the same column name more than
           // once. A row with two matching columns holding 4 and 9 adds both, in that order;
           // repeated ids are kept.
           for (int i = 0; i < row.getNumCols(); ++i) {
             if (row.getColName(i).compare(column, false) == 0) ids.push_back(row.getInt(i));
           }
           return true;
         });
}

// The non-empty texts of the named column; false as readIds.
bool readTexts(ReposDataAccessCursor* rows, std::string_view column,
               std::vector<ZrbString>& texts) {
  const ReposCursorPtr cursor(rows);
  // The null test must precede the column lookup, which dereferences the cursor. Unlike readIds,
  // this reads one column, whose index is found once before the walk.
  if (cursor == nullptr) return false;
  const int index = cursorColumn(*cursor, column);
  return readEveryRow(*cursor, [&](ReposDataAccessCursor& row) {
    ZrbString value = row.getString(index);
    if (!value.isEmpty()) texts.push_back(std::move(value));
    return true;
  });
}

}  // namespace

// Reads the task's rule ids, then the rules and their event documents, and only then makes
// resources: the rules first, then whatever the documents name.
bool RepositoryImpactAnalysisImpl::analyzeTask(ZrResource* subject, const ZrbString& repositoryRef,
                                               const ZrbString& id) {
  // Taken at the start so that the check before recording covers the whole analysis, including
  // failures that a called method counts without its result being used.
  const unsigned before = failures_;
  const ZrReleasePtr<MonitorRDAImpl> store(repository_->newMonitorStore());
  if (store == nullptr) return false;
  const int taskId = id.asInt();
  std::vector<int> ruleIds;
  if (!readIds(store->getTaskRules(taskId), "RU_ID", ruleIds)) {
    failFromDataAccess();
    return false;
  }
  ListedResources rules;
  std::vector<ZrbString> documents;
  if (!addDependentBusinessRules(repositoryRef, ruleIds, rules) ||
      !addDependentEventObjects(taskId, ruleIds, documents)) {
    return false;
  }
  ZrResourceListImpl list;
  if (!addListed(rules, list)) return false;
  // A document that cannot be read adds nothing; the others are still read.
  for (const ZrbString& document : documents) addResourcesFromEvent(list, document);
  // The results of reading the documents are ignored above, so a lookup or insert that failed
  // there shows only in the counter. Recording the shorter list would remove dependencies that are
  // still in use.
  if (failures_ != before) return false;
  return setResourceDependencies(subject, &list);
}

// A rule uses custom metrics and fields. Metrics need a further query each to find their uuid and
// name, while fields are listed from their names alone.
bool RepositoryImpactAnalysisImpl::analyzeRule(ZrResource* subject, const ZrbString& repositoryRef,
                                               const ZrbString& id) {
  const unsigned before = failures_;
  const ZrReleasePtr<CommonRDAImpl> store(repository_->newCommonStore());
  if (store == nullptr) return false;
  const int ruleId = id.asInt();
  std::vector<ZrbString> metrics;
  std::vector<ZrbString> fields;
  // Each read is checked before the next, which would replace the data access's reason.
  if (!readTexts(store->getRuleCustomMetrics(ruleId), "CM_ID", metrics) ||
      !readTexts(store->getRuleFields(ruleId), "FI_NAME", fields)) {
    failFromDataAccess();
    return false;
  }
  ListedResources listed;
  // The metric ids were read to the end beforehand, so these queries do not run in the middle of
  // that walk. The first failed one ends the analysis with nothing recorded.
  for (const ZrbString& metric : metrics) {
    if (!addCustomMetricResource(*store, repositoryRef, metric, listed)) return false;
  }
  for (const ZrbString& field : fields) addFieldResource(repositoryRef, field, listed);
  ZrResourceListImpl list;
  if (!addListed(listed, list) || failures_ != before) return false;
  return setResourceDependencies(subject, &list);
}

// The repository reference is unused because database and table identities are built from the
// connection and table columns, not from the repository.
bool RepositoryImpactAnalysisImpl::analyzeDataExploration(ZrResource* subject,
                                                          const ZrbString& /*repositoryRef*/,
                                                          const ZrbString& id) {
  const unsigned before = failures_;
  const ZrReleasePtr<ExplorerRDAImpl> store(repository_->newExplorerStore());
  if (store == nullptr) return false;
  const ReposCursorPtr tables(store->getProjectTables(id.asInt()));
  const ManagerPtr manager(createZrResourceManager());
  ListedResources listed;
  // The column indexes are worked out once, when the lambda is created. That happens only after
  // the null test has passed, so the captures can dereference the cursor; moving them ahead of the
  // test would break this.
  if (tables == nullptr ||
      !readEveryRow(*tables, [&, connection = cursorColumn(*tables, "CON_CNSTR"),
                              catalog = cursorColumn(*tables, "TBL_CAT"),
                              schema = cursorColumn(*tables, "TBL_SCH"),
                              table = cursorColumn(*tables, "TBL_NM")](ReposDataAccessCursor& row) {
        if (manager != nullptr) {
          addDataResources(*manager, listed, row.getString(connection), row.getString(catalog),
                           row.getString(schema), row.getString(table), true);
        }
        return true;
      })) {
    failFromDataAccess();
    return false;
  }
  ZrResourceListImpl list;
  if (!addListed(listed, list) || failures_ != before) return false;
  return setResourceDependencies(subject, &list);
}

bool RepositoryImpactAnalysisImpl::analyzeProfileJob(ZrResource* subject,
                                                     const ZrbString& repositoryRef,
                                                     const ZrbString& id) {
  const unsigned before = failures_;
  // Filled first with the resources to keep, because setResourceDependencies removes what the list
  // lacks. A "File" resource that is kept and then found again among the job's tables still
  // appears once, through the contains test in addResourceToList.
  ZrResourceListImpl list;
  // What the job uses that its analysis does not make itself stays.
  if (!addRetainedResources(subject, kProfileJobTypes, list)) return false;
  const ZrReleasePtr<ProfileRDAImpl> store(repository_->newProfileStore());
  if (store == nullptr) return false;
  const int jobId = id.asInt();
  std::vector<int> ruleIds;
  if (!readIds(store->getProfileJobRules(jobId), "BR_ID", ruleIds)) {
    failFromDataAccess();
    return false;
  }
  ListedResources listed;
  // The order matters: rules and tables are only read into listed, and addListed, which may store
  // resources, runs last and only if both reads succeeded.
  if (!addDependentBusinessRules(repositoryRef, ruleIds, listed) ||
      !addProfileJobTables(repositoryRef, jobId, listed) || !addListed(listed, list) ||
      failures_ != before) {
    return false;
  }
  return setResourceDependencies(subject, &list);
}

// Lists the databases, tables and files behind the job's source tables, followed by the custom
// metrics of those tables. It opens its own profile store, and a common store for looking up the
// metrics.
bool RepositoryImpactAnalysisImpl::addProfileJobTables(const ZrbString& repositoryRef, int jobId,
                                                       ListedResources& listed) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Adding profile job tables.");
  const ZrReleasePtr<ProfileRDAImpl> store(repository_->newProfileStore());
  const ZrReleasePtr<CommonRDAImpl> common(repository_->newCommonStore());
  if (store == nullptr || common == nullptr) return false;
  const ReposCursorPtr tables(store->getProfileJobSourceTables(jobId));
  if (tables == nullptr) {
    failFromDataAccess();
    return false;
  }
  const ManagerPtr manager(createZrResourceManager());
  // Without a manager no identity can be made, so the method succeeds with nothing listed and
  // skips the metrics as well.
  if (manager == nullptr) return true;
  const int dsnColumn = cursorColumn(*tables, "DSN_CONN");
  const int catalogColumn = cursorColumn(*tables, "TBL_CAT");
  const int schemaColumn = cursorColumn(*tables, "TBL_SCH");
  const int tableColumn = cursorColumn(*tables, "TBL_NAME");
  const int fileColumn = cursorColumn(*tables, "FNAME");
  const int kindColumn = cursorColumn(*tables, "DSN_TEXT");
  const int idColumn = cursorColumn(*tables, "TBL_ID");
  // The custom metrics of a table: the first CM_ID column of each row of a listing.
  const auto addMetrics = [&](ReposDataAccessCursor* listing) {
    // Owns the listing passed in, and collects its ids completely before looking any metric up.
    const ReposCursorPtr rows(listing);
    // The index stays at -1 for a null listing, which avoids dereferencing it; the test below then
    // reports the failure.
    const int metricColumn = rows == nullptr ? -1 : cursorColumn(*rows, "CM_ID");
    std::vector<ZrbString> metrics;
    if (rows == nullptr || !readEveryRow(*rows, [&](ReposDataAccessCursor& row) {
          if (metricColumn >= 0) metrics.push_back(row.getString(metricColumn));
          return true;
        })) {
      failFromDataAccess();
      return false;
    }
    for (const ZrbString& metric : metrics) {
      if (!metric.isEmpty() && !addCustomMetricResource(*common, repositoryRef, metric, listed)) {
        return false;
      }
    }
    return true;
  };
  // The metrics are read once the table rows are, each listing checked before the next read.
  std::vector<int> tableIds;
  if (!readEveryRow(*tables, [&](ReposDataAccessCursor& row) {
        // Trimmed so that a value padded with blanks, such as "N  ", still matches its one-letter
        // case.
        const ZrbString kind = row.getString(kindColumn).trim();
        const ZrbString table = row.getString(tableColumn);
        if (kind == "N" || kind == "D" || kind == "S") {
          addDataResources(*manager, listed, row.getString(dsnColumn), row.getString(catalogColumn),
                           row.getString(schemaColumn), table, true);
        } else if (kind == "Y") {
          const ZrbString file = row.getString(fileColumn);
          // The table's name goes in with the path, and whatever name holds after makeFileIdentity
          // becomes the resource's name.
          ZrbString name = table;
          ZrbString identity;
          if (file.isEmpty()) {
            // A missing file name, like the kinds below that give no resource, is logged and does
            // not fail the analysis.
            ZR_LOG(logger_, ZR_LOG_WARNING,
                   "Found file based table without filename for lineage of profile.");
          } else if (manager->makeFileIdentity(file, name, identity)) {
            listed.push_back({name, "File", identity});
          }
        } else if (kind == "C") {
          ZR_LOG(logger_, ZR_LOG_INFO,
                 "Found table global category (Collection) in profile, not recording lineage");
        } else if (kind.isEmpty()) {
          ZR_LOG(logger_, ZR_LOG_INFO, "Unable to determine Lineage DNS Type for profile");
        } else {
          ZR_LOG(logger_, ZR_LOG_INFO, "Unable to determine Lineage DNS Type(\"%s\") for profile",
                 kind);
        }
        // Kept for every row whatever its kind, so a table that yields no resource of its own
        // still contributes its custom metrics.
        tableIds.push_back(row.getInt(idColumn));
        return true;
      })) {
    failFromDataAccess();
    return false;
  }
  for (const int tableId : tableIds) {
    // The second listing depends on the job as well as the table. It is requested only after the
    // first has been read and its metrics looked up, so a failure's reason is not replaced by a
    // later read.
    if (!addMetrics(store->getProfileJobTableMetrics(tableId)) ||
        !addMetrics(store->getProfileJobTableMetricFieldMaps(jobId, tableId))) {
      return false;
    }
  }
  return true;
}

// --- Recording ---------------------------------------------------------------------------------

bool RepositoryImpactAnalysisImpl::addResourceDependencies(ZrResource* subject,
                                                           ZrResourceList* list, bool replace) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Adding resource dependencies.");
  if (metadataStore_ == nullptr) return false;
  const int subjectId = idOf(*subject);
  // What the subject uses now, each id with whether the list keeps it.
  std::vector<int> existing;
  {
    // The inner block releases this cursor before the lookups, inserts and transaction that
    // follow.
    const ReposCursorPtr rows(listing(ResourceListing::kUsedBy, subjectId, ZrbString()));
    if (rows == nullptr) {
      failFromDataAccess();
      return false;
    }
    int step;
    while ((step = rows->next()) == kReposCursorRow) existing.push_back(rows->getInt(kResourceId));
    // The loop stops at anything other than a row, and only the end marker proves the set
    // complete. With a partial set, a dependency already recorded would look new and be inserted
    // again.
    if (step != kReposCursorEnd) {
      failFromDataAccess();
      return false;
    }
  }
  // For example, if the subject uses 3, 5 and 8 and the list resolves to 5, 8, 11 and 11, then 5
  // and 8 become true and 11 is added once. With replace, 3 is removed; without it, 3 stays.
  std::unordered_map<int, bool> kept;
  for (const int id : existing) kept.emplace(id, false);
  std::vector<int> toAdd;
  std::unordered_set<int> added;
  // The whole list, wherever a host's walk or a contains() left its position.
  list->reset();
  while (list->next()) {
    ZrResource* entry = list->getResource();
    const unsigned before = failures_;
    // Entries are matched by the stored resource of their type and identity, so one that is not
    // stored yet is made here. This runs before the transaction below and is not part of it.
    const ZrReleasePtr<ZrResource> stored(
        createResource(entry->getName(), entry->getType(), entry->getIdentity()));
    if (failures_ != before) return false;
    // Null without a new failure means the resource could not be made; the entry is passed over
    // and the rest of the list still counts.
    if (stored == nullptr) continue;
    const int id = idOf(*stored);
    if (const auto found = kept.find(id); found != kept.end()) {
      found->second = true;
    } else if (added.insert(id).second) {
      toAdd.push_back(id);
    }
  }
  std::vector<int> toRemove;
  if (replace) {
    for (const int id : existing) {
      // Each existing id was given an entry above, so this lookup does not add one.
      if (!kept[id]) toRemove.push_back(id);
    }
  }
  // An object analysed again with unchanged dependencies ends here, without opening a transaction.
  if (toAdd.empty() && toRemove.empty()) return true;
  // Removals first, then additions, all or none.
  return inOneTransaction([&] {
    for (const int id : toRemove) {
      if (!metadataStore_->deleteDependency(subjectId, id)) {
        // The reason is recorded at the point of failure, which raises failures_ and so tells
        // inOneTransaction that the body has explained itself.
        failFromDataAccess();
        return false;
      }
    }
    for (const int id : toAdd) {
      if (!metadataStore_->insertDependency(subjectId, id)) {
        failFromDataAccess();
        return false;
      }
    }
    return true;
  });
}

bool RepositoryImpactAnalysisImpl::analyzeTableResource(ZrResource* resource) {
  // A nonzero date means the table was handled before. Null resources and other types also count
  // as success, so the caller can pass each entry of a mixed list.
  if (resource == nullptr || resource->getAnalysisDate().asDouble() != 0) return true;
  if (resource->getType().compare("Table", true) != 0) return true;
  ZrResourceListImpl database;
  const ZrbString identity = resource->getIdentity();
  // An empty identity yields a null manager, so the single test below covers both cases and the
  // database list stays empty.
  const ManagerPtr manager(identity.isEmpty() ? nullptr : createZrResourceManager());
  ZrbString dsn, dsnType, catalog, schema, table, databaseIdentity;
  if (manager != nullptr &&
      manager->parseTableIdentity(identity, dsn, dsnType, catalog, schema, table) &&
      !dsn.isEmpty() && manager->makeDatabaseIdentity(dsn, dsnType, databaseIdentity)) {
    // Linked only to a database stored already: it is never made here.
    const ZrReleasePtr<ZrResource> stored(getResource("Database", databaseIdentity));
    if (stored != nullptr && database.addResource()) database.setResource(0, stored.get());
  }
  // Adds without replacing, so whatever the table already uses is kept. With an empty list nothing
  // changes and the table is still stamped, which means it is not tried again.
  if (!addResourceDependencies(resource, &database, false)) return false;
  // Stamped last: if recording the link fails, the date stays unset and a later analysis that
  // lists this table tries again.
  return setResourceAnalysisDate(resource, ZrbDate::currentDate());
}
