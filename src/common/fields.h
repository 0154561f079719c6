#pragma once
// Formatting of single values into fixed-width fields and into free-form items.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace trajid {

// Iw: the integer right-aligned in w characters; asterisks when it does not fit.
void append_int_field(std::string& out, std::int64_t value, int w);

// Fw.d: the 32-bit real rounded (ties to even on its exact binary value) to d decimals,
// right-aligned in w characters, with a zero before the decimal point when there is room.
// Fw.0 ends in the decimal point. Non-finite values: NaN, Infinity / Inf, -Infinity / -Inf
// by width; asterisks when the field is too narrow for any spelling.
void append_real_field(std::string& out, float value, int w, int d);

// Aw: a shorter text right-aligned after blanks, a longer one cut to its first w characters.
void append_text_field(std::string& out, std::string_view text, int w);

// The same three fields written at p, which has room for w characters: each writes
// exactly w characters (none for w <= 0) and returns the end.
char* put_int_field(char* p, std::int64_t value, int w);
char* put_real_field(char* p, float value, int w, int d);
char* put_text_field(char* p, std::string_view text, int w);

// The same fields for widths and decimals fixed when the program is built, as the compiled
// layouts write them: the characters of put_int_field and put_real_field, written
// backwards from the field's end with constant divisions.
template <int W>
char* put_int_field(char* p, std::int64_t value);
template <int W, int D>
char* put_real_field(char* p, float value);

// Free-form items: the shortest decimal that reads back as the same 32-bit value;
// NaN, Infinity and -Infinity for non-finite values.
void append_free_real(std::string& out, float value);
void append_free_int(std::string& out, std::int64_t value);

namespace field_detail {

// The digits of v, at least one, written backwards ending at end; returns their start.
inline char* digits_back(char* end, std::uint64_t v) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

// The text s..end right-aligned in a field of W characters at p, after a minus sign when
// negative; asterisks when it does not fit. end is the end of a buffer of more than W
// characters, blank before s up to its start and with room for the sign: the field is
// copied whole, at a size known when the program is built.
template <int W>
char* put_back_aligned(char* p, char* s, char* end, bool negative) {
  if (negative) *--s = '-';
  if (end - s > W) {
    std::memset(p, '*', static_cast<std::size_t>(W));
    return p + W;
  }
  std::memcpy(p, end - W, static_cast<std::size_t>(W));
  return p + W;
}

inline constexpr std::uint64_t kPow10[] = {1ULL,       10ULL,       100ULL,       1000ULL,       10000ULL,
                                           100000ULL,  1000000ULL,  10000000ULL,  100000000ULL,  1000000000ULL};

// q = |value| * 10^D rounded to an integer, ties to even, exactly: |value| = mant * 2^exp2
// with mant < 2^24, so below 2^34 (exp2 <= 10) the product fits 64 bits. False for a
// larger or non-finite value, which the caller formats by the library's conversion.
template <int D>
bool round_scaled(float value, std::uint64_t& q) {
  static_assert(D >= 0 && D <= 9);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFFu);
  if (biased == 0xFF || biased - 150 > 10) return false;
  std::uint64_t mant = bits & 0x7FFFFFu;
  int exp2 = -149;
  if (biased != 0) {
    mant |= 0x800000u;
    exp2 = biased - 150;
  }
  const std::uint64_t scaled = mant * kPow10[D];
  if (exp2 >= 0) {
    q = scaled << exp2;
  } else if (-exp2 >= 60) {
    q = 0;  // below 2^-6 of one unit in the last place: rounds to zero
  } else {
    const int s = -exp2;
    q = scaled >> s;
    const std::uint64_t rem = scaled & ((std::uint64_t{1} << s) - 1);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
  }
  return true;
}

}  // namespace field_detail

template <int W>
char* put_int_field(char* p, std::int64_t value) {
  if constexpr (W <= 0) {
    return p;
  } else {
    char buf[W + 24];
    std::memset(buf, ' ', sizeof buf);
    char* const end = buf + sizeof buf;
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return field_detail::put_back_aligned<W>(p, field_detail::digits_back(end, magnitude), end, negative);
  }
}

template <int W, int D>
char* put_real_field(char* p, float value) {
  if constexpr (W <= 0 || D > 9) {
    return put_real_field(p, value, W, D);
  } else {
    std::uint64_t q = 0;
    if (!field_detail::round_scaled<D>(value, q)) return put_real_field(p, value, W, D);
    constexpr std::uint64_t kScale = field_detail::kPow10[D];
    char buf[W + 40];
    std::memset(buf, ' ', sizeof buf);
    char* const end = buf + sizeof buf;
    char* s = end;
    std::uint64_t fraction = q % kScale;
    for (int k = 0; k < D; ++k) {
      *--s = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    *--s = '.';
    const std::uint64_t whole = q / kScale;
    s = field_detail::digits_back(s, whole);
    const bool negative = std::signbit(value);
    // no room for the zero before the decimal point: left out
    if (whole == 0 && static_cast<int>(end - s) + (negative ? 1 : 0) > W) *s++ = ' ';
    return field_detail::put_back_aligned<W>(p, s, end, negative);
  }
}

}  // namespace trajid
