// Resources named by texts rather than rows: the event-data documents of a task's rule events
// (RULEVT.EV_DATA) and identities holding %%NAME%% macros, placeholders for configuration options.

#include <array>
#include <string_view>

#include "platform/base/zrb_config.h"
#include "platform/base/zrb_path.h"
#include "platform/reposres/zr_repos_uri.h"
#include "platform/reposres/zr_resource_manager.h"
#include "platform/xml/zr_dom.h"
#include "services/impact_analysis_impl.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

using ManagerPtr = ZrReleasePtr<ZrResourceManager>;

// Event documents are a few lines of settings; a longer text is not read.
constexpr size_t kMaxEventText = 1 << 20;
// What RCS_IDTY holds.
constexpr size_t kMaxIdentity = 255;

// The children of an event document's root that any kind reads, in one place.
enum Child : size_t {
  // The position of an entry is its index in kChildNames and in Values, so a new child goes before
  // kChildren here and at the same place in the table of names.
  kPath,
  kProg,
  kName,
  kTable,
  kSchema,
  kCatalog,
  kConnect,
  kJobName,
  kVarFile,
  kLogDir,
  kLogFile,
  // Being last, this is the count of the entries above, which sizes both arrays.
  kChildren
};
constexpr std::array<std::string_view, kChildren> kChildNames = {
    "path",    "prog",    "name",    "table",  "schema", "catalog",
    "connect", "jobname", "varfile", "logdir", "logfile"};

// The texts of the root's direct children by name; a later child of a name wins.
using Values = std::array<ZrbString, kChildren>;
// Each slot starts as an empty text, so a kind that asks for a child its document lacks sees the
// same as for a child without text. Children whose name is not in the table are passed over, and
// nested levels are not searched.
Values childValues(const ZrDomNode& root) {
  Values values;
  for (ZrbString& value : values) value = "";
  for (ZrDomNode child = root.getFirstChild(); !child.null(); child = child.getNextSibling()) {
    const ZrbString name = child.getName();
    for (size_t i = 0; i < kChildren; ++i) {
      if (name.compare(kChildNames[i], true) == 0) values[i] = child.getValue();
    }
  }
  return values;
}

// Either slash counts, so a directory written with a backslash does not get a second separator.
bool endsWithSeparator(const ZrbString& text) { return text.endsWith("/") || text.endsWith("\\"); }

}  // namespace

// --- Event data --------------------------------------------------------------------------------

bool RepositoryImpactAnalysisImpl::addLogFileResource(const ZrResourceManager& manager,
                                                      const ZrbString& directory,
                                                      const ZrbString& fileName, ZrbString& name,
                                                      ZrbString& type, ZrbString& identity) {
  // Returns false when there is nothing to add, and name, type and identity are written only once
  // the identity is made. A directory "logs" and a file "run.txt" give the path "logs/run.txt",
  // and so does "logs/".
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Adding log file resource.");
  // Directory values may or may not carry their separator: one is put in where it is missing.
  ZrbString path = directory.isEmpty() ? ZrbString("") : directory;
  // The separator goes only between two parts that are both present. With an empty directory,
  // "run.txt" stays relative instead of becoming "/run.txt", and with an empty file name the
  // directory stays as it was given.
  if (!path.isEmpty() && !fileName.isEmpty() && !endsWithSeparator(path)) path += '/';
  path += fileName;
  if (path.isEmpty()) return false;
  // The call works on a copy of the name: whatever it leaves there, the resource is named by
  // fileName as the event gave it.
  ZrbString fileNamed = fileName;
  ZrbString made;
  if (!manager.makeFileIdentity(path, fileNamed, made) || made.isEmpty()) return false;
  name = fileName;
  type = "File";
  identity = made;
  return true;
}

// A log file without a usable identity counts as nothing to add and gives true, so false can come
// only from addResourceToList.
bool RepositoryImpactAnalysisImpl::addLogFile(const ZrResourceManager& manager,
                                              ZrResourceListImpl& list, const ZrbString& directory,
                                              const ZrbString& fileName) {
  ZrbString name, type, identity;
  if (!addLogFileResource(manager, directory, fileName, name, type, identity)) return true;
  return addResourceToList(list, name, type, identity);
}

bool RepositoryImpactAnalysisImpl::addFileResource(const ZrResourceManager& manager,
                                                   ZrResourceListImpl& list,
                                                   const ZrbString& path) {
  // When the parse gives no name, the whole path stands in, so the resource is not left without
  // one. makeFileIdentity then receives name itself rather than a copy, and what it holds after
  // the call is the name that is listed.
  ZrbString name = zrbParsePath(path.view());
  if (name.isEmpty()) name = path;
  ZrbString identity;
  // As in addLogFile, a path that yields no identity is skipped and is no failure.
  if (!manager.makeFileIdentity(path, name, identity)) return true;
  return addResourceToList(list, name, "File", identity);
}

bool RepositoryImpactAnalysisImpl::addResolvedReference(ZrResourceListImpl& list,
                                                        const ZrbString& reference) {
  // Without a resolver a reference cannot be turned into a resource, so it is skipped and the
  // other resources of the event still go in.
  if (resolver_ == nullptr) return true;
  ZrResource* resolved = nullptr;
  try {
    resolved = resolver_->resolveReference(reference);
  } catch (...) {
    // Nothing of the host's crosses back: the reference counts as resolving to nothing.
    ZR_LOG(logger_, ZR_LOG_ERROR, "The resource resolver failed for the reference \"%s\".",
           reference);
    return true;
  }
  // The resolver's result is released on each way out of here, so its name, type and identity are
  // read while owned still holds it.
  const ZrReleasePtr<ZrResource> owned(resolved);
  if (owned == nullptr) return true;
  return addResourceToList(list, owned->getName(), owned->getType(), owned->getIdentity());
}

// Returns false only when the document itself could not be read, being too long or not parsed. The
// results of the single steps are dropped on purpose, as is the case of no resource manager, which
// adds nothing.
bool RepositoryImpactAnalysisImpl::addResourcesFromEvent(ZrResourceListImpl& list,
                                                         const ZrbString& eventText) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Adding resources from event.");
  const ManagerPtr manager(createZrResourceManager());
  if (manager == nullptr) return true;
  // Tested before the parse, so the parser is not handed more than 1,048,576 bytes. A text of
  // exactly that length is still read.
  if (eventText.length() > kMaxEventText) {
    ZR_LOG(logger_, ZR_LOG_WARNING, "Event data of %d bytes is too long to be read.",
           static_cast<int>(eventText.length()));
    return false;
  }
  ZrDom dom;
  if (!dom.loadXML(eventText.view())) {
    ZR_LOG(logger_, ZR_LOG_WARNING, "Event data could not be read: %s", dom.getErrorMessage());
    return false;
  }
  const ZrDomNode root = dom.getRoot();
  const ZrbString kind = root.getName();
  const Values v = childValues(root);
  const ZrResourceManager& m = *manager;
  // Each kind's resources; a step that cannot make its identity adds nothing and the others go
  // on. A failed lookup or insert of a resource keeps its reason, which ends the analysis that
  // reads the document before it writes anything.
  const auto is = [&](std::string_view name) { return kind.compare(name, true) == 0; };
  // Both kinds take their directory from "path" and differ only in the child that holds the file
  // name. A progexec with path "bin" and prog "run" lists "bin/run"; a filelog would take "run"
  // from its "name" child instead.
  if (is("progexec") || is("filelog")) {
    addLogFile(m, list, v[kPath], v[is("progexec") ? kProg : kName]);
    return true;
  }
  if (is("tablewrite")) {
    // An event without a table adds nothing, not even the database its connection names. The
    // resources are first gathered in found and go into the caller's list together through
    // addListed.
    if (!v[kTable].isEmpty()) {
      ListedResources found;
      addDataResources(m, found, v[kConnect], v[kCatalog], v[kSchema], v[kTable], false);
      addListed(found, list);
    }
    return true;
  }
  if (is("kestjob")) {
    // The job name is handled as a file path, so the resource listed for it is a file.
    if (!v[kJobName].isEmpty()) addFileResource(m, list, v[kJobName]);
    return true;
  }
  // The two remaining kinds share the variable file and log file steps below and differ only in
  // how "prog" is read. A root of another name is no error: the document was readable but names
  // nothing to list.
  const bool profile = is("profile");
  if (!profile && !is("kestravon")) return true;
  if (!v[kProg].isEmpty()) {
    // A profile's "prog" is already a reference and goes to the resolver as it stands. For the
    // other kind it is a file name that is first turned into a URI reference. If that conversion
    // fails, the name is listed as a plain file; if it succeeds with an empty URI, nothing is
    // added.
    if (profile) {
      addResolvedReference(list, v[kProg]);
    } else if (ZrbString uri; generateURIReferenceFromFilename(v[kProg], uri)) {
      if (!uri.isEmpty()) addResolvedReference(list, uri);
    } else {
      addFileResource(m, list, v[kProg]);
    }
  }
  if (!v[kVarFile].isEmpty()) addFileResource(m, list, v[kVarFile]);
  // A log directory without a log file is ignored here, whereas the progexec and filelog branch
  // passes on a directory even when the file name is empty.
  if (!v[kLogFile].isEmpty()) addLogFile(m, list, v[kLogDir], v[kLogFile]);
  return true;
}

// --- Macros ------------------------------------------------------------------------------------

bool RepositoryImpactAnalysisImpl::resolveMacro(const ZrbString& text, ZrbString& out,
                                                bool& missing) {
  // Replaces the first macro only, and returns false with out untouched when there is no complete
  // one. For "a%%X%%b" with X set to "1", open is 1, close is 4, the key is "X" and out becomes
  // "a1b".
  const std::string_view all = text.view();
  const size_t open = all.find("%%");
  if (open == std::string_view::npos) return false;
  // The search starts behind both opening marks. From open + 1, the text "%%%" would match its own
  // second and third marks as the closing pair.
  const size_t close = all.find("%%", open + 2);
  if (close == std::string_view::npos) return false;
  const std::string_view key = all.substr(open + 2, close - open - 2);
  ZrbString value;
  const auto options = zrbGetConfigOptions();
  // The macro is cut out of the text even when its option is not found. missing is only ever
  // raised here, so the caller must clear it before each call.
  if (options == nullptr || !options->getValue(key, value)) missing = true;
  // The result is built aside because all and key are views into text, which must stay unchanged
  // until the last piece has been copied.
  ZrbString resolved(all.substr(0, open));
  resolved += value.view();
  resolved += all.substr(close + 2);
  out = resolved;
  return true;
}

bool RepositoryImpactAnalysisImpl::resolveMacros(const ZrbString& text, ZrbString& out) {
  // A text without macros gives false and leaves out untouched. True means that at least one macro
  // was replaced and none is left, so callers can use out only then.
  if (!hasMacro(text.view())) return false;
  ZrbString current = text;
  // Each pass replaces one macro and searches again from the start, so macros inside values are
  // resolved too. If A is "%%B%%" and B is "x", "%%A%%" becomes "%%B%%" and then "x" in two
  // passes. The limit therefore counts replacements, not depth: two macros side by side also take
  // two.
  for (int pass = 0; pass < kMaxMacroPasses; ++pass) {
    bool missing = false;
    ZrbString next;
    resolveMacro(current, next, missing);
    current = next;
    // One unknown option ends the work at once; out then shows how far the text got, with the
    // other macros still in it.
    if (missing) {
      out = current;
      return false;
    }
    if (!hasMacro(current.view())) {
      out = current;
      return true;
    }
  }
  // A value that names itself, directly or through other options, never comes to an end.
  out = current;
  return false;
}

ZrResource* RepositoryImpactAnalysisImpl::getMacroResolvedResource(const ZrbString& type,
                                                                   const ZrbString& identity) {
  ZR_LOG(logger_, ZR_LOG_DETAIL, "Get macro resolved resource.");
  if (identity.isEmpty()) return nullptr;
  ZrbString resolved;
  // An identity without macros also ends here with null, so callers may pass in the identity of
  // any resource. A non-null result is the caller's to release.
  if (!resolveMacros(identity, resolved) || resolved.isEmpty()) return nullptr;
  // This name survives only when no resource manager could be made, as each branch below sets
  // another.
  ZrbString name = "RESOLVED MACRO RESOURCE";
  EarlierNames earlier;
  {
    const ManagerPtr manager(createZrResourceManager());
    const bool database = type.compare("Database", true) == 0;
    const bool table = type.compare("Table", true) == 0;
    if (manager != nullptr && (database || table)) {
      // A value may be a whole connection text: the identity is taken apart and made again,
      // which leaves any password out.
      ZrbString dsn, dsnType, catalog, schema, tableName, remade;
      const bool parsed = database ? manager->parseDatabaseIdentity(resolved, dsn, dsnType)
                                   : manager->parseTableIdentity(resolved, dsn, dsnType, catalog,
                                                                 schema, tableName);
      const bool made =
          parsed &&
          (database ? manager->makeDatabaseIdentity(dsn, dsnType, remade)
                    : manager->makeTableIdentity(dsn, dsnType, catalog, schema, tableName, remade));
      // An identity that cannot be taken apart is not stored as it stands. The message gives only
      // the type, since the text may be a connection text that still holds a password.
      if (!made || remade.isEmpty()) {
        ZR_LOG(logger_, ZR_LOG_WARNING,
               "The %s identity a macro resolved to could not be read; no resource is made.", type);
        return nullptr;
      }
      // The empty table name is what tells earlierNames that a database is meant.
      earlier = earlierNames(*manager, remade, dsn, dsnType, catalog, schema,
                             database ? ZrbString("") : tableName);
      resolved = remade;
      if (database) {
        // Named by its DSN as the identity keeps it, then and now.
        manager->parseDatabaseIdentity(resolved, name, dsnType);
        ZrbString earlierType;
        // A database made here is named by the DSN in its identity, not by the manager's display
        // name. The earlier names are therefore rebuilt the same way, or renewEarlierResource
        // would compare names made by two different rules. An entry without an identity keeps an
        // empty name.
        for (EarlierName& made : earlier.made) {
          made.displayName = "";
          if (!made.identity.isEmpty())
            manager->parseDatabaseIdentity(made.identity, made.displayName, earlierType);
        }
        earlier.currentDisplayName = name;
      } else {
        name = tableName;
      }
    } else if (manager != nullptr) {
      ZrbString directory, fileName, extension;
      // Other types are tried as a file identity first and as a plain filesystem path second. If
      // neither fits, the whole text is the name.
      if (manager->splitFileIdentity(resolved, directory, fileName)) {
        name = fileName;
      } else if (getComponentsFromFilesystemPath(resolved, directory, extension, fileName)) {
        name = fileName;
      } else {
        name = resolved;
      }
    }
  }
  // Measured on the final text, after the identity was made again, because that is what would be
  // stored. 255 bytes pass and 256 are refused.
  if (resolved.length() > kMaxIdentity) {
    ZR_LOG(logger_, ZR_LOG_WARNING,
           "The identity a macro resolved to is longer than %d bytes; no resource is made.",
           static_cast<int>(kMaxIdentity));
    return nullptr;
  }
  // This has to come before the lookup. A row stored under an earlier identity is first moved to
  // the current one, so that getResource finds it and no second row is made for the same data. For
  // types other than database and table, earlier is empty and the call returns true at once.
  if (!renewEarlierResource(type, resolved, earlier)) return nullptr;
  if (ZrResource* existing = getResource(type, resolved); existing != nullptr) return existing;
  return createResource(name, type, resolved);
}
