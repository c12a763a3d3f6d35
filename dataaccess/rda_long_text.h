#ifndef ZORVANEX_DATAACCESS_RDA_LONG_TEXT_H_
#define ZORVANEX_DATAACCESS_RDA_LONG_TEXT_H_

// Long texts. A text whose bytes with the terminating NUL exceed the inline limit (MAX_TEXT_LEN)
// is cut into chunks kept as rows of BIGSTR (BS_REFID, BS_SEQ, BS_DATA); the column then holds
// the reference "_~_zorvanexRef_<id>_~_". Both back ends write and read chunks with these helpers,
// so a text stored through one reads back through the other.

#include <cstddef>
#include <string>
#include <string_view>

#include "zorvanex/zrb_string.h"

inline constexpr std::string_view kRdaLongTextPrefix = "_~_zorvanexRef_";
inline constexpr std::string_view kRdaLongTextSuffix = "_~_";

// On an engine that trims the white space at the edges of texts (DAC_TRAIT_TRIMS_TEXT_EDGES) a
// chunk must neither begin nor end with white space, so such a chunk is wrapped in
// kRdaChunkGuard, which the reader removes again.
inline constexpr std::string_view kRdaChunkGuard = "_@_";

// The smallest limit with which every chunk holds a character besides its guards. Smaller limits
// read from the database are ignored; a smaller limit reported by a connection still works, one
// character per chunk.
inline constexpr int kRdaMinTextLimit = 2;
inline constexpr int kRdaMinGuardedTextLimit = 8;

// The longest id a reference may carry: ids are 32-bit integers.
inline constexpr size_t kRdaMaxReferenceDigits = 10;

// Whether text must go to BIGSTR under limit (a limit of 0 or less keeps every text inline).
inline bool rdaNeedsChunks(const ZrbString& text, int limit) {
  return limit > 0 && text.cStrSize() > static_cast<size_t>(limit);
}

// Whether text begins as a reference does. Such a text is kept as a long text whatever its length
// (where MAX_TEXT_LEN is above 0), so that every value of the reference form in a column is a
// reference the data access wrote for that value, and a text handed in reads back as written.
// Most texts are told apart by their first byte.
inline bool rdaBeginsAsReference(std::string_view text) {
  return !text.empty() && text.front() == kRdaLongTextPrefix.front() &&
         text.starts_with(kRdaLongTextPrefix);
}

// The column text that stands for the chunks stored under id.
ZrbString rdaLongTextReference(int id);

// The id of a reference. A value is a reference when it begins with the prefix, continues with
// at most kRdaMaxReferenceDigits decimal digits whose value fits an int (none reads as 0), and
// then the suffix; what follows the suffix is ignored. False for any other value.
bool rdaParseLongTextReference(std::string_view value, int* id);

// Cuts a text into chunks of whole UTF-8 characters. Without guards every chunk holds the
// characters that start below byte limit - 1 of the rest, so it has at most limit - 1 bytes unless
// its last character is a multi-byte one that starts just below that offset. With guards a chunk
// whose text would begin with white space (or with "_@", the start of a guard) begins with a
// guard, and one whose text would end with white space (or with the guard) is cut three bytes
// shorter and ends with a guard; a guard therefore stands only at the edges of a chunk and the
// text between them comes back exactly, also when it holds the guard's characters. Every chunk
// takes at least one character, whatever the limit, so a walk always ends.
class RdaChunkSplitter {
 public:
  // text must stay alive and unchanged during the walk; it is read up to its size, and its buffer
  // must be NUL-terminated (as std::string and ZrbString buffers are).
  RdaChunkSplitter(std::string_view text, int limit, bool guarded)
      : text_(text), limit_(limit), guarded_(guarded) {}

  bool done() const { return position_ >= text_.size(); }
  // The next chunk; call only while !done().
  std::string next();

 private:
  // The byte length of the characters of the rest that start below offset (at least one);
  // lastStart receives where the last of them starts.
  size_t takeBelow(long offset, size_t* lastStart) const;
  bool isSpaceAt(size_t position) const;

  std::string_view text_;
  int limit_;
  bool guarded_;
  size_t position_ = 0;
};

// A guarded chunk as read back: the guard at its start and the one at its end removed. The result
// is a view into chunk (nothing is copied): it lives as long as what chunk views.
std::string_view rdaRemoveChunkGuards(std::string_view chunk);

#endif  // ZORVANEX_DATAACCESS_RDA_LONG_TEXT_H_
