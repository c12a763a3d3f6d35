#ifndef ZORVANEX_ADMIN_REPOSITORY_LIST_H_
#define ZORVANEX_ADMIN_REPOSITORY_LIST_H_

#include <string>
#include <vector>

#include "zorvanex/zrb_string.h"

// One repository of the repository-list file, with what the last probing refresh found.
struct RepositoryListEntry {
  ZrbString name;
  ZrbString connection;  // connection text, or the SQLite file path of a file-based entry
  ZrbString owner;       // table owner (schema); may be empty
  ZrbString status;
  ZrbString versionText;
  int version = -1;
  int kind = 0;  // a RepositoryKind
  bool isDefault = false;
  bool isFileBased = false;
};

// The list-file keyword line that names the default repository.
inline constexpr const char* kDefaultReposKeyword = "$defaultrepos";

// The text with every single quote doubled.
ZrbString escapeQuotes(const ZrbString& text);

// The whole file text of a list: the keyword line naming the default entry (the last one flagged,
// else the first), then one line per entry, every line ending with CR LF. Empty for an empty list.
// False, with RL1332 naming the repository in error, when a line would be longer than the list
// lexer reads: such a file would no longer read. A value read from a file can make one (its
// quotes are doubled, an entry without a type letter is written with its connection expanded).
bool formatRepositoryList(const std::vector<RepositoryListEntry>& entries, std::string& text,
                          ZrbString& error);

// Replaces entries by those of the file at path. A missing file reads as an empty list; anything
// but a regular file there (a pipe, a device, a socket) is refused at once with RL1333, and a
// file of more than kNpLexMaxFile bytes with RL1334 before any of it is read. On failure error
// holds the reason and entries hold the lines read before the failing one.
bool readRepositoryList(const ZrbString& path, std::vector<RepositoryListEntry>& entries,
                        ZrbString& error);

// Replaces the file at path by the list (np_fio_replace: a temporary file of its own beside it
// takes the list's place in one step), so a failure at any point leaves the old file whole. A new
// list is made readable by its owner alone (0600); an existing one keeps its permission bits
// within 0640 (never readable by all, never writable by others than its owner). A pipe, a device
// or a socket at path is refused with RL1333, never written into. A list whose text would not
// read back (see formatRepositoryList) is refused before anything is written.
bool writeRepositoryList(const ZrbString& path, const std::vector<RepositoryListEntry>& entries,
                         ZrbString& error);

// One entry's line of the list file, without its CR LF.
std::string formatRepositoryListLine(const RepositoryListEntry& entry);

// Whether name, connection and owner can be written as a list line that reads back the same:
// none may hold CR, LF or NUL, the name may be neither empty nor the keyword, and the line may
// not hold more bytes than the list lexer reads (kNpLexMaxLine; blanks between values do not
// count).
bool checkRepositoryListValues(const ZrbString& name, const ZrbString& connection,
                               const ZrbString& owner, ZrbString& error);

#endif  // ZORVANEX_ADMIN_REPOSITORY_LIST_H_
