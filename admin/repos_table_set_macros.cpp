#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "admin/repos_table_set_reader.h"
#include "platform/messages/zrb_messages.h"

namespace {

// The text still to be searched, read once from front to back: a stack of pieces, the last one
// read first. The bottom piece is the rest of the given text; each piece above it is the rest of
// an inserted macro value, which lies in front of everything below it. A piece stays on the stack
// while the search is inside it, so a reference that lies wholly inside a value (its closing
// marker ends in that value's piece) is known to come from expanding that value's key; a piece
// the search has passed leaves the stack.
class PendingText {
 public:
  PendingText(std::string_view text, std::string_view marker) : marker_(marker) {
    pieces_.push_back({text, 0, nullptr});
  }

  // Appends to out the text before the next marker and passes over the marker. False when the
  // text ends first: then all of the rest went to out.
  bool readUpToMarker(std::string& out) {
    for (;;) {
      Piece& top = pieces_.back();
      const std::string_view rest = top.text.substr(top.at);
      size_t found = rest.find(marker_);
      // A marker found whole comes before any that begins in the piece's last bytes and runs
      // on into the pieces below.
      if (found == std::string_view::npos) {
        const size_t tail = rest.size() < marker_.size() ? 0 : rest.size() - marker_.size() + 1;
        for (size_t at = tail; at < rest.size(); ++at) {
          if (markerStartsAt(at)) {
            found = at;
            break;
          }
        }
      }
      if (found != std::string_view::npos) {
        out.append(rest.substr(0, found));
        top.at += found;
        pass(marker_.size());
        return true;
      }
      out.append(rest);
      top.at = top.text.size();
      if (pieces_.size() == 1) return false;
      pop();
    }
  }

  // Whether key's value is one of the pieces the search is inside.
  bool inside(const ZrbString& key) const { return keys_.count(key.view()) != 0; }

  // Puts key's value in front of the rest; key is not one inside() knows.
  void insert(const ZrbString& key, std::string_view value) {
    pieces_.push_back({value, 0, &key});
    keys_.insert(key.view());
  }

 private:
  struct Piece {
    std::string_view text;
    size_t at;             // where the search goes on
    const ZrbString* key;  // the macro whose value this is; null for the given text
  };

  // Whether the marker begins at offset at of the top piece's rest, read on through the pieces
  // below as far as it needs.
  bool markerStartsAt(size_t at) const {
    size_t index = pieces_.size() - 1;
    size_t position = pieces_[index].at + at;
    for (const char c : marker_) {
      while (position == pieces_[index].text.size()) {
        if (index == 0) return false;
        --index;
        position = pieces_[index].at;
      }
      if (pieces_[index].text[position] != c) return false;
      ++position;
    }
    return true;
  }

  // Passes over count bytes that markerStartsAt has seen; the piece holding the last of them
  // stays, even when it ends there.
  void pass(size_t count) {
    while (count > 0) {
      Piece& top = pieces_.back();
      if (top.at == top.text.size()) {
        pop();
        continue;
      }
      const size_t step = std::min(count, top.text.size() - top.at);
      top.at += step;
      count -= step;
    }
  }

  void pop() {
    if (pieces_.back().key != nullptr) keys_.erase(pieces_.back().key->view());
    pieces_.pop_back();
  }

  std::string_view marker_;
  std::vector<Piece> pieces_;
  // The keys of the values on the stack; a key is there at most once.
  std::unordered_set<std::string_view> keys_;
};

}  // namespace

bool expandMarkedNames(const ZrbString& text, std::string_view marker, const MacroLookup& lookup,
                       UnclosedMarker unclosed, ZrbString& result, ZrbString& error) {
  result = text;
  if (marker.empty() || text.find(marker) == ZrbString::npos) return true;

  // One pass: literal runs and unknown references go to expanded as they are read, an inserted
  // value is read next, in front of the rest. The text as it would stand after each replacement
  // is never built; its size is kept to hold the bound.
  PendingText pending(text.view(), marker);
  std::string expanded;
  expanded.reserve(text.view().size());
  std::string name;
  size_t size = text.view().size();
  while (pending.readUpToMarker(expanded)) {
    name.clear();
    if (!pending.readUpToMarker(name)) {
      if (unclosed == UnclosedMarker::kKeepText) return true;  // the text stays exactly as given
      expanded.append(marker);
      expanded.append(name);
      break;
    }
    const ReposMacroMap::value_type* macro = lookup(name);
    if (macro == nullptr) {
      expanded.append(marker);
      expanded.append(name);
      expanded.append(marker);
      continue;
    }
    // A reference produced by expanding its own key would be produced again from every
    // expansion of it, without end.
    if (pending.inside(macro->first)) {
      error = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1687, macro->first);
      return false;
    }
    const std::string_view value = macro->second.view();
    const size_t reference = name.size() + 2 * marker.size();
    if (size - reference + value.size() > kMaxExpandedMacroBytes) {
      error = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1688,
                              kMaxExpandedMacroBytes);
      return false;
    }
    size = size - reference + value.size();
    pending.insert(macro->first, value);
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
