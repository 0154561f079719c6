#pragma once
// Shared by the fuzz targets: every message a run can end with must stay short and free
// of control bytes, whatever the input held.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace trajid::fuzz {

inline void check_message(std::string_view message) {
  bool bad = message.size() > 1000;
  for (char c : message)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) bad = true;
  if (bad) {
    std::fprintf(stderr, "message too long or with control bytes (%zu bytes)\n", message.size());
    std::abort();
  }
}

// The text with every run of more than max_digits digits on the chosen lines replaced by
// max_digits nines. Lines are counted from 1 and end as the reader ends them (line feed,
// carriage return, or both).
template <class LineChosen>
std::string bounded_numbers(std::string_view text, std::size_t max_digits, LineChosen chosen) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  long line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (is_digit(c) && chosen(line)) {
      std::size_t j = i;
      while (j < text.size() && is_digit(text[j])) ++j;
      out += j - i > max_digits ? std::string(max_digits, '9') : std::string(text.substr(i, j - i));
      i = j;
      continue;
    }
    out += c;
    ++i;
    if (c == '\r' && i < text.size() && text[i] == '\n') out += text[i++];
    if (c == '\r' || c == '\n') ++line;
  }
  return out;
}

}  // namespace trajid::fuzz
