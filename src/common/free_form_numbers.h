#pragma once
// The numbers of free-form input (free_form_reader.h), one token at a time.
//   integers  an optional sign and digits
//   reals     [sign] digits [. [digits]] | [sign] . digits, then an optional exponent
//             written with E, D or Q, or as a bare sign and digits; also Inf, Infinity
//             and NaN. A real too small for 32 bits reads as zero, one too large is an
//             overflow.
// The quick checks of the tokens every read of their type accepts are inline: the
// counting pass of the centroid list runs them on every value.
#include <cstdint>
#include <string_view>

namespace trajid::free_form {

enum class Parse { Ok, Bad, Overflow };

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// out is left as it was unless the token reads (Ok).
Parse parse_integer(std::string_view tok, std::int32_t& out);
Parse parse_integer(std::string_view tok, std::int64_t& out);
Parse parse_real(std::string_view tok, float& out);

// Tokens every read of their type accepts, recognised without converting them: up to 9
// digits after an optional sign for an integer; digits with an optional decimal point
// and at most 38 digits before it for a real, which is finite as a 32-bit real (one too
// small to be represented reads as zero).
inline bool plainly_integer(std::string_view tok) {
  if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) tok.remove_prefix(1);
  if (tok.empty() || tok.size() > 9) return false;
  for (char c : tok)
    if (!is_digit(c)) return false;
  return true;
}

inline bool plainly_real(std::string_view tok) {
  if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) tok.remove_prefix(1);
  std::size_t whole = 0, digits = 0;
  bool point = false;
  for (char c : tok) {
    if (is_digit(c)) {
      ++digits;
      if (!point) ++whole;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0 && whole <= 38;
}

}  // namespace trajid::free_form
