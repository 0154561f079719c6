/*
 * Ends a run by throwing FatalError, builds the quoted form of input text that messages show, and
 * reports a table index outside its bounds through the same exception.
 */
#include "common/fatal.h"

namespace trajid {

void fatal(const std::string& message) { throw FatalError(message); }

std::string quoted_token(std::string_view text) {
  constexpr std::size_t kShown = 40;
  static const char hex[] = "0123456789abcdef";
  std::size_t n = text.size();
  // A cut at 40 moves back at most three bytes while the next byte is a UTF-8 continuation byte,
  // so the shown text ends on a whole character.
  if (n > kShown) {
    n = kShown;
    // not in the middle of a UTF-8 sequence
    while (n > kShown - 3 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
  }
  std::string out = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (n < text.size()) {
    out.insert(out.size() - 1, "...");
    out += " (" + std::to_string(text.size()) + " characters)";
  }
  return out;
}

void index_out_of_range(const char* table, long long index, long long lo, long long hi) {
  throw FatalError("internal error: index " + std::to_string(index) + " outside " + table + "(" +
                   std::to_string(lo) + ".." + std::to_string(hi) + ")");
}

}  // namespace trajid
