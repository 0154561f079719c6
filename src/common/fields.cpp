#include "common/fields.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace trajid {

namespace {

void append_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

void append_right(std::string& out, const char* text, std::size_t len, int w) {
  if (static_cast<int>(len) > w) {
    append_stars(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(w) - len, ' ');
  out.append(text, len);
}

constexpr std::uint64_t kPow10[] = {1ULL,         10ULL,         100ULL,         1000ULL,
                                    10000ULL,     100000ULL,     1000000ULL,     10000000ULL,
                                    100000000ULL, 1000000000ULL};

// Digits of |value| rounded to d decimals, without sign or leading-zero trimming:
// "123.45", "0.05", "3.". Exact for every float: a fast integer path for the common
// magnitudes, the library's exact conversion for the rest.
std::size_t fixed_digits(char* buf, std::size_t cap, float magnitude, int d) {
  if (d <= 9) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    const int biased = static_cast<int>(bits >> 23);
    std::uint64_t mant = bits & 0x7FFFFFu;
    int exp2;
    if (biased == 0) {
      exp2 = -149;
    } else {
      mant |= 0x800000u;
      exp2 = biased - 150;
    }
    // magnitude = mant * 2^exp2, mant < 2^24; scaled = mant * 10^d < 2^54.
    if (exp2 <= 10) {
      std::uint64_t q;
      const std::uint64_t scaled = mant * kPow10[d];
      if (exp2 >= 0) {
        q = scaled << exp2;
      } else {
        const int s = -exp2;
        if (s >= 60) {
          q = 0;  // below 2^-6 of one unit in the last place: rounds to zero
        } else {
          q = scaled >> s;
          const std::uint64_t rem = scaled & ((std::uint64_t{1} << s) - 1);
          const std::uint64_t half = std::uint64_t{1} << (s - 1);
          if (rem > half || (rem == half && (q & 1))) ++q;
        }
      }
      const std::uint64_t ip = q / kPow10[d];
      const std::uint64_t fp = q % kPow10[d];
      char* p = buf;
      auto r = std::to_chars(p, buf + cap, ip);
      p = r.ptr;
      *p++ = '.';
      for (int i = d - 1; i >= 0; --i) p[i] = static_cast<char>('0' + (fp / kPow10[d - 1 - i]) % 10);
      p += d;
      return static_cast<std::size_t>(p - buf);
    }
  }
  auto r = std::to_chars(buf, buf + cap - 1, magnitude, std::chars_format::fixed, d);
  if (r.ec != std::errc()) return 0;
  char* p = r.ptr;
  if (d == 0) *p++ = '.';
  return static_cast<std::size_t>(p - buf);
}

}  // namespace

void append_int_field(std::string& out, std::int64_t value, int w) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  append_right(out, buf, static_cast<std::size_t>(r.ptr - buf), w);
}

void append_real_field(std::string& out, float value, int w, int d) {
  if (std::isnan(value)) {
    if (w >= 3)
      append_right(out, "NaN", 3, w);
    else
      append_stars(out, w);
    return;
  }
  if (std::isinf(value)) {
    if (value > 0) {
      if (w >= 8)
        append_right(out, "Infinity", 8, w);
      else if (w >= 3)
        append_right(out, "Inf", 3, w);
      else
        append_stars(out, w);
    } else {
      if (w >= 9)
        append_right(out, "-Infinity", 9, w);
      else if (w >= 4)
        append_right(out, "-Inf", 4, w);
      else
        append_stars(out, w);
    }
    return;
  }
  char buf[96];
  char* digits = buf + 1;
  std::size_t n = fixed_digits(digits, sizeof buf - 1, std::fabs(value), d);
  if (n == 0) {
    append_stars(out, w);
    return;
  }
  const bool negative = std::signbit(value);
  std::size_t len = n + (negative ? 1 : 0);
  if (static_cast<int>(len) > w && digits[0] == '0' && n > 1 && digits[1] == '.') {
    ++digits;  // no room for the zero before the decimal point
    --n;
    --len;
  }
  if (static_cast<int>(len) > w) {
    append_stars(out, w);
    return;
  }
  out.append(static_cast<std::size_t>(w) - len, ' ');
  if (negative) out.push_back('-');
  out.append(digits, n);
}

void append_text_field(std::string& out, std::string_view text, int w) {
  if (static_cast<int>(text.size()) >= w) {
    out.append(text.substr(0, static_cast<std::size_t>(w)));
  } else {
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
    out.append(text);
  }
}

void append_free_real(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
  } else {
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
  }
}

void append_free_int(std::string& out, std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

}  // namespace trajid
