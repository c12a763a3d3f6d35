#include "platform/text/zr_connection_secrets.h"

#include <algorithm>

#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_uri.h"

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kMask = "****";
// How deep values nested in values are read; below, a value that may hold a password is secret.
constexpr int kMaxDepth = 8;

bool isBlank(char c) { return zrIsConnectionBlank(c); }
// What separates the settings of a value: blanks (a keyword list) and ';' (a ';' list).
bool isSeparator(char c) { return isBlank(c) || c == ';'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsWord(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return lower(a) == b; }) != text.end();
}

bool namesPassword(std::string_view text) {
  return containsWord(text, "password") || containsWord(text, "passwd") ||
         containsWord(text, "pwd");
}

// Whether a value read no deeper may hold a password: a word naming one or a URI in it.
bool mayHoldSecret(std::string_view text) {
  return namesPassword(text) || text.find("://") != npos;
}

// Where a URI whose "://" stands at scheme lies in a value that ends at end: its user part's
// password (colon + 1 to at) and its end. The user part runs to the URI's last '@' when its first
// word has a ':' (a password may hold blanks, ';', '/', '?' and '@' unencoded: what it holds
// cannot end it), else to the last '@' before that word's path or query. The URI then runs to a
// blank or ';'.
struct UriShape {
  size_t colon = npos;  // the ':' before the password; npos: no password
  size_t at = npos;     // the '@' that ends the user part; npos: none
  size_t rest = 0;      // where the host begins
  size_t end = 0;
};

size_t findUriStop(std::string_view text, size_t from, size_t end) {
  for (size_t i = from; i < end; ++i) {
    if (isSeparator(text[i])) return i;
  }
  return end;
}

UriShape uriShape(std::string_view text, size_t scheme, size_t end, size_t lastAt) {
  UriShape shape;
  const size_t start = scheme + 3;
  const size_t wordEnd = findUriStop(text, start, end);
  for (size_t i = start; i < wordEnd; ++i) {
    if (text[i] == ':') {
      shape.colon = i;
      break;
    }
  }
  if (shape.colon != npos) {
    if (lastAt != npos && lastAt > shape.colon && lastAt < end) {
      shape.at = lastAt;
    } else {
      shape.colon = npos;
    }
  }
  if (shape.at == npos) {
    // Without a password the user part is a name: it ends before the path and the query.
    size_t authorityEnd = start;
    while (authorityEnd < wordEnd && text[authorityEnd] != '/' && text[authorityEnd] != '?')
      ++authorityEnd;
    for (size_t i = authorityEnd; i > start; --i) {
      if (text[i - 1] == '@') {
        shape.at = i - 1;
        break;
      }
    }
  }
  shape.rest = shape.at == npos ? start : shape.at + 1;
  shape.end = findUriStop(text, shape.rest, end);
  return shape;
}

// Where a value that begins at v ends, in a list that ends at end.
struct ValueShape {
  size_t end = 0;
  size_t contentBegin = 0;  // inside its quotes or braces
  size_t contentEnd = 0;
  bool closed = true;  // false: an unclosed quote or brace, which runs to the list's end
};

class SecretReader {
 public:
  explicit SecretReader(std::string_view text) : text_(text) {}

  ZrConnectionSecrets take() {
    normalize(out_.secrets);
    normalize(out_.dropped);
    return std::move(out_);
  }

  void readConnectionText() {
    if (text_.find('=') == npos) {
      readList(0, text_.size(), 0);
      return;
    }
    for (const ZrConnectionPair& pair : zrSplitConnectionText(text_)) {
      const size_t rawBegin = static_cast<size_t>(pair.raw.data() - text_.data());
      const size_t rawEnd = rawBegin + pair.raw.size();
      const size_t pairEnd = rawEnd + (pair.endsWithSemicolon ? 1 : 0);
      const size_t keyBegin = static_cast<size_t>(pair.key.data() - text_.data());
      if (!pair.hasEquals) {
        if (pair.key.empty()) continue;
        // A word without '=' may be a password written without its key, or a piece of one that
        // holds ';': where it ends cannot be told.
        secret(keyBegin, text_.size());
        drop(rawBegin, text_.size());
        return;
      }
      const size_t equals = rawBegin + pair.raw.find('=');
      if (zrIsSecretKey(pair.key)) {
        const bool plainKey =
            std::none_of(pair.key.begin(), pair.key.end(), [](char c) { return isBlank(c); });
        secret(plainKey ? equals + 1 : keyBegin, rawEnd);
        drop(rawBegin, pairEnd);
        continue;
      }
      size_t value = equals + 1;
      while (value < rawEnd && isBlank(text_[value])) ++value;
      if (pair.braced) {
        const ValueShape shape = valueShape(value, rawEnd);
        readList(shape.contentBegin, shape.contentEnd, 1);
        if (shape.end < rawEnd) readList(shape.end, rawEnd, 1);
      } else {
        // Unbraced, the value ends at the first ';': when a secret in it runs to its end, what
        // follows may be a piece of it (a password holding ';').
        runsToEnd_ = false;
        readList(value, rawEnd, 1);
        if (runsToEnd_ && !out_.secrets.empty() && out_.secrets.back().end == rawEnd) {
          secret(rawEnd, text_.size());
          drop(rawEnd, text_.size());
          return;
        }
      }
    }
  }

  // A value or free text [begin, end): its settings, words and URIs.
  void readList(size_t begin, size_t end, int depth) {
    if (begin >= end) return;
    if (depth > kMaxDepth) {
      if (mayHoldSecret(text_.substr(begin, end - begin))) {
        secret(begin, end);
        drop(begin, end);
      }
      return;
    }
    size_t lastAt = npos;
    for (size_t i = end; i > begin; --i) {
      if (text_[i - 1] == '@') {
        lastAt = i - 1;
        break;
      }
    }
    size_t keptEnd = npos;  // the end of the last setting or word kept
    size_t pos = begin;
    while (true) {
      while (pos < end && isSeparator(text_[pos])) ++pos;
      if (pos >= end) return;
      const size_t start = pos;
      const size_t keyEnd = scanKey(start, end);
      if (keyEnd < end && startsUri(keyEnd)) {
        pos = readUri(keyEnd, end, lastAt, depth);
        if (secretRunsOn(pos, end)) return;
        keptEnd = pos;
        continue;
      }
      const size_t equals = equalsAfter(keyEnd, end);
      if (equals == npos) {
        pos = keptEnd = keyEnd;
        continue;
      }
      size_t value = equals + 1;
      while (value < end && isBlank(text_[value])) ++value;
      const ValueShape shape = valueShape(value, end, lastAt);
      if (!zrIsSecretKey(text_.substr(start, keyEnd - start))) {
        readValue(value, shape, end, lastAt, depth);
        pos = shape.end;
        if (secretRunsOn(pos, end)) return;
        keptEnd = pos;
        continue;
      }
      // A word without '=' after the value may be a piece of it (an unquoted blank or ';' in a
      // password): where it ends cannot be told, so all to the list's end is secret.
      size_t next = shape.end;
      while (next < end && isSeparator(text_[next])) ++next;
      const bool toEnd = !shape.closed || (next < end && !startsSetting(next, end));
      const size_t secretEnd = toEnd ? end : shape.end;
      secret(value, secretEnd);
      // The setting goes with the separators before it, or after it when it comes first.
      if (keptEnd != npos) {
        drop(keptEnd, secretEnd);
      } else {
        drop(start, toEnd ? end : next);
      }
      if (toEnd) {
        runsToEnd_ = true;
        return;
      }
      pos = secretEnd;
    }
  }

 private:
  // After a setting or URI that ends at tokenEnd: when a secret ends there too and a word without
  // '=' follows, the word may be a piece of the secret, so all to the list's end is secret.
  bool secretRunsOn(size_t tokenEnd, size_t end) {
    if (out_.secrets.empty() || out_.secrets.back().end != tokenEnd) return false;
    size_t next = tokenEnd;
    while (next < end && isSeparator(text_[next])) ++next;
    if (next >= end || startsSetting(next, end)) return false;
    secret(tokenEnd, end);
    drop(tokenEnd, end);
    runsToEnd_ = true;
    return true;
  }

  bool startsUri(size_t at) const { return text_.compare(at, 3, "://") == 0; }

  // The end of a key or word that begins at start: a separator, '=' or "://".
  size_t scanKey(size_t start, size_t end) const {
    size_t i = start;
    while (i < end && !isSeparator(text_[i]) && text_[i] != '=' && !startsUri(i)) ++i;
    return i;
  }

  // The '=' that follows keyEnd after blanks; npos when none does.
  size_t equalsAfter(size_t keyEnd, size_t end) const {
    size_t i = keyEnd;
    while (i < end && isBlank(text_[i])) ++i;
    return i < end && text_[i] == '=' ? i : npos;
  }

  bool startsSetting(size_t start, size_t end) const {
    const size_t keyEnd = scanKey(start, end);
    return !(keyEnd < end && startsUri(keyEnd)) && equalsAfter(keyEnd, end) != npos;
  }

  ValueShape valueShape(size_t value, size_t end, size_t lastAt = npos) const {
    ValueShape shape;
    shape.contentBegin = shape.contentEnd = shape.end = value;
    if (value >= end) return shape;
    const char open = text_[value];
    size_t i = value + 1;
    if (open == '\'' || open == '"') {
      while (i < end && text_[i] != open) i += text_[i] == '\\' ? 2 : 1;
      i = std::min(i, end);
    } else if (open == '{') {
      while (i < end) {
        if (text_[i] != '}') {
          ++i;
        } else if (i + 1 < end && text_[i + 1] == '}') {
          i += 2;
        } else {
          break;
        }
      }
    } else {
      // Bare, to a separator; a backslash takes the next character in (as libpq reads it), and a
      // URI in it runs as far as its user part.
      i = value;
      while (i < end && !isSeparator(text_[i])) {
        if (startsUri(i)) {
          i = uriShape(text_, i, end, lastAt).end;
          break;
        }
        i += text_[i] == '\\' && i + 1 < end ? 2 : 1;
      }
      shape.contentBegin = value;
      shape.contentEnd = shape.end = i;
      return shape;
    }
    shape.contentBegin = value + 1;
    shape.contentEnd = i;
    if (i >= end) {
      shape.closed = false;
      shape.end = end;
      return shape;
    }
    // Text glued to the closing quote or brace is the value's too.
    shape.end = i + 1;
    while (shape.end < end && !isSeparator(text_[shape.end])) ++shape.end;
    return shape;
  }

  // The value of a setting whose key names no password: what is nested in it.
  void readValue(size_t value, const ValueShape& shape, size_t end, size_t lastAt, int depth) {
    if (shape.contentBegin == value) {
      // A bare value: a URI in it, or a setting ("options=password=x").
      const size_t keyEnd = scanKey(value, shape.end);
      if (keyEnd < shape.end && startsUri(keyEnd)) {
        readUri(keyEnd, end, lastAt, depth);
        return;
      }
    }
    readList(shape.contentBegin, shape.contentEnd, depth + 1);
    const size_t after = shape.closed ? shape.contentEnd + 1 : shape.end;
    if (shape.contentBegin != value && after < shape.end) readList(after, shape.end, depth + 1);
  }

  // A URI whose "://" stands at scheme: its user part's password and its password parameters
  // are secrets; the values of its other parameters are read as values. Returns its end.
  size_t readUri(size_t scheme, size_t end, size_t lastAt, int depth) {
    const UriShape shape = uriShape(text_, scheme, end, lastAt);
    if (shape.colon != npos) {
      secret(shape.colon + 1, shape.at);
      drop(shape.colon, shape.at);
    }
    size_t query = shape.rest;
    while (query < shape.end && text_[query] != '?') ++query;
    if (query >= shape.end) return shape.end;
    bool keptBefore = false;
    size_t separator = query;
    while (separator != npos && separator < shape.end) {
      const size_t key = separator + 1;
      size_t stop = key;
      while (stop < shape.end && text_[stop] != '=' && text_[stop] != '&' && text_[stop] != '?')
        ++stop;
      if (stop >= shape.end) break;
      if (text_[stop] != '=') {
        separator = stop;
        continue;
      }
      const bool isSecret = zrIsSecretKey(text_.substr(key, stop - key));
      size_t next = stop + 1;
      while (next < shape.end && text_[next] != '&' && (isSecret || text_[next] != '?')) ++next;
      if (isSecret) {
        secret(stop + 1, next);
        if (keptBefore) {
          drop(separator, next);
        } else if (next < shape.end) {
          drop(key, next + 1);
        } else {
          drop(query, next);
        }
      } else {
        readList(stop + 1, next, depth + 1);
        keptBefore = true;
      }
      separator = next < shape.end ? next : npos;
    }
    return shape.end;
  }

  void secret(size_t begin, size_t end) { out_.secrets.push_back({begin, std::max(begin, end)}); }
  void drop(size_t begin, size_t end) {
    if (end > begin) out_.dropped.push_back({begin, end});
  }

  // Runs sorted, overlapping and touching ones joined.
  static void normalize(std::vector<ZrTextRun>& runs) {
    std::sort(runs.begin(), runs.end(),
              [](const ZrTextRun& a, const ZrTextRun& b) { return a.begin < b.begin; });
    std::vector<ZrTextRun> joined;
    for (const ZrTextRun& run : runs) {
      if (!joined.empty() && run.begin <= joined.back().end) {
        joined.back().end = std::max(joined.back().end, run.end);
      } else {
        joined.push_back(run);
      }
    }
    runs = std::move(joined);
  }

  std::string_view text_;
  ZrConnectionSecrets out_;
  bool runsToEnd_ = false;  // a secret whose end could not be told was read
};

// A quoted value as a reader takes it: the quotes off, each backslash escape read.
std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

bool zrIsSecretKey(std::string_view key) {
  return namesPassword(key) || (key.find('%') != npos && namesPassword(zrPercentDecode(key)));
}

ZrConnectionSecrets zrReadConnectionSecrets(std::string_view text, ZrSecretScope scope) {
  SecretReader reader(text);
  if (scope == ZrSecretScope::kConnectionText) {
    reader.readConnectionText();
  } else {
    reader.readList(0, text.size(), 0);
  }
  return reader.take();
}

namespace {

// text with each of runs replaced by replacement.
std::string replaceRuns(std::string_view text, const std::vector<ZrTextRun>& runs,
                        std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const ZrTextRun& run : runs) {
    out.append(text, copied, run.begin - copied);
    out += replacement;
    copied = run.end;
  }
  out.append(text, copied);
  return out;
}

}  // namespace

std::string zrMaskedConnectionText(std::string_view text, const ZrConnectionSecrets& reading) {
  return replaceRuns(text, reading.secrets, kMask);
}

std::string zrKeptConnectionText(std::string_view text, const ZrConnectionSecrets& reading) {
  return replaceRuns(text, reading.dropped, "");
}

std::vector<std::string> zrSecretTexts(std::string_view text, const ZrConnectionSecrets& reading) {
  std::vector<std::string> out;
  const auto add = [&](std::string secret) {
    if (secret.empty() || std::find(out.begin(), out.end(), secret) != out.end()) return;
    std::string decoded = zrPercentDecode(secret);
    out.push_back(std::move(secret));
    if (decoded != out.back() && std::find(out.begin(), out.end(), decoded) == out.end())
      out.push_back(std::move(decoded));
  };
  for (const ZrTextRun& run : reading.secrets) {
    const std::string_view secret = text.substr(run.begin, run.end - run.begin);
    add(std::string(secret));
    add(unescaped(secret));
    if (secret.size() >= 2 && (secret.front() == '\'' || secret.front() == '"')) {
      const size_t close = secret.find(secret.front(), 1);
      add(unescaped(secret.substr(1, close == npos ? npos : close - 1)));
    } else if (!secret.empty() && secret.front() == '{') {
      std::string inner;
      for (size_t i = 1; i < secret.size(); ++i) {
        if (secret[i] == '}') {
          if (i + 1 < secret.size() && secret[i + 1] == '}') {
            ++i;
          } else {
            break;
          }
        }
        inner += secret[i];
      }
      add(std::move(inner));
    }
  }
  return out;
}
