#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_REPOS_URI_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_REPOS_URI_H_

#include "zorvanex/zrb_string.h"

// The URI of a repository object, as posted to the event manager:
//   "zrrepos://<repository reference>/<folder>/.../<name>?type=<type name>"
// Every path segment, the reference and the type name are percent-encoded (all bytes except
// letters, digits and "-._~"), so names holding '/', '?', '%' or blanks stay unambiguous.
class ZrReposURI {
 public:
  virtual ZrbString toString() const = 0;
  virtual void release() = 0;

 protected:
  virtual ~ZrReposURI() = default;
};

// The URI of the object at a folder path ("Folder/Sub/Name", no leading '/'; a bare name for an
// object in the top folder). Null when the path or the type name is empty or memory runs out.
ZrReposURI* getReposURIFromComponents(const ZrbString& repositoryRef, const ZrbString& path,
                                      const ZrbString& typeName);

// A "file:" URI reference for an absolute file path: "/dir/prog" gives "file:///dir/prog",
// "C:\dir\prog" gives "file:///C:/dir/prog" and "\\host\share\prog" gives
// "file://host/share/prog"; segments are percent-encoded. False, uri untouched, for an empty
// or relative path.
bool generateURIReferenceFromFilename(const ZrbString& path, ZrbString& uri);

// Splits a file-system path ('/' or '\' separators) into its directory (up to and with the last
// separator; empty when there is none), the extension of the file name (after its last '.',
// without it; empty when none or when the only '.' leads the name) and the file name. False,
// outputs untouched, when the path is empty or ends in a separator.
bool getComponentsFromFilesystemPath(const ZrbString& path, ZrbString& directory,
                                     ZrbString& extension, ZrbString& name);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_REPOS_URI_H_
