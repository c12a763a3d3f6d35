// The impact analysis: lineage resources (IMPRCS) found, made, listed, renamed and removed, and the
// dependencies between them (IMPDEP). A dependency row (RCS_ID = r, RCS_USED = s) says that the
// subject s uses the resource r.

#include "services/impact_analysis_impl.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>

#include "platform/base/zrb_format.h"
#include "platform/messages/zrb_messages.h"
#include "platform/reposres/zr_resource_manager.h"
#include "services/lineage_statements.h"
#include "stores/kit/store_tables.h"
#include "stores/metadata/meta_rdaimpl.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

constexpr const char* kStillUsed = "The resource could not be deleted.  It is still a dependency.";
constexpr const char* kNotFoundToRename = "The impact resource could not be found to rename.";

using ManagerPtr = ZrReleasePtr<ZrResourceManager>;

}  // namespace

// Without a repository there is no metadata store, which is why methods that use metadataStore_
// test it first. The store is this object's own and is given back in the destructor, while
// dataAccess is only borrowed.
RepositoryImpactAnalysisImpl::RepositoryImpactAnalysisImpl(RepositoryDoor* repository,
                                                           ReposDataAccess* dataAccess)
    : repository_(repository),
      dataAccess_(dataAccess),
      metadataStore_(repository != nullptr ? repository->newMetadataStore() : nullptr),
      lastError_(""),
      logger_(zrlogGetLogger("ZR.Repos.ReposAdmin.Lineage")),
      statements_(std::make_unique<LineageStatements>(dataAccess)) {}

// The smart pointer gives up the statements' object before that object's own release() is called;
// calling release() through a pointer that still owned it would end its life twice.
RepositoryImpactAnalysisImpl::~RepositoryImpactAnalysisImpl() {
  if (metadataStore_ != nullptr) metadataStore_->release();
  // The statements' object forgets the data access; the repository keeps it open.
  statements_.release()->release();
}

// The object must come from new, and the caller must not touch it afterwards.
void RepositoryImpactAnalysisImpl::release() { delete this; }

// The text stays after a later success, so it says something only right after a call that failed.
ZrbString RepositoryImpactAnalysisImpl::getLastError() { return lastError_; }

bool RepositoryImpactAnalysisImpl::reservedQuery() { return false; }

// --- Failure convention and log lines --------------------------------------------------------

void RepositoryImpactAnalysisImpl::note(int level, const ZrbString& text, Where where) {
  // The text is passed as an argument and not as the format, so percent signs in it, such as those
  // of a %%NAME%% macro, are printed as they are.
  logMessage(logger_, level, zrLogBaseName(where.file_name()), static_cast<int>(where.line()), "%s",
             text);
}

// The count is what separates "not stored" from "could not look": both come back as null, so
// callers keep failures_ before a lookup and compare it afterwards. An empty reason is not logged,
// but it is still counted and still replaces the last error.
void RepositoryImpactAnalysisImpl::fail(const ZrbString& reason, Where where) {
  ++failures_;
  lastError_ = reason;
  if (!lastError_.isEmpty()) note(ZR_LOG_ERROR, lastError_, where);
}

void RepositoryImpactAnalysisImpl::failFromDataAccess(Where where) {
  // The data access's last error is preferred and its error message is the fallback. Without a
  // data access the reason stays unset, yet the failure is counted.
  ZrbString reason;
  if (dataAccess_ != nullptr) {
    reason = dataAccess_->getLastError();
    if (reason.isEmpty()) reason = dataAccess_->getErrorMessage();
  }
  fail(reason, where);
}

// The caller's file and line go into the message text as well as into the log line.
void RepositoryImpactAnalysisImpl::failMissingArgument(Where where) {
  fail(zrb_get_message(zrLogBaseName(where.file_name()), static_cast<int>(where.line()),
                       kCatalogRepositoryLibrary, ZRMSG_RL_MISSING_OBJECT),
       where);
}

// --- Reading and resolving -------------------------------------------------------------------

bool RepositoryImpactAnalysisImpl::hasMacro(std::string_view text) {
  // Uses the same search as resolveMacro, so true here means that one call there will replace
  // something. "50%%" has no closing pair and is no macro, while "%%%%" counts as one with an
  // empty name.
  const size_t open = text.find("%%");
  return open != std::string_view::npos && text.find("%%", open + 2) != std::string_view::npos;
}

int RepositoryImpactAnalysisImpl::idOf(ZrResource& resource) { return resource.getId().asInt(); }

void RepositoryImpactAnalysisImpl::readResource(ReposDataAccessCursor& row,
                                                ZrResourceImpl& target) {
  // Fills all stored values before finishResource, because the resolver is asked with the name,
  // identity and type set here. A NULL date becomes a default ZrbDate instead of a converted zero.
  target.setId(row.getString(kResourceId));
  target.setName(row.getString(kResourceName));
  target.setIdentity(row.getString(kResourceIdentity));
  target.setType(row.getString(kResourceType));
  target.setAnalysisDate(row.isNull(kResourceDate) ? ZrbDate()
                                                   : ZrbDate(row.getDouble(kResourceDate)));
  finishResource(target);
}

// The shared last step for rows read and rows just inserted, so both kinds of object carry the
// same derived values. The macro mark comes from the stored identity, not from a resolved one.
void RepositoryImpactAnalysisImpl::finishResource(ZrResourceImpl& target) {
  resolve(target);
  target.setMacro(hasMacro(target.identity().view()));
}

ZrResourceImpl* RepositoryImpactAnalysisImpl::insertedResource(int id, const ZrbString& name,
                                                               const ZrbString& identity,
                                                               const ZrbString& type) {
  // A text read back as getString gives it: a NULL reads as an empty text.
  const auto stored = [](const ZrbString& text) { return text.isNull() ? ZrbString("") : text; };
  // Null means that memory ran out. The row is already stored by then, so a later lookup by type
  // and identity can still find it.
  ZrResourceImpl* resource = new (std::nothrow) ZrResourceImpl();
  if (resource == nullptr) return nullptr;
  // The id as the integer column reads as a text.
  resource->setId(ZrbDatavar(id).asString());
  resource->setName(stored(name));
  resource->setIdentity(stored(identity));
  resource->setType(stored(type));
  finishResource(*resource);
  return resource;
}

void RepositoryImpactAnalysisImpl::resolve(ZrResourceImpl& resource) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Setting resource location and isResolved.");
  // Without a resolver the name, location and resolved flag are left as they are, for databases
  // and tables too.
  if (resolver_ == nullptr) return;
  ZrbString name("");
  ZrbString location("");
  bool resolved = false;
  try {
    resolved = resolver_->resolveLocation(resource.getName(), resource.identity(),
                                          resource.getType(), name, location);
  } catch (...) {
    // Nothing of the host's crosses back: the resolver counts as having answered false.
    note(ZR_LOG_ERROR, zrbFormat("The resource resolver failed for %s resource \"%s\".",
                                 resource.getType(), resource.getName()));
    // The resolver may have filled these before it threw, so they are emptied to keep half an
    // answer out of the resource. resolved is still false, as the assignment never took place.
    name = "";
    location = "";
  }
  const ZrbString type = resource.getType();
  // Databases and tables count as resolved whatever the resolver answered, even when it threw.
  resource.setResolved(resolved || type.compare("Database", true) == 0 ||
                       type.compare("Table", true) == 0);
  // The resolver's name replaces the stored one in this object only; the row keeps its own. An
  // empty name or location means no answer and changes nothing.
  if (!name.isEmpty() && name.compare(resource.getName().view(), true) != 0) {
    resource.setName(name);
  }
  if (!location.isEmpty()) resource.setLocation(location);
}

ZrResourceImpl* RepositoryImpactAnalysisImpl::firstResource(ReposDataAccessCursor* rows) {
  // Takes over the cursor and releases it on each return, so callers must not use rows afterwards.
  const ZrReleasePtr<ReposDataAccessCursor> cursor(rows);
  if (cursor == nullptr) return nullptr;
  const int step = cursor->next();
  // A failed read is no "not stored": a caller would make the resource a second time.
  if (step == kReposCursorError) failFromDataAccess();
  if (step != kReposCursorRow) return nullptr;
  ZrResourceImpl* resource = new (std::nothrow) ZrResourceImpl();
  if (resource != nullptr) readResource(*cursor, *resource);
  return resource;
}

// --- Lookups ---------------------------------------------------------------------------------

ZrResource* RepositoryImpactAnalysisImpl::getResource(const ZrbString& type,
                                                      const ZrbString& identity) {
  // Null stands for not stored, for a failed read and for no store at all; a caller that must tell
  // a failure apart compares failures_. A non-null result belongs to the caller.
  if (metadataStore_ == nullptr) return nullptr;
  // The row is read once as it comes: no copy in memory first.
  ReposDataAccessCursor* rows = metadataStore_->resourceRow(identity, type).release();
  if (rows == nullptr) {
    failFromDataAccess();
    return nullptr;
  }
  return firstResource(rows);
}

ZrResource* RepositoryImpactAnalysisImpl::createResource(const ZrbString& name,
                                                         const ZrbString& type,
                                                         const ZrbString& identity) {
  // An existing row is returned as it is, and its stored name is kept even if name differs. The
  // lookup comes first so that a type and identity already stored are not inserted again.
  const unsigned before = failures_;
  if (ZrResource* existing = getResource(type, identity); existing != nullptr) return existing;
  // After a failed lookup the row may well exist, so nothing is inserted.
  if (metadataStore_ == nullptr || failures_ != before) return nullptr;
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Creating %s resource named \"%s\"", type, name);
  int id = -1;
  if (!metadataStore_->insertResource(name, identity, type, &id)) {
    failFromDataAccess();
    return nullptr;
  }
  // The row holds what was bound: the resource is made from those values, with no analysis date,
  // without reading the row back. A text with a NUL byte is read back, as an engine may keep only
  // the bytes before it.
  const auto whole = [](const ZrbString& text) {
    return text.view().find('\0') == std::string_view::npos;
  };
  if (whole(name) && whole(identity) && whole(type)) {
    return insertedResource(id, name, identity, type);
  }
  // Read back by id and not by identity, since the stored identity may be shorter than the one
  // that was bound and would then not match.
  ReposDataAccessCursor* rows = metadataStore_->resourceRow(id).release();
  if (rows == nullptr) {
    failFromDataAccess();
    return nullptr;
  }
  return firstResource(rows);
}

ZrResource* RepositoryImpactAnalysisImpl::findOrCreate(const ZrbString& name, const ZrbString& type,
                                                       const ZrbString& identity) {
  // The name matters only if a row has to be made. A failed lookup ends here, with its reason kept
  // as the last error.
  const unsigned before = failures_;
  if (ZrResource* existing = getResource(type, identity); existing != nullptr) return existing;
  if (failures_ != before) return nullptr;
  return createResource(name, type, identity);
}

// Tells the two cases apart that getResource merges: true with id 0 means not stored, false means
// the read failed. No resource is built and the resolver is not asked. metadataStore_ must not be
// null, and name is left alone when there is no row.
bool RepositoryImpactAnalysisImpl::storedId(const ZrbString& type, const ZrbString& identity,
                                            int* id, ZrbString* name) {
  *id = 0;
  const ReposCursorPtr rows(metadataStore_->resourceRow(identity, type));
  // A missing cursor is treated as a failed step, so both kinds of failure take the same path.
  const int step = rows == nullptr ? kReposCursorError : rows->next();
  if (step == kReposCursorError) {
    failFromDataAccess();
    return false;
  }
  if (step == kReposCursorRow) {
    *id = rows->getInt(kResourceId);
    if (name != nullptr) *name = rows->getString(kResourceName);
  }
  return true;
}

RepositoryImpactAnalysisImpl::EarlierNames RepositoryImpactAnalysisImpl::earlierNames(
    const ZrResourceManager& manager, const ZrbString& identity, const ZrbString& dsn,
    const ZrbString& dsnType, const ZrbString& catalog, const ZrbString& schema,
    const ZrbString& table) {
  // Collects what earlier rules would have made of the same data source, for renewEarlierResource
  // to look for. An empty table means a database, and only databases have display names. Entries
  // are filled from the front, and an unused one is known by its empty identity.
  EarlierNames earlier;
  const bool database = table.isEmpty();
  if (database) manager.getDsnDisplayName(dsn, earlier.currentDisplayName);
  size_t count = 0;
  for (const ZrEarlierRules which : {ZrEarlierRules::kClientRead, ZrEarlierRules::kFirst}) {
    const ManagerPtr rules(createEarlierZrResourceManager(which));
    ZrbString made;
    // A set of rules that cannot make an identity could not have stored one either, so it adds no
    // entry.
    if (rules == nullptr ||
        !(database ? rules->makeDatabaseIdentity(dsn, dsnType, made)
                   : rules->makeTableIdentity(dsn, dsnType, catalog, schema, table, made))) {
      continue;
    }
    ZrbString displayName;
    if (database) rules->getDsnDisplayName(dsn, displayName);
    // An entry is dropped only when it would change nothing. A database whose identity is the same
    // under both rules but whose display name differs is kept, because its row may still need the
    // new name. For a table the display name is empty, so an equal identity is enough to drop it.
    if (made == identity && (displayName.isEmpty() || displayName == earlier.currentDisplayName))
      continue;
    earlier.made[count++] = {made, displayName};
  }
  return earlier;
}

bool RepositoryImpactAnalysisImpl::renewEarlierResource(const ZrbString& type,
                                                        const ZrbString& identity,
                                                        const EarlierNames& earlier) {
  // Nothing to renew is a success. False means that the database failed, and callers then give up
  // instead of creating a row beside one that may exist under an earlier identity.
  if (metadataStore_ == nullptr ||
      std::all_of(std::begin(earlier.made), std::end(earlier.made),
                  [](const EarlierName& made) { return made.identity.isEmpty(); })) {
    return true;
  }
  // current stays 0 as long as no row has the current identity, and that decides between the two
  // halves of the loop: rename a row that was found, or look for one under an earlier identity.
  int current = 0;
  ZrbString currentName;
  if (!storedId(type, identity, &current, &currentName)) return false;
  for (const EarlierName& made : earlier.made) {
    if (made.identity.isEmpty()) continue;
    const bool renamed =
        !made.displayName.isEmpty() && made.displayName != earlier.currentDisplayName;
    if (current != 0) {
      // Found by what it has now, it may still be named as the earlier rules named it.
      if (!renamed || currentName != made.displayName) continue;
      ZR_LOG(logger_, ZR_LOG_DETAIL, "Giving %s resource %d the name of its data source's DSN.",
             type, current);
      if (!statements_->rename(current, earlier.currentDisplayName)) {
        failFromDataAccess();
        return false;
      }
      // Keeps the copy in step with the row, so the next entry is compared with the name the row
      // has now.
      currentName = earlier.currentDisplayName;
      continue;
    }
    // No row has the current identity at this point, so looking for the same identity again would
    // find nothing.
    if (made.identity == identity) continue;
    int stored = 0;
    if (!storedId(type, made.identity, &stored)) return false;
    if (stored == 0) continue;
    ZR_LOG(logger_, ZR_LOG_DETAIL, "Giving %s resource %d the identity of its data source's DSN.",
           type, stored);
    if (!metadataStore_->renewResource(type, identity, made.identity, made.displayName,
                                       earlier.currentDisplayName)) {
      failFromDataAccess();
      return false;
    }
    // Looks again under the current identity. Once the row is found there, current is no longer 0
    // and the remaining entries can only correct its name, not move another row onto the same
    // identity.
    if (!storedId(type, identity, &current, &currentName)) return false;
  }
  return true;
}

ZrResource* RepositoryImpactAnalysisImpl::storedResource(ZrResource* resource) {
  // A null argument counts as a failure, so callers that compare failures_ do not take it for "not
  // stored". Otherwise the row is looked up by type and identity, which means an id held by the
  // caller's object is not relied on.
  if (resource == nullptr) {
    failMissingArgument();
    return nullptr;
  }
  return getResource(resource->getType(), resource->getIdentity());
}

ZrResourceList* RepositoryImpactAnalysisImpl::createResourceList() {
  return new (std::nothrow) ZrResourceListImpl();
}

ZrResource* RepositoryImpactAnalysisImpl::getObjectResource(const ZrbString& repositoryRef,
                                                            const ZrbString& objectType,
                                                            const ZrbString& name,
                                                            const ZrbString& id,
                                                            const ZrbString& uuid) {
  ZrbString identity;
  {
    const ManagerPtr manager(createZrResourceManager());
    // An object whose identity cannot be made gives null without a new last error. The block
    // releases the manager before the database is asked.
    if (manager == nullptr ||
        !manager->makeObjectIdentity(repositoryRef, objectType, id, uuid, identity) ||
        identity.isEmpty()) {
      return nullptr;
    }
  }
  return findOrCreate(name, objectType, identity);
}

ZrResource* RepositoryImpactAnalysisImpl::getDataResource(ZrDataReference* reference) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Get data resource.");
  if (repository_ == nullptr || reference == nullptr) return nullptr;
  ZrbString dsn, dsnType, catalog, schema, table;
  // All five values are read before any is used, so a reference that throws halfway leaves nothing
  // behind in the database.
  try {
    dsn = reference->getDsn();
    dsnType = reference->getDsnType();
    catalog = reference->getCatalog();
    schema = reference->getSchema();
    table = reference->getTableName();
  } catch (...) {
    // Nothing of the host's crosses back: the reference counts as missing.
    note(ZR_LOG_ERROR, "The data reference failed to give its location.");
    return nullptr;
  }
  // The table name alone decides the type: with "orders" the result is a Table resource of that
  // name, and with an empty one it is the Database behind the DSN.
  const bool isDatabase = table.isEmpty();
  const ZrbString type = isDatabase ? "Database" : "Table";
  ZrbString identity;
  EarlierNames earlier;
  {
    const ManagerPtr manager(createZrResourceManager());
    if (manager == nullptr) return nullptr;
    const bool made =
        isDatabase ? manager->makeDatabaseIdentity(dsn, dsnType, identity)
                   : manager->makeTableIdentity(dsn, dsnType, catalog, schema, table, identity);
    if (!made || identity.isEmpty()) return nullptr;
    earlier = earlierNames(*manager, identity, dsn, dsnType, catalog, schema, table);
  }
  // Runs before findOrCreate, so that a row stored under an earlier identity is renewed and found.
  // The other order would create a second row and leave the dependencies on the old one.
  if (!renewEarlierResource(type, identity, earlier)) return nullptr;
  // A database resource made here is named by the (empty) table name.
  return findOrCreate(isDatabase ? ZrbString("") : table, type, identity);
}

void RepositoryImpactAnalysisImpl::setResourceResolver(ZrResourceResolver* resolver) {
  // A null is ignored, so a resolver can be replaced through this call but not taken away.
  if (resolver != nullptr) resolver_ = resolver;
}

// --- Lists -----------------------------------------------------------------------------------

ReposDataAccessCursor* RepositoryImpactAnalysisImpl::listing(ResourceListing which, int id,
                                                             const ZrbString& type) {
  // Needs a metadata store; listOf tests for it before calling. Ownership of the cursor passes to
  // the caller.
  return metadataStore_->listResources(which, id, type).release();
}

ZrResourceListImpl* RepositoryImpactAnalysisImpl::listOf(ResourceListing which,
                                                         ZrResource* resource,
                                                         const ZrbString& type, Where where) {
  // The list is null only when memory ran out. Any later failure still returns it, empty or with
  // the rows read so far, so a caller learns of the failure from the last error and not from the
  // result.
  ZrResourceListImpl* list = new (std::nothrow) ZrResourceListImpl();
  if (list == nullptr || metadataStore_ == nullptr) return list;
  // Only the listing by type works without a resource, and it passes 0 as the id.
  if (resource == nullptr && which != ResourceListing::kOfType) {
    failMissingArgument(where);
    return list;
  }
  const ReposCursorPtr rows(listing(which, resource == nullptr ? 0 : idOf(*resource), type));
  if (rows == nullptr) {
    failFromDataAccess(where);
    return list;
  }
  int step;
  while ((step = rows->next()) == kReposCursorRow) {
    // The entry is made inside the list and filled in place, so the list owns it and no copy is
    // needed.
    ZrResourceImpl* entry = list->appendResource();
    if (entry == nullptr) {
      fail(zrb_get_message(zrLogBaseName(where.file_name()), static_cast<int>(where.line()),
                           kCatalogRepositoryLibrary, ZRMSG_RL_OUT_OF_MEMORY),
           where);
      return list;
    }
    readResource(*rows, *entry);
  }
  // The loop stops at anything that is not a row, and only the regular end means the list is
  // complete.
  if (step != kReposCursorEnd) failFromDataAccess(where);
  return list;
}

ZrResourceList* RepositoryImpactAnalysisImpl::getUsedByResources(ZrResource* resource) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Get used by resources.");
  return listOf(ResourceListing::kUsing, resource, ZrbString());
}

ZrResourceList* RepositoryImpactAnalysisImpl::getDependentResources(ZrResource* resource) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Get dependent resources.");
  // A table met for the first time is linked to its database first.
  if (resource != nullptr) analyzeTableResource(resource);
  ZrResourceListImpl* list = listOf(ResourceListing::kUsedBy, resource, ZrbString());
  if (list == nullptr || resource == nullptr) return list;
  // Last, what the resource's identity names once its macros are resolved.
  const ZrReleasePtr<ZrResource> resolved(
      getMacroResolvedResource(resource->getType(), resource->getIdentity()));
  // For an identity without macros resolved is null and the list stays as read. Otherwise
  // getMacroResolvedResource may have stored a new resource, so asking for dependencies can write
  // to the database.
  if (resolved != nullptr && list->addResource()) list->setResource(0, resolved.get());
  return list;
}

ZrResourceList* RepositoryImpactAnalysisImpl::getDependentResourcesByType(ZrResource* resource,
                                                                          const ZrbString& type) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Get dependent resources by type.");
  return listOf(ResourceListing::kOfTypeUsedBy, resource, type);
}

ZrResourceList* RepositoryImpactAnalysisImpl::getResourcesByType(const ZrbString& type) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Get resources by type.");
  // Passes no resource, which listOf accepts for this kind of listing alone.
  return listOf(ResourceListing::kOfType, nullptr, type);
}

// --- Maintenance -----------------------------------------------------------------------------

bool RepositoryImpactAnalysisImpl::setResourceAnalysisDate(ZrResource* resource,
                                                           const ZrbDate& date) {
  if (metadataStore_ == nullptr) return false;
  if (resource == nullptr) {
    failMissingArgument();
    return false;
  }
  // Uses the id the object carries, without a lookup, so the resource must be one that was read
  // from the store or created in it.
  if (!metadataStore_->setResourceAccessDate(idOf(*resource), date.asDouble())) {
    failFromDataAccess();
    return false;
  }
  return true;
}

bool RepositoryImpactAnalysisImpl::removeUnusedResources() {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Removing unused resources.");
  // Without a repository there is nothing to remove, which counts as success;
  // removeDependentResources and renameResource answer false in that case.
  if (repository_ == nullptr) return true;
  if (!statements_->removeUnused()) {
    failFromDataAccess();
    return false;
  }
  return true;
}

bool RepositoryImpactAnalysisImpl::removeAllResources() {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Removing all resources.");
  if (repository_ == nullptr) return true;
  // Runs inside a transaction, so that a removal that fails partway does not leave some of the
  // rows gone.
  return inOneTransaction([&] { return statements_->removeAll(); });
}

bool RepositoryImpactAnalysisImpl::removeResourceIfNotUsed(ZrResource* resource) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Removing resource if not used.");
  if (repository_ == nullptr) return true;
  // Kept before the lookup, so that a null from storedResource can be read correctly: an unchanged
  // count means not stored and gives true, a higher one means a failed lookup or a null argument
  // and gives false.
  const unsigned before = failures_;
  const ZrReleasePtr<ZrResource> stored(storedResource(resource));
  // Not stored: nothing to remove; a lookup that failed is a failure.
  if (stored == nullptr) return failures_ == before;
  // The row is removed only when the count was read and is exactly 0. A count that could not be
  // read is treated like a resource still in use, so in doubt the row stays.
  int links = -1;
  if (!statements_->countLinks(idOf(*stored), &links) || links != 0) {
    fail(kStillUsed);
    return false;
  }
  if (!statements_->removeResource(idOf(*stored))) {
    failFromDataAccess();
    return false;
  }
  // The general clean-up follows, and its result is the one returned: false can therefore also
  // mean that this resource is gone but the clean-up failed.
  return removeUnusedResources();
}

bool RepositoryImpactAnalysisImpl::deleteResource(ZrResource* resource) {
  return removeResourceIfNotUsed(resource);
}

bool RepositoryImpactAnalysisImpl::removeDependentResources(ZrResource* resource) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Removing dependent resources.");
  if (metadataStore_ == nullptr) return false;
  const ZrReleasePtr<ZrResource> stored(storedResource(resource));
  // Unlike removeResourceIfNotUsed, a resource that is not stored gives false here.
  if (stored == nullptr) return false;
  // The date and the dependencies go together, or neither does.
  return inOneTransaction([&] {
    // Sets the date back to 0.0 before the dependencies go. This call records its own failure, so
    // only the delete below has to record one.
    if (!setResourceAnalysisDate(stored.get(), ZrbDate(0.0))) return false;
    if (metadataStore_->deleteDependenciesOf(idOf(*stored))) return true;
    failFromDataAccess();
    return false;
  });
}

bool RepositoryImpactAnalysisImpl::renameResource(const ZrbString& type, const ZrbString& identity,
                                                  const ZrbString& newName) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Renaming %s resource to %s", type, newName);
  if (repository_ == nullptr) return false;
  const unsigned before = failures_;
  const ZrReleasePtr<ZrResource> stored(getResource(type, identity));
  if (stored == nullptr) {
    // The fixed message is used only when the lookup itself worked; after a failed one it would
    // overwrite the database's own reason.
    if (failures_ == before) fail(kNotFoundToRename);
    return false;
  }
  // Changes the name by id and leaves type and identity alone, so later lookups still find the
  // row.
  if (!statements_->rename(idOf(*stored), newName)) {
    failFromDataAccess();
    return false;
  }
  return true;
}
