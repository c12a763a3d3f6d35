#include "admin/repository_list.h"

#include <new>
#include <optional>

#include "platform/base/zrb_format.h"
#include "platform/fio/np_fio.h"
#include "platform/messages/zrb_messages.h"
#include "platform/text/np_lex.h"

namespace {

template <typename... Args>
ZrbString listMessage(int number, const Args&... args) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, number, args...);
}

ZrbString lexerFailure(int result, const ZrbString& path, int line) {
  switch (result) {
    case NP_LEX_NO_MEMORY:
      return listMessage(ZRMSG_RL_LEXER_OUT_OF_MEMORY);
    case NP_LEX_SYNTAX:
      return listMessage(ZRMSG_RL_LIST_SYNTAX_ERROR, path, line);
    case NP_LEX_OPEN:
      return listMessage(ZRMSG_RL_LIST_CANNOT_OPEN, path);
    case NP_LEX_READ:
      return listMessage(ZRMSG_RL_LIST_READ_ERROR, path);
    case NP_LEX_NOT_REGULAR:
      return listMessage(ZRMSG_RL_LIST_NOT_REGULAR, path);
    case NP_LEX_TOO_LARGE:
      return listMessage(ZRMSG_RL_LIST_TOO_LARGE, path, kNpLexMaxFile);
    default:
      return listMessage(ZRMSG_RL_LEXER_FAILED);
  }
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string name;
  for (const std::string& word : words) {
    if (!name.empty()) name += ' ';
    name += word;
  }
  return name;
}

RepositoryListEntry entryFromValues(std::string name, const std::vector<std::string>& values) {
  RepositoryListEntry entry;
  entry.name = ZrbString(std::move(name));
  entry.owner = ZrbString(values.size() > 1 ? values[1] : std::string());
  ZrbString type(values.size() > 2 ? values[2] : std::string());
  if (type.compare("F", false) == 0) {
    entry.isFileBased = true;
    entry.connection = ZrbString(values[0]);
  } else if (type.compare("C", false) == 0) {
    entry.connection = ZrbString(values[0]);
  } else {
    // Older lists name an ODBC data source without a type letter.
    entry.connection = zrbStringFormat("DSN=%s;ZRXTYPE=ODBC;", values[0]);
  }
  return entry;
}

bool holdsLineBreakOrNul(const ZrbString& text) {
  return text.view().find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The bytes of a written line that the list lexer holds, and counts against kNpLexMaxLine: all
// but the blanks between its tokens. Every value of a written line is quoted with its own quotes
// doubled, so each quote opens or closes a quoted text.
size_t lexedLineBytes(std::string_view line) {
  size_t blanks = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      ++blanks;
    }
  }
  return line.size() - blanks;
}

// Whether the lexer reads the line back; otherwise RL1332 naming the repository the line is made
// for goes into error.
bool lineReadsBack(std::string_view line, const ZrbString& name, ZrbString& error) {
  const size_t bytes = lexedLineBytes(line);
  if (bytes <= kNpLexMaxLine) return true;
  error = listMessage(ZRMSG_RL_LIST_LINE_TOO_LONG, name.truncateBytes(64), bytes, kNpLexMaxLine);
  return false;
}

}  // namespace

ZrbString escapeQuotes(const ZrbString& text) {
  std::string out;
  out.reserve(text.length());
  for (char c : text.view()) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return ZrbString(std::move(out));
}

bool formatRepositoryList(const std::vector<RepositoryListEntry>& entries, std::string& text,
                          ZrbString& error) {
  text.clear();
  if (entries.empty()) return true;
  const RepositoryListEntry* defaultEntry = &entries.front();
  for (const RepositoryListEntry& entry : entries)
    if (entry.isDefault) defaultEntry = &entry;
  std::string line = kDefaultReposKeyword;
  line += "='";
  line += escapeQuotes(defaultEntry->name).view();
  line += "'";
  if (!lineReadsBack(line, defaultEntry->name, error)) return false;
  text += line;
  text += "\r\n";
  for (const RepositoryListEntry& entry : entries) {
    line = formatRepositoryListLine(entry);
    if (!lineReadsBack(line, entry.name, error)) return false;
    text += line;
    text += "\r\n";
  }
  return true;
}

std::string formatRepositoryListLine(const RepositoryListEntry& entry) {
  std::string line = "'";
  line += escapeQuotes(entry.name).view();
  line += "'='";
  line += escapeQuotes(entry.connection).view();
  line += "' '";
  line += escapeQuotes(entry.owner).view();
  line += entry.isFileBased ? "' 'F'" : "' 'C'";
  return line;
}

namespace {

bool readListEntries(const ZrbString& path, std::vector<RepositoryListEntry>& entries,
                     ZrbString& error) {
  if (np_fio_stat(path.view()) == ZR_FIO_NOT_FOUND) return true;

  NpLexState lexer;
  int result = np_lex_init(lexer, path.view());
  if (result != NP_LEX_OK) {
    error = lexerFailure(result, path, 0);
    return false;
  }
  std::optional<ZrbString> defaultName;
  NpLexSplit split;
  while ((result = np_lex_line(lexer)) == NP_LEX_OK) {
    if (np_lex_split(lexer, split) != NP_LEX_OK) break;
    const int line = np_lex_lineno(lexer);
    if (split.values.size() > 3) {
      error = listMessage(ZRMSG_RL_LIST_LINE_TOO_MANY, path, line);
      return false;
    }
    if (split.values.empty()) {
      error = listMessage(ZRMSG_RL_LIST_LINE_EMPTY, path, line);
      return false;
    }
    std::string name = joinWords(split.words);
    if (ZrbString(name).compare(kDefaultReposKeyword, false) == 0)
      defaultName = ZrbString(split.values[0]);
    else
      entries.push_back(entryFromValues(std::move(name), split.values));
  }
  if (result != NP_LEX_END) {
    error = lexerFailure(result, path, np_lex_lineno(lexer));
    return false;
  }
  for (RepositoryListEntry& entry : entries)
    entry.isDefault = defaultName && entry.name.compare(defaultName->view(), false) == 0;
  return true;
}

// A message made without memory to spare: the catalogue text when it can still be made.
void outOfMemory(ZrbString& error) noexcept {
  try {
    error = listMessage(ZRMSG_RL_LEXER_OUT_OF_MEMORY);
  } catch (...) {
  }
}

}  // namespace

bool readRepositoryList(const ZrbString& path, std::vector<RepositoryListEntry>& entries,
                        ZrbString& error) {
  entries.clear();
  // The file is bounded (kNpLexMaxFile), yet the entries it makes may still not fit in memory:
  // that ends the read with a message, never an exception through the caller.
  try {
    return readListEntries(path, entries, error);
  } catch (const std::bad_alloc&) {
    outOfMemory(error);
    return false;
  }
}

bool writeRepositoryList(const ZrbString& path, const std::vector<RepositoryListEntry>& entries,
                         ZrbString& error) {
  try {
    // Checked before anything is written: a list the lexer would refuse is never saved.
    std::string text;
    if (!formatRepositoryList(entries, text, error)) return false;
    // The list holds connection texts with their passwords: a new one is readable by its owner
    // alone; an existing one keeps its permission bits, except that it is never left readable by
    // all nor writable by others than its owner. It is written only as a regular file.
    NpFioReplaceOptions options;
    options.newFileMode = 0600;
    options.keptModeMask = 0640;
    options.regularOnly = true;
    const int code = np_fio_replace(path.view(), text, options);
    if (code == ZR_FIO_OK) return true;
    error = code == ZR_FIO_NOT_REGULAR
                ? listMessage(ZRMSG_RL_LIST_NOT_REGULAR, path)
                : zrbStringFormat("%s %s: %s", listMessage(ZRMSG_RL_LIST_FILE_WRITE_FAILED), path,
                                  np_fio_errdesc(code));
    return false;
  } catch (const std::bad_alloc&) {
    outOfMemory(error);
    return false;
  }
}

bool checkRepositoryListValues(const ZrbString& name, const ZrbString& connection,
                               const ZrbString& owner, ZrbString& error) {
  struct Value {
    const char* what;
    const ZrbString& text;
  };
  for (const Value& value :
       {Value{"name", name}, Value{"connection", connection}, Value{"owner", owner}}) {
    if (holdsLineBreakOrNul(value.text)) {
      error = listMessage(ZRMSG_RL_LIST_VALUE_LINE_BREAK, value.what);
      return false;
    }
  }
  if (name.isEmpty() || name.compare(kDefaultReposKeyword, false) == 0) {
    error = listMessage(ZRMSG_RL_LIST_NAME_RESERVED, name);
    return false;
  }
  // A longer line would be saved, and then the lexer would refuse the whole file.
  RepositoryListEntry entry;
  entry.name = name;
  entry.connection = connection;
  entry.owner = owner;
  return lineReadsBack(formatRepositoryListLine(entry), name, error);
}
