#include "dataaccess/rda_long_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/base/zrb_format.h"
#include "platform/text/np_uchar.h"

ZrbString rdaLongTextReference(int id) {
  return zrbStringFormat("%s%d%s", kRdaLongTextPrefix, id, kRdaLongTextSuffix);
}

bool rdaParseLongTextReference(std::string_view value, int* id) {
  if (!value.starts_with(kRdaLongTextPrefix)) return false;
  size_t position = kRdaLongTextPrefix.size();
  long long parsed = 0;
  size_t digits = 0;
  while (position < value.size() && value[position] >= '0' && value[position] <= '9') {
    // A longer run could only come from an id no counter ever handed out.
    if (++digits > kRdaMaxReferenceDigits) return false;
    parsed = parsed * 10 + (value[position] - '0');
    ++position;
  }
  if (parsed > INT_MAX) return false;
  if (!value.substr(position).starts_with(kRdaLongTextSuffix)) return false;
  *id = static_cast<int>(parsed);
  return true;
}

std::string RdaChunkSplitter::next() {
  std::string chunk;
  long guard = 0;
  // Text opening with the guard's first two characters is guarded too: a closing guard after
  // exactly those two would otherwise read back as an opening one.
  if (guarded_ &&
      (isSpaceAt(position_) || text_.substr(position_).starts_with(kRdaChunkGuard.substr(0, 2)))) {
    chunk = kRdaChunkGuard;
    guard = static_cast<long>(kRdaChunkGuard.size());
  }
  size_t lastStart = position_;
  size_t taken = takeBelow(static_cast<long>(limit_) - guard - 1, &lastStart);
  if (guarded_ &&
      (isSpaceAt(lastStart) || text_.substr(position_, taken).ends_with(kRdaChunkGuard))) {
    // Room for the closing guard; the white space goes to the next chunk when it was the last
    // character, and whatever the shorter text ends with is protected by the guard.
    taken = takeBelow(static_cast<long>(limit_) - guard - 4, &lastStart);
    chunk.append(text_.substr(position_, taken));
    chunk.append(kRdaChunkGuard);
  } else {
    chunk.append(text_.substr(position_, taken));
  }
  position_ += taken;
  return chunk;
}

size_t RdaChunkSplitter::takeBelow(long offset, size_t* lastStart) const {
  // Characters are taken while the end stays below position + offset (at least one). A run of
  // ASCII bytes is taken whole, each byte one character; others are decoded one by one.
  const size_t bound = offset > 0 ? position_ + static_cast<size_t>(offset) : position_;
  size_t end = position_;
  do {
    if (static_cast<unsigned char>(text_[end]) < 0x80) {
      const size_t runLimit = std::min(text_.size(), std::max(bound, end + 1));
      size_t runEnd = end + 1;
      // Eight bytes at a time while none has its high bit set.
      while (runEnd + 8 <= runLimit) {
        uint64_t word;
        std::memcpy(&word, text_.data() + runEnd, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) break;
        runEnd += 8;
      }
      while (runEnd < runLimit && static_cast<unsigned char>(text_[runEnd]) < 0x80) ++runEnd;
      *lastStart = runEnd - 1;
      end = runEnd;
    } else {
      *lastStart = end;
      end += np_utf8_decode(text_, end).bytes;
    }
  } while (end < text_.size() && end < bound);
  return end - position_;
}

bool RdaChunkSplitter::isSpaceAt(size_t position) const {
  return position < text_.size() && np_uchar_isspace(text_.data() + position);
}

std::string_view rdaRemoveChunkGuards(std::string_view chunk) {
  if (chunk.starts_with(kRdaChunkGuard)) chunk.remove_prefix(kRdaChunkGuard.size());
  if (chunk.ends_with(kRdaChunkGuard)) chunk.remove_suffix(kRdaChunkGuard.size());
  return chunk;
}
