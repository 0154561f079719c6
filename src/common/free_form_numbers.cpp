#include "common/free_form_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace trajid::free_form {

namespace {

template <class Int>
Parse parse_int(std::string_view tok, Int& out) {
  if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
  if (tok.empty() || (tok[0] == '-' && tok.size() == 1)) return Parse::Bad;
  {
    // the usual case: up to 9 digits, which fit any integer read
    const bool negative = tok[0] == '-';
    const std::string_view digits = tok.substr(negative ? 1 : 0);
    if (digits.size() <= 9) {
      Int v = 0;
      bool plain = true;
      for (char c : digits) {
        if (!is_digit(c)) {
          plain = false;
          break;
        }
        v = static_cast<Int>(v * 10 + (c - '0'));
      }
      if (plain) {
        out = negative ? static_cast<Int>(-v) : v;
        return Parse::Ok;
      }
    }
  }
  Int v{};
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    for (char c : tok.substr(tok[0] == '-' ? 1 : 0))
      if (!is_digit(c)) return Parse::Bad;
    return Parse::Overflow;
  }
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return Parse::Bad;
  out = v;
  return Parse::Ok;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// [sign] digits [. [digits]] | [sign] . digits with at most 2^24 as the digits' integer
// and at most 10 decimals: that integer and the power of ten are exact 32-bit reals, so
// one division rounds the quotient as the exact conversion does. False: not of this form.
bool parse_short_decimal(std::string_view tok, float& out) {
  constexpr float kPow10f[] = {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f,
                               10000000.0f, 100000000.0f, 1000000000.0f, 10000000000.0f};
  std::size_t i = 0;
  const bool negative = !tok.empty() && tok[0] == '-';
  if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) ++i;
  std::uint32_t m = 0;
  std::size_t digits = 0, decimals = 0;
  bool point = false;
  for (; i < tok.size(); ++i) {
    const char c = tok[i];
    if (is_digit(c)) {
      if (m > (1u << 24) / 10) return false;
      m = m * 10 + static_cast<std::uint32_t>(c - '0');
      ++digits;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0 || m > (1u << 24) || decimals > 10) return false;
  const float v = static_cast<float>(m) / kPow10f[decimals];
  out = negative ? -v : v;
  return true;
}

}  // namespace

Parse parse_real(std::string_view tok, float& out) {
  if (parse_short_decimal(tok, out)) return Parse::Ok;
  // The token is copied in the form from_chars reads, which is at most one character
  // longer (a bare exponent sign gains its 'e'); long tokens get a buffer of their own.
  char small[128];
  std::string large;
  char* buf = small;
  if (tok.size() + 2 > sizeof small) {
    large.resize(tok.size() + 2);
    buf = large.data();
  }
  std::size_t n = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) negative = tok[i++] == '-';
  std::string_view body = tok.substr(i);
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return Parse::Ok;
  }
  if (iequals(body, "nan")) {
    out = std::numeric_limits<float>::quiet_NaN();
    return Parse::Ok;
  }
  if (negative) buf[n++] = '-';
  std::size_t digits = 0;
  while (i < tok.size() && is_digit(tok[i])) buf[n++] = tok[i++], ++digits;
  if (i < tok.size() && tok[i] == '.') {
    buf[n++] = tok[i++];
    while (i < tok.size() && is_digit(tok[i])) buf[n++] = tok[i++], ++digits;
  }
  if (digits == 0) return Parse::Bad;
  if (i < tok.size()) {
    char c = tok[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      ++i;
    } else if (c != '+' && c != '-') {
      return Parse::Bad;
    }
    buf[n++] = 'e';
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) buf[n++] = tok[i++];
    std::size_t exp_digits = 0;
    while (i < tok.size() && is_digit(tok[i])) buf[n++] = tok[i++], ++exp_digits;
    if (exp_digits == 0 || i != tok.size()) return Parse::Bad;
  }
  float v = 0.0f;
  auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    double d = 0.0;
    std::from_chars(buf, buf + n, d, std::chars_format::general);
    if (d != 0.0 && std::abs(d) < 1.0) {  // below the smallest 32-bit real: zero
      out = negative ? -0.0f : 0.0f;
      return Parse::Ok;
    }
    return Parse::Overflow;
  }
  if (r.ec != std::errc() || r.ptr != buf + n) return Parse::Bad;
  out = v;
  return Parse::Ok;
}

Parse parse_integer(std::string_view tok, std::int32_t& out) { return parse_int(tok, out); }
Parse parse_integer(std::string_view tok, std::int64_t& out) { return parse_int(tok, out); }

}  // namespace trajid::free_form
