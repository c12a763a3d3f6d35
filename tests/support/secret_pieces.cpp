/*
 * Looks for each window of a secret in turn, so the piece returned is the earliest in the secret.
 */
#include "tests/support/secret_pieces.h"

#include <algorithm>

std::string shownSecretPiece(std::string_view text, std::string_view secret) {
  // "abcdef" is looked for as abcd, bcde and cdef, "abc" only whole.
  const size_t least = std::min<size_t>(secret.size(), 4);
  if (least == 0) return "";
  for (size_t start = 0; start + least <= secret.size(); ++start) {
    const std::string_view piece = secret.substr(start, least);
    if (text.find(piece) != std::string_view::npos) return std::string(piece);
  }
  return "";
}

std::string shownSecretPiece(std::string_view text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    std::string piece = shownSecretPiece(text, secret);
    if (!piece.empty()) return piece;
  }
  return "";
}
