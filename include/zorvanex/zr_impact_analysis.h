#ifndef ZORVANEX_ZR_IMPACT_ANALYSIS_H_
#define ZORVANEX_ZR_IMPACT_ANALYSIS_H_

#include <cstdint>

#include "zorvanex/zr_export.h"
#include "zorvanex/zrb_date.h"
#include "zorvanex/zrb_string.h"

// Lineage: which repository objects, databases, tables, files, rules, custom metrics and fields
// use which. Every such thing is a resource, stored once per (type, identity) in IMPRCS; a
// dependency (IMPDEP) says that one resource (the user, or subject) uses another.
//
// The value objects below hold no connection and run no SQL. Every object handed out is new and
// belongs to the caller, who ends it with its release(), never with delete. They are not shared
// between threads: each belongs to the caller that obtained it.

class ZrResourcePropertyList;

// One resource as read from IMPRCS, with two facts that are not stored: the location the host's
// resolver reported and whether it could be resolved. Getters return copies.
class ZrResource {
 protected:
  virtual ~ZrResource() = default;

 public:
  // Frees the resource and its property list.
  virtual void release() = 0;
  // The resource id (RCS_ID) as decimal text; empty for a resource not read from the repository.
  virtual ZrbString getId() = 0;
  // The display name. A resolver may have renamed the resource in memory: the stored name is
  // unchanged then.
  virtual ZrbString getName() = 0;
  // "Database", "Table", "File", "Rule", "CustomMetric", "Field", an object type name, or what a
  // host's resolver reported.
  virtual ZrbString getType() = 0;
  // With the type, what identifies the resource.
  virtual ZrbString getIdentity() = 0;
  // Always 0.
  virtual int32_t getIntValue() = 0;
  // The resource's own property list (in memory only; the library adds no properties itself but
  // copies them with a resource). Owned by the resource: valid as long as it, never released by
  // the caller.
  virtual ZrResourcePropertyList* getProperties() = 0;
  // The last analysis date; a date whose value is 0 means never analysed.
  virtual ZrbDate getAnalysisDate() = 0;
  // The location the resolver reported; empty when none.
  virtual ZrbString getLocation() = 0;
  // False only when an installed resolver could not resolve it (and it is not a "Database" or
  // "Table").
  virtual bool isResolved() = 0;
  // The identity holds a %%NAME%% macro (a configuration option's name between two "%%").
  virtual bool hasMacro() = 0;
};

// A list of resources in insertion order, walked with next(). A new list is empty and not
// started; the first next() makes the first entry current.
class ZrResourceList {
 protected:
  ~ZrResourceList() = default;

 public:
  // Moves to the first entry (not started yet) or the following one; false once past the end,
  // where it stays until reset().
  virtual bool next() = 0;
  // The current entry, owned by the list (valid until the list is released; never released by
  // the caller); null when no entry is current, also before the first next().
  virtual ZrResource* getResource() = 0;
  // Frees every entry, then the list.
  virtual void release() = 0;
  // Appends one resource in its initial state; position and started state are unchanged. False,
  // the list unchanged, when memory is exhausted.
  virtual bool addResource() = 0;
  // Copies source into the LAST entry, whatever index says: id, analysis date, name, identity,
  // type, location, resolved and macro flags as they are, and source's properties appended to the
  // entry's. Nothing on an empty list. The list keeps a copy: the caller may release source.
  virtual void setResource(int32_t index, ZrResource* source) = 0;
  // Whether an entry has the same identity (compared byte for byte; type and name are not looked
  // at). Moves the list's own position: afterwards it is on the entry after the match, or at the
  // end; a caller walking the list must reset() before walking on.
  virtual bool contains(ZrResource* resource) = 0;
  // Not started again: the next next() makes the first entry current. Always true.
  virtual bool reset() = 0;
};

// The in-memory properties of a resource (name and value texts), walked as ZrResourceList.
class ZrResourcePropertyList {
 protected:
  virtual ~ZrResourcePropertyList() = default;

 public:
  virtual bool next() = 0;
  // The current property's name and value; empty texts when none is current.
  virtual ZrbString getName() = 0;
  virtual ZrbString getValue() = 0;
  // Frees every property, then the list. Only for a list the caller owns: never for the list of
  // ZrResource::getProperties.
  virtual void release() = 0;
  // Appends a property with empty name and value; false, the list unchanged, when memory is
  // exhausted.
  virtual bool addProperty() = 0;
  // Sets the last property; nothing on an empty list.
  virtual void setProperty(const ZrbString& name, const ZrbString& value) = 0;
};

// The host's resolver, installed with RepositoryImpactAnalysis::setResourceResolver; the host
// keeps it alive while the analysis may call it. The library calls only resolveReference and
// resolveLocation, on the caller's thread. An exception thrown by either is caught and logged:
// it counts as "not resolved" or "no resource".
class ZrResourceResolver {
 protected:
  ~ZrResourceResolver() = default;

 public:
  // Reserved: never called by the library.
  virtual bool reservedA() { return false; }
  virtual bool reservedB() { return false; }
  // A new resource describing what reference names, or null; the library reads its name, type
  // and identity and releases it.
  virtual ZrResource* resolveReference(const ZrbString& reference) = 0;
  // Whether the resource (name, identity, type) resolves. outName, when not empty, renames the
  // resource in memory (never in the repository); outLocation, when not empty, is its location.
  virtual bool resolveLocation(const ZrbString& name, const ZrbString& identity,
                               const ZrbString& type, ZrbString& outName,
                               ZrbString& outLocation) = 0;
};

// A data location of the host's: a DSN (connection text) and its type, and optionally a table.
// The library calls the getters on the caller's thread; an exception from one counts as "no
// reference".
class ZrDataReference {
 protected:
  ~ZrDataReference() = default;

 public:
  virtual ZrbString getDsn() = 0;
  virtual ZrbString getDsnType() = 0;
  virtual ZrbString getCatalog() = 0;
  virtual ZrbString getSchema() = 0;
  // Empty: the reference names the database itself.
  virtual ZrbString getTableName() = 0;
};

// The lineage operations. Failures answer false, null or an empty list and keep the reason as the
// last error (getLastError()), also logged at level 5 on "ZR.Repos.ReposAdmin.Lineage"; a success
// leaves the last error as it was, so it may hold an earlier failure's text. An id passed to the
// repository is a resource's getId() read as an integer.
class ZrImpactAnalysis {
 protected:
  virtual ~ZrImpactAnalysis() = default;

 public:
  // Releases the metadata store the analysis holds and frees the analysis.
  virtual void release() = 0;
  // The resources that use resource (the subjects depending on it). Always a new list, empty
  // when there are none or the query failed (its reason in getLastError()).
  virtual ZrResourceList* getUsedByResources(ZrResource* resource) = 0;
  // The resources that resource uses; a list as getUsedByResources.
  virtual ZrResourceList* getDependentResources(ZrResource* resource) = 0;
  // The resources of that type that resource uses; a list as getUsedByResources.
  virtual ZrResourceList* getDependentResourcesByType(ZrResource* resource,
                                                      const ZrbString& type) = 0;
  // Every stored resource of that type; a list as getUsedByResources.
  virtual ZrResourceList* getResourcesByType(const ZrbString& type) = 0;
  // Reserved: always false, no effect.
  virtual bool reservedQuery() = 0;
  // Removes every resource that no dependency names, in one statement. True also when there was
  // nothing to remove; false with the reason, nothing removed, when it fails.
  virtual bool removeUnusedResources() = 0;
  // Removes every dependency and every resource, all or nothing.
  virtual bool removeAllResources() = 0;
  // The stored resource of (type, identity); null when there is none (the last error untouched)
  // or the query failed (the reason kept).
  virtual ZrResource* getResource(const ZrbString& type, const ZrbString& identity) = 0;
  // Makes list the subject's dependencies (replacing what was recorded).
  virtual bool setResourceDependencies(ZrResource* subject, ZrResourceList* list) = 0;
  // A new empty list.
  virtual ZrResourceList* createResourceList() = 0;
  // The resource of (type, identity), stored first when it is not: an existing resource comes
  // back unchanged, under its stored name, whatever name is passed. Null on failure.
  virtual ZrResource* createResource(const ZrbString& name, const ZrbString& type,
                                     const ZrbString& identity) = 0;
  // Exactly removeResourceIfNotUsed.
  virtual bool deleteResource(ZrResource* resource) = 0;
  // Stamps the resource's analysis date (a date of value 0: never analysed).
  virtual bool setResourceAnalysisDate(ZrResource* resource, const ZrbDate& date) = 0;
  // A copy of the last failure's reason.
  virtual ZrbString getLastError() = 0;
};

// The impact analysis of an opened repository: Repository::getImpactAnalysis hands out a new one
// on every call, ended by the host with release() before the repository. One analysis serves one
// caller at a time; several may work on one repository from several threads, its data-access lock
// serialising their statements.
class RepositoryImpactAnalysis : public ZrImpactAnalysis {
 protected:
  ~RepositoryImpactAnalysis() override = default;

 public:
  // The resource of a repository object (the object type name is its resource type), stored
  // first when it is not. Null when no identity can be made (an empty type, neither id nor uuid).
  virtual ZrResource* getObjectResource(const ZrbString& repositoryRef, const ZrbString& objectType,
                                        const ZrbString& name, const ZrbString& id,
                                        const ZrbString& uuid) = 0;
  // Reads what the object uses from the stores and records it as the subject's dependencies.
  virtual bool analyzeObject(ZrResource* subject, const ZrbString& repositoryRef,
                             const ZrbString& objectType, const ZrbString& id,
                             const ZrbString& uuid) = 0;
  // Installs a resolver (not owned); null leaves the installed one in place. Without one every
  // resource read back is resolved with an empty location. Resolved names and locations live in
  // memory only.
  virtual void setResourceResolver(ZrResourceResolver* resolver) = 0;
  // Forgets what the resource uses: its analysis date back to 0 and every dependency in which it
  // is the user removed, both or neither. False when the resource is not stored.
  virtual bool removeDependentResources(ZrResource* resource) = 0;
  // The "Database" resource of the reference's DSN (its name is empty when it is made here), or,
  // when the reference names a table, the "Table" resource named by the table; stored first when
  // it is not. Null without a reference or when no identity can be made.
  virtual ZrResource* getDataResource(ZrDataReference* reference) = 0;
  // Renames the stored resource of (type, identity); false when there is none.
  virtual bool renameResource(const ZrbString& type, const ZrbString& identity,
                              const ZrbString& newName) = 0;
  // Removes the stored resource of the given one's (type, identity) unless a dependency names it,
  // in either direction (it is used, or it uses something): then false with "The resource could
  // not be deleted.  It is still a dependency." True when it is not stored. Note: a removal then
  // also removes every other resource that no dependency names (removeUnusedResources).
  virtual bool removeResourceIfNotUsed(ZrResource* resource) = 0;
};

#endif  // ZORVANEX_ZR_IMPACT_ANALYSIS_H_
