#ifndef ZORVANEX_SERVICES_IMPACT_ANALYSIS_IMPL_H_
#define ZORVANEX_SERVICES_IMPACT_ANALYSIS_IMPL_H_

#include <memory>
#include <source_location>
#include <string_view>

#include "dataaccess/repos_data_access.h"
#include "platform/log/zr_log.h"
#include "services/resource_list_impl.h"
#include "stores/core/meta_rdaimpl.h"
#include "zorvanex/zr_impact_analysis.h"
#include "zorvanex/zr_metadata_store.h"
#include "zorvanex/zr_repository.h"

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
  RepositoryImpactAnalysisImpl(Repository* repository, ReposDataAccess* dataAccess);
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
  // A resource read from an IMPRCS row (RCS_ID, RCS_NM, RCS_IDTY, RCS_TYPE, RCS_ADAT) into
  // target, then resolved and its macro flag set.
  void readResource(ReposDataAccessCursor& row, ZrResourceImpl& target);
  // The first row of rows as a new resource; null without a row. Releases rows.
  ZrResourceImpl* firstResource(ReposDataAccessCursor* rows);
  // Sets the location and the resolved flag through the installed resolver, if any.
  void resolve(ZrResourceImpl& resource);
  // The stored resource of the given one's (type, identity); null when there is none.
  ZrResource* storedResource(ZrResource* resource);
  // The resource of (type, identity), made when it is not stored.
  ZrResource* findOrCreate(const ZrbString& name, const ZrbString& type, const ZrbString& identity);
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

  Repository* repository_;
  ReposDataAccess* dataAccess_;
  MetadataRepositoryDataAccess* metadataStore_;
  // The same store as this library's class, when it is one: its listings read rows as they come.
  MetadataRDAImpl* listings_;
  ZrbString lastError_;
  ZrResourceResolver* resolver_ = nullptr;
  ZrLogger* logger_;
  std::unique_ptr<LineageStatements> statements_;
  // Failures recorded so far: a transaction's body that failed with its own reason adds one.
  unsigned failures_ = 0;
};

#endif  // ZORVANEX_SERVICES_IMPACT_ANALYSIS_IMPL_H_
