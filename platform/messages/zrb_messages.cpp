/*
 * Turns a catalogue and a message number into the text that callers show or log. The table
 * compiled in from messages.def is indexed on first use by prefix and number, and both ways of
 * fetching a message look it up through findText. They differ on an undefined id: zrb_get_messageV
 * still renders the id with its arguments and warns once per id, while zrGetMessageText returns
 * -1.
 */
#include "platform/messages/zrb_messages.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/log/zr_log.h"
#include "zorvanex/zr_messages.h"

namespace {

struct Catalogue {
  const char* name;
  const char* prefix;
};

constexpr Catalogue kCatalogues[] = {
    {kCatalogRepositoryLibrary, "RL"},
    {kCatalogMonitorRepository, "MR"},
    {kCatalogMonitorAdmin, "MA"},
    {kCatalogProfileEngine, "PE"},
};

struct Message {
  const char* prefix;
  int number;
  const char* text;
};

// The prefix is the catalogue token of each entry turned into a string, so it must equal a prefix
// in kCatalogues; findText cannot reach an entry under another one.
constexpr Message kMessages[] = {
#define ZR_MESSAGE(cat, number, name, text) {#cat, number, text},
#include "platform/messages/messages.def"
#undef ZR_MESSAGE
};

using MessageKey = std::pair<std::string_view, int>;

// Built once, under the guard of the static local, and never freed, so a message can still be
// rendered while other statics are destroyed. The keys are views of string literals and stay valid
// as long.
const std::map<MessageKey, const char*>& messageIndex() {
  static const auto* index = [] {
    auto* m = new std::map<MessageKey, const char*>();
    // When a prefix and number occur twice, emplace keeps the first text.
    for (const Message& message : kMessages)
      m->emplace(MessageKey(message.prefix, message.number), message.text);
    return m;
  }();
  return *index;
}

// Goes through the prefix, so "Repository Library" and "RL" find the same entry.
const char* findText(std::string_view catalogue, int number) {
  const char* prefix = zrbCatalogPrefix(catalogue);
  if (prefix == nullptr) return nullptr;
  const auto& index = messageIndex();
  const auto it = index.find(MessageKey(prefix, number));
  return it == index.end() ? nullptr : it->second;
}

// Whether this is the first request of an undefined id, so it is reported once.
bool firstMiss(std::string_view id) {
  static std::mutex* mutex = new std::mutex();
  static auto* seen = new std::set<std::string, std::less<>>();
  std::lock_guard lock(*mutex);
  return seen->emplace(id).second;
}

// One argument of an undefined message, rendered by its own kind.
void appendArgument(std::string& out, const ZrbFormatArg& arg) {
  using Kind = ZrbFormatArg::Kind;
  // An undefined message has no format to say how its arguments print, so the kind of each picks
  // the conversion.
  const ZrbFormatArg one[] = {arg};
  switch (arg.kind()) {
    case Kind::kInt:
      zrbFormatTo(out, "%d", one);
      break;
    case Kind::kUInt:
      zrbFormatTo(out, "%u", one);
      break;
    case Kind::kDouble:
      zrbFormatTo(out, "%g", one);
      break;
    case Kind::kPointer:
      zrbFormatTo(out, "%p", one);
      break;
    case Kind::kText:
    case Kind::kNullText:
    case Kind::kNone:
      zrbFormatTo(out, "%s", one);
      break;
  }
}

}  // namespace

const char* zrbCatalogPrefix(std::string_view catalogue) {
  for (const Catalogue& c : kCatalogues)
    if (catalogue == c.name || catalogue == c.prefix) return c.prefix;
  return nullptr;
}

bool zrbMessageDefined(std::string_view catalogue, int number) {
  return findText(catalogue, number) != nullptr;
}

ZrbString zrb_get_messageV(const char* sourceFile, int line, std::string_view catalogue, int number,
                           std::span<const ZrbFormatArg> args) {
  const char* prefix = zrbCatalogPrefix(catalogue);
  std::string out = prefix != nullptr ? prefix : std::string(catalogue);
  out += std::to_string(number);
  // Taken before the colon is added, so the warning names the bare id.
  const std::string id = out;
  out += ':';
  if (const char* text = findText(catalogue, number)) {
    out += ' ';
    zrbFormatTo(out, text, args);
    return ZrbString(std::move(out));
  }
  // Were RL9999 undefined, the arguments 5 and "x" would give "RL9999: 5 x".
  for (const ZrbFormatArg& arg : args) {
    out += ' ';
    appendArgument(out, arg);
  }
  if (firstMiss(id)) {
    static ZrLogger* logger = zrlogGetLogger("ZR.Base.Messages");
    logMessage(logger, ZR_LOG_WARNING, sourceFile != nullptr ? zrLogBaseName(sourceFile) : "?",
               line, "message %s is not defined", id);
  }
  return ZrbString(std::move(out));
}

// Returns the full length without the terminator even when the buffer got less, so a null buffer
// with size 0 asks for the length needed. The text is not formatted: its conversions stay as
// written.
int zrGetMessageText(const char* catalogue, int number, char* buffer, int size) {
  if (catalogue == nullptr || size < 0 || (buffer == nullptr && size > 0)) return -1;
  const char* text = findText(catalogue, number);
  if (text == nullptr) return -1;
  const std::string full =
      std::string(zrbCatalogPrefix(catalogue)) + std::to_string(number) + ": " + text;
  if (size > 0) {
    // One byte is left for the terminator: size 10 cuts the text to at most 9 bytes.
    const ZrbString cut = ZrbString(full).truncateBytes(static_cast<size_t>(size) - 1);
    std::memcpy(buffer, cut.c_str(), cut.cStrSize());
  }
  return static_cast<int>(full.size());
}
