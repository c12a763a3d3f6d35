#ifndef ZORVANEX_SERVICES_IMPACT_ANALYSIS_IMPL_H_
#define ZORVANEX_SERVICES_IMPACT_ANALYSIS_IMPL_H_

#include <memory>
#include <source_location>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "admin/repository_door.h"
#include "dataaccess/repos_data_access.h"
#include "platform/log/zr_log.h"
#include "services/resource_list_impl.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "zorvanex/zr_impact_analysis.h"
#include "zorvanex/zr_metadata_store.h"

class CommonRepositoryDataAccess;
class ZrResourceManager;

// The impact analysis over a metadata store of its own (taken from the repository at
// construction, released with the analysis) and the repository's data access, on which it runs
// the statements no store operation covers (removals and renames). Failures keep their reason as
// the last error and log it at level 5 on "ZR.Repos.ReposAdmin.Lineage".
class RepositoryImpactAnalysisImpl final : public RepositoryImpactAnalysis {
 public:
  // repository and dataAccess are not owned and must outlive the analysis; dataAccess is the
  // repository's own. A null repository gives an analysis without a store: the removals answer
  // true without doing anything, the lookups null, the lists empty.
  RepositoryImpactAnalysisImpl(RepositoryDoor* repository, ReposDataAccess* dataAccess);
  ~RepositoryImpactAnalysisImpl() override;
  RepositoryImpactAnalysisImpl(const RepositoryImpactAnalysisImpl&) = delete;
  RepositoryImpactAnalysisImpl& operator=(const RepositoryImpactAnalysisImpl&) = delete;

  void release() override;
  ZrResourceList* getUsedByResources(ZrResource* resource) override;
  ZrResourceList* getDependentResources(ZrResource* resource) override;
  ZrResourceList* getDependentResourcesByType(ZrResource* resource, const ZrbString& type) override;
  ZrResourceList* getResourcesByType(const ZrbString& type) override;
  bool reservedQuery() override;
  bool removeUnusedResources() override;
  bool removeAllResources() override;
  ZrResource* getResource(const ZrbString& type, const ZrbString& identity) override;
  bool setResourceDependencies(ZrResource* subject, ZrResourceList* list) override;
  ZrResourceList* createResourceList() override;
  ZrResource* createResource(const ZrbString& name, const ZrbString& type,
                             const ZrbString& identity) override;
  bool deleteResource(ZrResource* resource) override;
  bool setResourceAnalysisDate(ZrResource* resource, const ZrbDate& date) override;
  ZrbString getLastError() override;

  ZrResource* getObjectResource(const ZrbString& repositoryRef, const ZrbString& objectType,
                                const ZrbString& name, const ZrbString& id,
                                const ZrbString& uuid) override;
  bool analyzeObject(ZrResource* subject, const ZrbString& repositoryRef,
                     const ZrbString& objectType, const ZrbString& id,
                     const ZrbString& uuid) override;
  void setResourceResolver(ZrResourceResolver* resolver) override;
  bool removeDependentResources(ZrResource* resource) override;
  ZrResource* getDataResource(ZrDataReference* reference) override;
  bool renameResource(const ZrbString& type, const ZrbString& identity,
                      const ZrbString& newName) override;
  bool removeResourceIfNotUsed(ZrResource* resource) override;

  // Whether text holds a macro: "%%", and after those two characters another "%%".
  static bool hasMacro(std::string_view text);

  // --- Steps of the analyses, reachable here for their tests; hosts never see this class. ---
  // Adds the resources one event-data document names to list (see impact_analysis_events.cpp).
  // False only when the text cannot be read as XML (or is too long to be one); true also when no
  // resource manager can be had (nothing read).
  bool addResourcesFromEvent(ZrResourceListImpl& list, const ZrbString& eventText);
  // The "File" resource of a log file: directory and file name joined (a '/' put between them
  // when the directory ends in neither '/' nor ''). False when both are empty or no identity
  // can be made.
  bool addLogFileResource(const ZrResourceManager& manager, const ZrbString& directory,
                          const ZrbString& fileName, ZrbString& name, ZrbString& type,
                          ZrbString& identity);
  // The first macro of text replaced by its configuration option's value (nothing when the option
  // does not exist, which sets missing). False, out untouched, when text holds no macro.
  static bool resolveMacro(const ZrbString& text, ZrbString& out, bool& missing);
  // Every macro replaced, pass after pass, a value holding a macro resolved by the next pass.
  // False, out untouched, when text holds no macro; false with out as that pass left it when an
  // option is missing or after kMaxMacroPasses passes.
  static bool resolveMacros(const ZrbString& text, ZrbString& out);
  static constexpr int kMaxMacroPasses = 32;
  // The resource the identity names once its macros are resolved, found or made; null when the
  // identity holds no macro, an option is missing, or the resolved identity cannot be stored (a
  // "Database" or "Table" identity that does not parse, one over 255 bytes).
  ZrResource* getMacroResolvedResource(const ZrbString& type, const ZrbString& identity);

 private:
  class LineageStatements;
  using Where = std::source_location;

  // The one list query of the four: a new list of the rows of the listing for resource's id (and
  // type, where it takes one); a failed query keeps its reason. Empty without a store, or without
  // a resource for a listing that needs one (RL1161). Null only when memory is exhausted.
  ZrResourceListImpl* listOf(ResourceListing which, ZrResource* resource, const ZrbString& type,
                             Where where = Where::current());
  // The rows of a listing, read as they come where the store allows it.
  ReposDataAccessCursor* listing(ResourceListing which, int id, const ZrbString& type);
  // The columns of a resource row as the metadata store's resource reads and listings give it
  // (SELECT RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT).
  enum ResourceColumn : int {
    kResourceId = 0,
    kResourceName = 1,
    kResourceIdentity = 2,
    kResourceType = 3,
    kResourceDate = 4,
  };
  // A resource read from an IMPRCS row (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT) into
  // target, then resolved and its macro flag set.
  void readResource(ReposDataAccessCursor& row, ZrResourceImpl& target);
  // Resolves target and sets its macro flag, once its columns are set.
  void finishResource(ZrResourceImpl& target);
  // A new resource holding the row just inserted with these values (no analysis date), as
  // readResource would read it back; null when memory is exhausted.
  ZrResourceImpl* insertedResource(int id, const ZrbString& name, const ZrbString& identity,
                                   const ZrbString& type);
  // The first row of rows as a new resource; null without a row, and when the read fails (its
  // reason kept). Releases rows.
  ZrResourceImpl* firstResource(ReposDataAccessCursor* rows);
  // Sets the location and the resolved flag through the installed resolver, if any.
  void resolve(ZrResourceImpl& resource);
  // The stored resource of the given one's (type, identity); null when there is none.
  ZrResource* storedResource(ZrResource* resource);
  // The resource of (type, identity), made when it is not stored.
  ZrResource* findOrCreate(const ZrbString& name, const ZrbString& type, const ZrbString& identity);
  // --- Object analysis (impact_analysis_objects.cpp) ---
  using Analysis = bool (RepositoryImpactAnalysisImpl::*)(ZrResource* subject,
                                                          const ZrbString& repositoryRef,
                                                          const ZrbString& id);
  struct AnalyzedType;
  static const AnalyzedType* analyzedType(const ZrbString& type);
  bool analyzeTask(ZrResource* subject, const ZrbString& repositoryRef, const ZrbString& id);
  bool analyzeRule(ZrResource* subject, const ZrbString& repositoryRef, const ZrbString& id);
  bool analyzeDataExploration(ZrResource* subject, const ZrbString& repositoryRef,
                              const ZrbString& id);
  bool analyzeProfileJob(ZrResource* subject, const ZrbString& repositoryRef, const ZrbString& id);
  // What each earlier rules of identities (createEarlierZrResourceManager, the latest first) made
  // of a data resource's DSN, where they made another identity or database display name than the
  // current rules: the identity the resource may be stored under and, for a database, the display
  // name it may be named by; an empty identity where they made the same. With the display name
  // the resource has now.
  struct EarlierName {
    ZrbString identity;
    ZrbString displayName;
  };
  struct EarlierNames {
    EarlierName made[2];
    ZrbString currentDisplayName;
  };
  static EarlierNames earlierNames(const ZrResourceManager& manager, const ZrbString& identity,
                                   const ZrbString& dsn, const ZrbString& dsnType,
                                   const ZrbString& catalog, const ZrbString& schema,
                                   const ZrbString& table);
  // The id of the resource stored under (type, identity) in *id, 0 when there is none, and its
  // name in *name when asked; false when the lookup failed (its reason kept). No resource is
  // made, so the resolver is not asked.
  bool storedId(const ZrbString& type, const ZrbString& identity, int* id,
                ZrbString* name = nullptr);
  // A resource stored under an earlier identity is given identity, and the current display name
  // where it is still named by the earlier one, unless a resource of identity is stored already;
  // a resource stored under identity and still named by an earlier display name is given the
  // current one. So it is found by what it has now, never stored a second time, and no longer
  // holds what the earlier rules kept of a password. The lookups come first, so that a resource
  // found as it is takes no write lock. False only when a lookup or an update failed (its reason
  // kept).
  bool renewEarlierResource(const ZrbString& type, const ZrbString& identity,
                            const EarlierNames& earlier);
  // A resource an analysis has read that its object uses: found or made only once every read of
  // the object has succeeded.
  struct ListedResource {
    ListedResource(ZrbString name, ZrbString type, ZrbString identity, EarlierNames earlier = {})
        : name(std::move(name)),
          type(std::move(type)),
          identity(std::move(identity)),
          earlier(std::move(earlier)) {}
    ZrbString name;
    ZrbString type;
    ZrbString identity;
    EarlierNames earlier;
  };
  using ListedResources = std::vector<ListedResource>;
  // Appends the stored resource of (name, type, identity), made when it is not stored, unless the
  // list holds its identity already. Nothing for an empty identity or a resource that cannot be
  // made; false only when a lookup or insert failed (its reason kept).
  bool addResourceToList(ZrResourceListImpl& list, const ZrbString& name, const ZrbString& type,
                         const ZrbString& identity);
  // addResourceToList of each listed resource, in order, each renewed first when stored under an
  // earlier identity.
  bool addListed(const ListedResources& listed, ZrResourceListImpl& list);
  // The reads of the analyses: false, with the reason kept, when a query or a cursor step fails.
  bool addDependentBusinessRules(const ZrbString& repositoryRef, const std::vector<int>& ruleIds,
                                 ListedResources& listed);
  // The event-data documents of the task's rules.
  bool addDependentEventObjects(int taskId, const std::vector<int>& ruleIds,
                                std::vector<ZrbString>& documents);
  bool addCustomMetricResource(CommonRepositoryDataAccess& store, const ZrbString& repositoryRef,
                               const ZrbString& metricId, ListedResources& listed);
  void addFieldResource(const ZrbString& repositoryRef, const ZrbString& fieldName,
                        ListedResources& listed);
  bool addRetainedResources(ZrResource* subject, std::span<const std::string_view> excludedTypes,
                            ZrResourceListImpl& list);
  // The "Database" resource of a DSN (named by its display name, or by fallbackName when there is
  // none) unless the DSN is empty, then the "Table" resource of (catalog, schema, table) when its
  // identity can be made.
  void addDataResources(const ZrResourceManager& manager, ListedResources& listed,
                        const ZrbString& dsn, const ZrbString& catalog, const ZrbString& schema,
                        const ZrbString& table, bool displayNameOrDsn);
  bool addProfileJobTables(const ZrbString& repositoryRef, int jobId, ListedResources& listed);
  // The list merged into the subject's dependencies in one transaction: replacing (what is not
  // listed goes) or adding. The list is walked from its start.
  bool addResourceDependencies(ZrResource* subject, ZrResourceList* list, bool replace);
  // A "Table" resource never analysed is linked once to its database, when that is stored, and
  // stamped as analysed.
  bool analyzeTableResource(ZrResource* resource);
  // The file resource of a path ("jobname", "varfile", a "prog" without URI).
  bool addFileResource(const ZrResourceManager& manager, ZrResourceListImpl& list,
                       const ZrbString& path);
  // The resource the host's resolver reports for reference, added to list.
  bool addResolvedReference(ZrResourceListImpl& list, const ZrbString& reference);
  // The log-file resource of (directory, file name) added to list.
  bool addLogFile(const ZrResourceManager& manager, ZrResourceListImpl& list,
                  const ZrbString& directory, const ZrbString& fileName);

  // A resource's id as the repository keeps it.
  static int idOf(ZrResource& resource);
  // Runs body in one data-access transaction; a failure that body did not explain is reported
  // with the data access's text.
  template <typename Body>
  bool inOneTransaction(Body&& body, Where where = Where::current());

  // The failure convention: reason kept as the last error and, when not empty, logged at level 5.
  void fail(const ZrbString& reason, Where where = Where::current());
  // The same with the reason of the last failed statement on the data access (its general text
  // when it kept none).
  void failFromDataAccess(Where where = Where::current());
  // A missing or invalid argument: RL1161.
  void failMissingArgument(Where where = Where::current());
  // A line at level (1 for progress).
  void note(int level, const ZrbString& text, Where where = Where::current());

  RepositoryDoor* repository_;
  ReposDataAccess* dataAccess_;
  // Its listings read rows as they come.
  MetadataRDAImpl* metadataStore_;
  ZrbString lastError_;
  ZrResourceResolver* resolver_ = nullptr;
  ZrLogger* logger_;
  std::unique_ptr<LineageStatements> statements_;
  // Failures recorded so far: a transaction's body that failed with its own reason adds one.
  unsigned failures_ = 0;
};

#endif  // ZORVANEX_SERVICES_IMPACT_ANALYSIS_IMPL_H_
