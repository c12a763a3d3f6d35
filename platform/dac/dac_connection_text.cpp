#include "platform/dac/dac_connection_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/zrb_format.h"
#include "platform/text/zr_connection_pairs.h"
#include "platform/text/zr_connection_secrets.h"
#include "zorvanex/zrb_datavar.h"

namespace {

constexpr std::string_view kMask = "****";

bool isBlank(char c) { return zrIsConnectionBlank(c); }

std::string_view trim(std::string_view text) { return zrTrimConnectionBlanks(text); }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The shortest piece of a password hidden wherever it shows in a message: a client library that
// misreads a URI quotes pieces of the password (as a port, a host) rather than the whole.
constexpr size_t kLeastHiddenPiece = 4;

// Up to kLeastHiddenPiece bytes packed into one number, for looking pieces up in a set.
uint32_t packPiece(std::string_view piece) {
  uint32_t packed = 0;
  for (char c : piece) packed = packed << 8 | static_cast<unsigned char>(c);
  return packed;
}

// Hides every run of message bytes that is a piece of a secret at least kLeastHiddenPiece long
// (a shorter secret wherever it shows whole). A byte lies in such a run exactly when it lies in a
// window of kLeastHiddenPiece bytes (of a shorter secret's length) that is a piece of a secret, so
// the windows of the message and the pieces of the secrets are matched through a hash of the
// smaller side: linear in the message and the secrets.
std::string hideSecretPieces(std::string_view message, const std::vector<std::string>& secrets) {
  size_t secretBytes = 0;
  bool lengths[kLeastHiddenPiece + 1] = {};
  for (const std::string& secret : secrets) {
    secretBytes += secret.size();
    lengths[std::min(secret.size(), kLeastHiddenPiece)] = true;
  }
  std::vector<bool> hidden(message.size(), false);
  bool any = false;
  const auto hide = [&](size_t at, size_t length) {
    std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
              hidden.begin() + static_cast<std::ptrdiff_t>(at + length), true);
    any = true;
  };
  // Calls found(secret piece) for every piece of every secret, of its length class.
  const auto forEachPiece = [&](auto&& found) {
    for (const std::string& secret : secrets) {
      const size_t least = std::min(secret.size(), kLeastHiddenPiece);
      for (size_t j = 0; least > 0 && j + least <= secret.size(); ++j)
        found(least, packPiece(std::string_view(secret).substr(j, least)));
    }
  };
  if (secretBytes <= message.size()) {
    std::unordered_set<uint32_t> pieces[kLeastHiddenPiece + 1];
    forEachPiece([&](size_t least, uint32_t piece) { pieces[least].insert(piece); });
    for (size_t least = 1; least <= kLeastHiddenPiece; ++least) {
      if (pieces[least].empty()) continue;
      for (size_t i = 0; i + least <= message.size(); ++i) {
        if (pieces[least].count(packPiece(message.substr(i, least))) != 0) hide(i, least);
      }
    }
  } else {
    // Where each window of the message stands; a window found among the pieces is hidden
    // wherever it stands and then forgotten, so each position is hidden once.
    std::unordered_map<uint32_t, std::vector<size_t>> windows[kLeastHiddenPiece + 1];
    for (size_t least = 1; least <= kLeastHiddenPiece; ++least) {
      if (!lengths[least]) continue;
      for (size_t i = 0; i + least <= message.size(); ++i)
        windows[least][packPiece(message.substr(i, least))].push_back(i);
    }
    forEachPiece([&](size_t least, uint32_t piece) {
      const auto found = windows[least].find(piece);
      if (found == windows[least].end()) return;
      for (size_t at : found->second) hide(at, least);
      windows[least].erase(found);
    });
  }
  if (!any) return std::string(message);
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    if (!hidden[i]) {
      out += message[i];
    } else if (i == 0 || !hidden[i - 1]) {
      out += kMask;
    }
  }
  return out;
}

}  // namespace

bool DacConnectionText::parse(std::string_view text, DacConnectionText* out, std::string* error) {
  out->entries_.clear();
  out->text_ = std::string(text);
  std::unordered_set<std::string> seen;
  int number = 0;
  for (ZrConnectionPair& pair : zrSplitConnectionText(text)) {
    ++number;
    if (!pair.hasEquals) {
      if (!pair.key.empty()) {
        // The pair is not quoted: it may be a password written without its key.
        *error = zrbFormat("pair %d of the connection text has no '='", number);
        return false;
      }
      continue;
    }
    if (pair.key.empty()) {
      *error = zrbFormat("pair %d of the connection text has no key", number);
      return false;
    }
    std::string name = upper(pair.key);
    if (pair.braced && !pair.closed) {
      *error = zrbFormat("the value of %s has no closing brace", name);
      return false;
    }
    if (pair.textAfterBrace) {
      *error = zrbFormat("text follows the closing brace of %s", name);
      return false;
    }
    if (!seen.insert(name).second) {
      *error = zrbFormat("%s is given twice in the connection text", name);
      return false;
    }
    out->entries_.emplace_back(std::move(name), std::move(pair.value));
  }
  return true;
}

std::optional<std::string> DacConnectionText::get(std::string_view key) const {
  std::string name = upper(trim(key));
  for (const auto& [entryKey, value] : entries_) {
    if (entryKey == name) return value;
  }
  return std::nullopt;
}

bool DacConnectionText::getBool(std::string_view key, bool fallback, bool* value,
                                std::string* error) const {
  std::optional<std::string> text = get(key);
  if (!text) {
    *value = fallback;
    return true;
  }
  bool ok = false;
  bool parsed = zrbParseBool(*text, &ok);
  if (!ok || trim(*text).empty()) {
    *error = zrbFormat("%s must be TRUE or FALSE, not \"%s\"", upper(key), *text);
    return false;
  }
  *value = parsed;
  return true;
}

bool DacConnectionText::getInt(std::string_view key, std::optional<int>* value,
                               std::string* error) const {
  std::optional<std::string> text = get(key);
  if (!text) {
    value->reset();
    return true;
  }
  std::string_view digits = trim(*text);
  int number = 0;
  auto [end, rc] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (rc != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    *error = zrbFormat("%s must be an integer, not \"%s\"", upper(key), *text);
    return false;
  }
  *value = number;
  return true;
}

std::string DacConnectionText::masked() const { return dacMaskConnectionText(text_); }

std::string dacMaskConnectionText(std::string_view text) {
  return zrMaskedConnectionText(text,
                                zrReadConnectionSecrets(text, ZrSecretScope::kConnectionText));
}

std::string dacConnectionTextWithoutPasswords(std::string_view text) {
  return zrKeptConnectionText(text, zrReadConnectionSecrets(text, ZrSecretScope::kConnectionText));
}

std::string dacBracedConnectionValue(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

std::string dacConnectionTextValue(std::string_view value) {
  bool needsBraces = value.find_first_of(";{}=") != std::string_view::npos ||
                     (!value.empty() && (isBlank(value.front()) || isBlank(value.back())));
  return needsBraces ? dacBracedConnectionValue(value) : std::string(value);
}

std::string dacMaskDriverMessage(std::string_view message, const DacConnectionText& text) {
  const std::vector<std::string> secrets = zrSecretTexts(
      text.text(), zrReadConnectionSecrets(text.text(), ZrSecretScope::kConnectionText));
  const std::string masked =
      zrMaskedConnectionText(message, zrReadConnectionSecrets(message, ZrSecretScope::kValue));
  return hideSecretPieces(masked, secrets);
}
