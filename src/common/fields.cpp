/*
 * Formats single values for output: integers, 32-bit reals and text into fields of exactly w
 * characters, and reals and integers as free-form items. The put_ writers fill a caller's buffer
 * and return its end; each append_ function first grows the string by the field width and then
 * runs the matching put_ writer on that space. Reals go through fixed_digits, which takes the
 * exact integer path of field_detail::round_scaled for 0 to 9 decimals and std::to_chars in fixed
 * format otherwise. put_real_field then adds the sign, drops a leading zero when space is short,
 * and writes asterisks when the digits still do not fit.
 */
#include "common/fields.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace trajid {

namespace {

// "00" "01" ... "99": two digits per look-up.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The n lowest decimal digits of v, leading zeros included, ending at end.
void put_digits_back(char* end, std::uint64_t v, int n) {
  // Two digits per step come from the pair table and an odd last one comes alone: v=507, n=3
  // writes "07" then "5", giving "507".
  while (n >= 2) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
    n -= 2;
  }
  if (n == 1) *--end = static_cast<char>('0' + v % 10);
}

// At least one, so zero takes one character.
int digit_count(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Decimal digits of v; returns the end.
char* put_uint(char* p, std::uint64_t v) {
  const int n = digit_count(v);
  put_digits_back(p + n, v, n);
  return p + n;
}

char* put_stars(char* p, int w) {
  if (w <= 0) return p;
  std::memset(p, '*', static_cast<std::size_t>(w));
  return p + w;
}

char* put_blanks(char* p, int n) {
  if (n <= 0) return p;
  std::memset(p, ' ', static_cast<std::size_t>(n));
  return p + n;
}

char* put_right(char* p, const char* text, std::size_t len, int w) {
  if (w < static_cast<int>(len)) return put_stars(p, w);
  p = put_blanks(p, w - static_cast<int>(len));
  std::memcpy(p, text, len);
  return p + len;
}

// Digits of |value| rounded to D decimals when the value is below 2^34 (exp2 <= 10), as
// "123.45", "0.05", "3."; 0 for larger values. Exact: magnitude = mant * 2^exp2 with
// mant < 2^24, and mant * 10^D < 2^54. D is a constant, so the divisions are too.
template <int D>
std::size_t fixed_digits_scaled(char* buf, float magnitude) {
  // For D=2 and 3.14159f, q=314, ip=3 and fp=14 give "3.14"; fp keeps its leading zeros, so q=5
  // gives "0.05".
  constexpr std::uint64_t kScale = field_detail::kPow10[D];
  std::uint64_t q = 0;
  // A result is never empty (at least "0." is written), so 0 tells fixed_digits to use the library
  // path.
  if (!field_detail::round_scaled<D>(magnitude, q)) return 0;
  const std::uint64_t ip = q / kScale;
  const std::uint64_t fp = q % kScale;
  char* p = put_uint(buf, ip);
  *p++ = '.';
  put_digits_back(p + D, fp, D);
  p += D;
  return static_cast<std::size_t>(p - buf);
}

// Digits of |value| rounded to d decimals, without sign or leading-zero trimming:
// "123.45", "0.05", "3.". Exact for every float: a fast integer path for the common
// magnitudes, the library's exact conversion for the rest.
std::size_t fixed_digits(char* buf, std::size_t cap, float magnitude, int d) {
  std::size_t n = 0;
  switch (d) {
    case 0: n = fixed_digits_scaled<0>(buf, magnitude); break;
    case 1: n = fixed_digits_scaled<1>(buf, magnitude); break;
    case 2: n = fixed_digits_scaled<2>(buf, magnitude); break;
    case 3: n = fixed_digits_scaled<3>(buf, magnitude); break;
    case 4: n = fixed_digits_scaled<4>(buf, magnitude); break;
    case 5: n = fixed_digits_scaled<5>(buf, magnitude); break;
    case 6: n = fixed_digits_scaled<6>(buf, magnitude); break;
    case 7: n = fixed_digits_scaled<7>(buf, magnitude); break;
    case 8: n = fixed_digits_scaled<8>(buf, magnitude); break;
    case 9: n = fixed_digits_scaled<9>(buf, magnitude); break;
    default: break;
  }
  if (n != 0) return n;
  // cap - 1 keeps one byte for the point that d=0 appends, as fixed format with no decimals writes
  // none.
  auto r = std::to_chars(buf, buf + cap - 1, magnitude, std::chars_format::fixed, d);
  // A length of 0 makes put_real_field fill the field with asterisks.
  if (r.ec != std::errc()) return 0;
  char* p = r.ptr;
  if (d == 0) *p++ = '.';
  return static_cast<std::size_t>(p - buf);
}

}  // namespace

char* put_int_field(char* p, std::int64_t value, int w) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic gives the magnitude of the most negative value without signed
  // overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const int digits = digit_count(magnitude);
  const int len = digits + (negative ? 1 : 0);
  // -123 in a width of 3 needs 4 characters and becomes "***".
  if (len > w) return put_stars(p, w);
  p = put_blanks(p, w - len);
  if (negative) *p++ = '-';
  put_digits_back(p + digits, magnitude, digits);
  return p + digits;
}

char* put_real_field(char* p, float value, int w, int d) {
  if (std::isnan(value)) return w >= 3 ? put_right(p, "NaN", 3, w) : put_stars(p, w);
  if (std::isinf(value)) {
    if (value > 0) {
      if (w >= 8) return put_right(p, "Infinity", 8, w);
      if (w >= 3) return put_right(p, "Inf", 3, w);
      return put_stars(p, w);
    }
    if (w >= 9) return put_right(p, "-Infinity", 9, w);
    if (w >= 4) return put_right(p, "-Inf", 4, w);
    return put_stars(p, w);
  }
  char buf[96];
  char* digits = buf + 1;
  std::size_t n = fixed_digits(digits, sizeof buf - 1, std::fabs(value), d);
  if (n == 0) return put_stars(p, w);
  // signbit keeps the minus for -0.0 and for negatives that round to zero.
  const bool negative = std::signbit(value);
  std::size_t len = n + (negative ? 1 : 0);
  // Only a leading "0." can shrink: -0.5f as F4.2 needs "-0.50", five characters, so the zero goes
  // and "-.50" fills the field.
  if (static_cast<int>(len) > w && digits[0] == '0' && n > 1 && digits[1] == '.') {
    ++digits;  // no room for the zero before the decimal point
    --n;
    --len;
  }
  if (static_cast<int>(len) > w) return put_stars(p, w);
  p = put_blanks(p, w - static_cast<int>(len));
  if (negative) *p++ = '-';
  std::memcpy(p, digits, n);
  return p + n;
}

char* put_text_field(char* p, std::string_view text, int w) {
  if (w <= 0) return p;
  const auto width = static_cast<std::size_t>(w);
  if (text.size() >= width) {
    std::memcpy(p, text.data(), width);
    return p + width;
  }
  p = put_blanks(p, w - static_cast<int>(text.size()));
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

namespace {

// Runs a writer of a field of w characters at the end of out.
template <class Put>
void append_field(std::string& out, int w, Put put) {
  const std::size_t old = out.size();
  // The string grows first so the writer works in its storage; a width of 0 or less adds nothing,
  // and the writers write nothing then.
  out.resize(old + static_cast<std::size_t>(w > 0 ? w : 0));
  put(out.data() + old);
}

}  // namespace

void append_int_field(std::string& out, std::int64_t value, int w) {
  append_field(out, w, [&](char* p) { put_int_field(p, value, w); });
}

void append_real_field(std::string& out, float value, int w, int d) {
  append_field(out, w, [&](char* p) { put_real_field(p, value, w, d); });
}

void append_text_field(std::string& out, std::string_view text, int w) {
  append_field(out, w, [&](char* p) { put_text_field(p, text, w); });
}

void append_free_real(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
  } else {
    char buf[48];
    // Without a format, to_chars writes the shortest text that reads back as the same float.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
  }
}

void append_free_int(std::string& out, std::int64_t value) {
  // 24 bytes hold the 20 characters of the most negative 64-bit value.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace trajid
