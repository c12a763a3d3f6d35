#include <string>
#include <vector>

#include "admin/repos_table_set_reader.h"
#include "platform/messages/zrb_messages.h"

namespace {

// The value of one expanded reference, still being searched for references of its own. While
// a reference lies wholly inside it, that reference was produced by expanding key.
struct ExpansionFrame {
  const ZrbString* key;
  size_t end;  // one past the inserted value, in the current text
};

}  // namespace

bool expandMarkedNames(const ZrbString& text, std::string_view marker, const MacroLookup& lookup,
                       UnclosedMarker unclosed, ZrbString& result, ZrbString& error) {
  result = text;
  if (marker.empty() || text.find(marker) == ZrbString::npos) return true;

  std::string expanded = text.str();
  std::vector<ExpansionFrame> frames;
  size_t from = 0;
  for (;;) {
    const size_t open = expanded.find(marker, from);
    if (open == std::string::npos) break;
    const size_t keyStart = open + marker.size();
    const size_t close = expanded.find(marker, keyStart);
    if (close == std::string::npos) {
      if (unclosed == UnclosedMarker::kKeepReplacements) break;
      return true;  // the text stays exactly as given
    }
    const size_t end = close + marker.size();
    const ReposMacroMap::value_type* macro =
        lookup(std::string_view(expanded).substr(keyStart, close - keyStart));
    if (macro == nullptr) {
      from = end;
      continue;
    }

    // Values the search has left, or that this reference reaches out of, no longer enclose it.
    while (!frames.empty() && frames.back().end < end) frames.pop_back();
    // A reference produced by expanding its own key would be produced again from every
    // expansion of it, without end.
    for (const ExpansionFrame& frame : frames) {
      if (*frame.key == macro->first) {
        error = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1687, macro->first);
        return false;
      }
    }

    const std::string_view value = macro->second.view();
    if (expanded.size() - (end - open) + value.size() > kMaxExpandedMacroBytes) {
      error = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1688,
                              kMaxExpandedMacroBytes);
      return false;
    }
    expanded.replace(open, end - open, value);
    for (ExpansionFrame& frame : frames) frame.end = frame.end - (end - open) + value.size();
    frames.push_back({&macro->first, open + value.size()});
    from = open;
  }
  result = ZrbString(std::move(expanded));
  return true;
}

bool expandMacros(const ZrbString& text, std::string_view marker, const ReposMacroMap* macros,
                  ZrbString& result, ZrbString& error) {
  if (macros == nullptr) {
    result = text;
    return true;
  }
  return expandMarkedNames(
      text, marker,
      [macros](std::string_view key) -> const ReposMacroMap::value_type* {
        const auto macro = macros->find(ZrbString(key));
        return macro == macros->end() ? nullptr : &*macro;
      },
      UnclosedMarker::kKeepText, result, error);
}
