/*
 * Tests the fixed-column line writer. A Layout is read at run time from text of edit descriptors
 * such as I, F, X, A, quoted literals and repeated groups, and checked against fixture tables. Its
 * field writers are checked against std::to_chars, and the width-fixed put_*_field templates and
 * CompiledLayout are checked against the general forms. Fixture text becomes Values of the kind
 * each field takes. Every random test uses a fixed seed, so a failing value comes back on each
 * run.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "common/compiled_layout.h"
#include "common/fields.h"
#include "common/layout.h"
#include "test_support.h"

namespace trajid {
namespace {

// Four spellings of NaN and infinity are mapped by hand. Any other text must be consumed whole by
// from_chars, so "1.5x" stops at x and throws instead of passing as 1.5.
float fixture_real(const std::string& s) {
  if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
  if (s == "-nan") return -std::numeric_limits<float>::quiet_NaN();
  if (s == "inf") return std::numeric_limits<float>::infinity();
  if (s == "-inf") return -std::numeric_limits<float>::infinity();
  float v = 0.0f;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw std::runtime_error("bad fixture real " + s);
  return v;
}

// Int text goes through stoll, which throws on text with no leading number. Any kind other than
// Int or Real takes the text itself.
Value fixture_value(Field::Kind kind, const std::string& s) {
  switch (kind) {
    case Field::Kind::Int: return Value(std::stoll(s));
    case Field::Kind::Real: return Value(fixture_real(s));
    default: return Value(std::string_view(s));
  }
}

// Fixtures wrap the expected line in brackets so leading and trailing blanks stay visible; "[  1]"
// gives "  1".
std::string bracketed(const std::string& s) {
  EXPECT_GE(s.size(), 2u);
  EXPECT_EQ(s.front(), '[');
  EXPECT_EQ(s.back(), ']');
  return s.substr(1, s.size() - 2);
}

// Each row holds a layout of exactly one field, the value text and the bracketed expected output.
// write ends the line with a newline.
TEST(FixedLayout, EveryFieldCase) {
  const auto rows = test::read_tsv("fixed_layout_cases.tsv");
  // Catches a fixture file that was cut short or read as nearly empty.
  ASSERT_GT(rows.size(), 150u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const Layout layout(row[0]);
    ASSERT_EQ(layout.fields().size(), 1u) << row[0];
    std::string out;
    layout.write(out, {fixture_value(layout.fields()[0].kind, row[1])});
    EXPECT_EQ(out, bracketed(row[2]) + "\n") << row[0] << " with " << row[1];
  }
}

TEST(FixedLayout, EveryLayoutLine) {
  const auto rows = test::read_tsv("layout_lines.tsv");
  ASSERT_GT(rows.size(), 25u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const Layout layout(row[0]);
    std::vector<std::string> texts;
    // Splits the value list on commas. Text without a comma gives one entry, and two adjacent
    // commas give an empty entry.
    for (std::size_t start = 0;;) {
      std::size_t comma = row[1].find(',', start);
      texts.push_back(row[1].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // the values take the data fields in order, the layout starting again when it runs out
    std::vector<Field::Kind> kinds;
    for (const Field& f : layout.fields())
      if (f.takes_value()) kinds.push_back(f.kind);
    ASSERT_FALSE(kinds.empty());
    std::vector<Value> values;
    // With data kinds {Int, Real} and five texts, the kinds used are Int, Real, Int, Real, Int.
    for (std::size_t i = 0; i < texts.size(); ++i) values.push_back(fixture_value(kinds[i % kinds.size()], texts[i]));
    std::string out;
    layout.write(out, values);
    EXPECT_EQ(out, test::unescape(bracketed(row[2])) + "\n") << row[0] << " with " << row[1];
  }
}

TEST(FixedLayout, TrailingBlanksAndGroups) {
  // blanks at the end of a complete layout are written; a repeated group expands in place
  std::string out;
  // F10.5 of 1.5 fills ten columns as "   1.50000", then 3X adds three blanks even though no value
  // follows.
  Layout(R"(F10.5,3X)").write(out, {1.5f});
  EXPECT_EQ(out, "   1.50000   \n");
  out.clear();
  // The group 2(1X,"a",I1) runs twice and takes the values 2 and 3 in turn.
  Layout(R"(I2,2(1X,"a",I1))").write(out, {1, 2, 3});
  EXPECT_EQ(out, " 1 a2 a3\n");
  out.clear();
  Layout(R"("no values")").write(out, {});
  EXPECT_EQ(out, "no values\n");
}

TEST(FixedLayout, RejectsMalformedLayouts) {
  for (const char* bad : {"I", "F8", "F8.", "\"open", "I5,,I5", "Q5", "2(I5"}) EXPECT_THROW(Layout{bad}, std::invalid_argument) << bad;
  std::string out;
  EXPECT_THROW(Layout("I5").write(out, {1.5f}), std::invalid_argument);
}

// The fast conversion must agree with the library's exact one for every float it handles.
TEST(FixedLayout, RealFieldsMatchExactConversion) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> near(-2000.0f, 2000.0f);
  for (int i = 0; i < 400000; ++i) {
    float v;
    // Odd steps take raw bit patterns, which reach every exponent, and skip non-finite ones. Even
    // steps take ordinary values with a few integer digits.
    if (i % 2) {
      const std::uint32_t b = bits(rng);
      std::memcpy(&v, &b, sizeof v);
      if (!std::isfinite(v)) continue;
    } else {
      v = near(rng);
    }
    const int d = i % 10;
    std::string got;
    append_real_field(got, v, 60, d);
    char buf[128];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
    ASSERT_EQ(r.ec, std::errc());
    std::string want(buf, r.ptr);
    // to_chars omits the point when there are no decimals, but the field keeps it, so 3.0 with d=0
    // must read "3.". A result wider than 60 columns becomes 60 asterisks.
    if (d == 0) want += '.';
    if (want.size() <= 60) {
      want.insert(0, 60 - want.size(), ' ');
    } else {
      want = std::string(60, '*');
    }
    ASSERT_EQ(got, want) << "value " << v << " with " << d << " decimals";
  }
}

// Integer digits come from a table: every magnitude and width against the library.
TEST(FixedLayout, IntegerFieldsMatchTheLibrary) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 200000; ++i) {
    // Shifting the 64-bit draw right by 0 to 63 bits spreads the values across every digit count.
    // Step 0 forces the most negative value, which has no positive counterpart.
    const int shift = i % 64;
    auto v = static_cast<std::int64_t>(rng() >> shift);
    if (i % 3 == 0) v = -v;
    if (i == 0) v = std::numeric_limits<std::int64_t>::min();
    const int w = i % 22;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string digits(buf, r.ptr);
    // -123 needs four columns, so I3 gives "***" and I5 gives " -123". Width 0 gives an empty
    // field for any value.
    const std::string want = static_cast<int>(digits.size()) > w
                                 ? std::string(static_cast<std::size_t>(w), '*')
                                 : std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
    std::string got;
    append_int_field(got, v, w);
    ASSERT_EQ(got, want) << v << " in I" << w;
  }
}

// The writers of widths and decimals fixed when the program is built write what the
// general ones write, at widths tight enough to drop the zero before the point or overflow.
template <int W, int D>
void expect_fixed_real_as_general(float v) {
  // Each put function returns the end of what it wrote. A 64-byte buffer holds every width used
  // below.
  char want[64], got[64];
  char* want_end = put_real_field(want, v, W, D);
  char* got_end = put_real_field<W, D>(got, v);
  ASSERT_EQ(std::string(got, got_end), std::string(want, want_end)) << v << " in F" << W << "." << D;
}

template <int W>
void expect_fixed_int_as_general(std::int64_t v) {
  char want[64], got[64];
  char* want_end = put_int_field(want, v, W);
  char* got_end = put_int_field<W>(got, v);
  ASSERT_EQ(std::string(got, got_end), std::string(want, want_end)) << v << " in I" << W;
}

TEST(FixedLayout, FieldsOfFixedWidthAsTheGeneralOnes) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> small(-2.0f, 2.0f);
  // These come first. They sit at rounding edges such as 0.95 and 9.95, at the largest magnitudes
  // tried, and at the denormal, NaN and infinity cases.
  const float special[] = {0.0f, -0.0f, 0.04f, -0.05f, 0.5f, 0.95f, -0.95f, 9.95f, 99.5f, 1e10f, 1.7e10f, 1.8e10f,
                           std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 60000; ++i) {
    float v;
    if (i < static_cast<int>(std::size(special))) {
      v = special[i];
    } else if (i % 2) {
      // Scales a value in (-2, 2) by 2^-20 to 2^27, so the narrow widths meet both dropped leading
      // zeros and overflow.
      v = std::ldexp(small(rng), static_cast<int>(bits(rng) % 48) - 20);
    } else {
      const std::uint32_t b = bits(rng);
      std::memcpy(&v, &b, sizeof v);
    }
    expect_fixed_real_as_general<1, 0>(v);
    expect_fixed_real_as_general<2, 0>(v);
    expect_fixed_real_as_general<3, 1>(v);
    expect_fixed_real_as_general<4, 2>(v);
    expect_fixed_real_as_general<6, 1>(v);
    expect_fixed_real_as_general<8, 3>(v);
    expect_fixed_real_as_general<12, 9>(v);
    expect_fixed_real_as_general<14, 10>(v);
    // Joins two 32-bit draws into 64 bits, then shifts by i % 64 so every digit count occurs.
    const auto n = static_cast<std::int64_t>((static_cast<std::uint64_t>(bits(rng)) << 32 | bits(rng)) >> (i % 64));
    for (const std::int64_t k : {n, -n}) {
      expect_fixed_int_as_general<1>(k);
      expect_fixed_int_as_general<3>(k);
      expect_fixed_int_as_general<8>(k);
      expect_fixed_int_as_general<20>(k);
    }
  }
  // The most negative integer is checked once, at the widest width.
  expect_fixed_int_as_general<20>(std::numeric_limits<std::int64_t>::min());
}

// A layout compiled with the program writes what the same layout read at run time writes,
// with every value and with the values running out at each data field.
template <layout_detail::LayoutText T, class... V>
void expect_compiled_as_runtime(const V&... values) {
  // The runtime Layout read from the same text serves as the reference.
  const Layout runtime(T.view());
  std::string want, got;
  runtime.write(want, {Value(values)...});
  CompiledLayout<T>::write(got, values...);
  ASSERT_EQ(got, want) << T.view();
}

template <layout_detail::LayoutText T, class Tuple, std::size_t... K>
void expect_every_prefix(const Tuple& values, std::index_sequence<K...>) {
  // the first n values, for n = 0 .. all
  auto prefix = [&]<std::size_t... J>(std::index_sequence<J...>) {
    expect_compiled_as_runtime<T>(std::get<J>(values)...);
  };
  (prefix(std::make_index_sequence<K>{}), ...);
  prefix(std::make_index_sequence<sizeof...(K)>{});
}

template <layout_detail::LayoutText T, class... V>
void expect_same_lines(const V&... values) {
  expect_every_prefix<T>(std::make_tuple(values...), std::index_sequence_for<V...>{});
}

TEST(CompiledLayout, WritesWhatTheRuntimeLayoutWrites) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> near(-3000.0f, 3000.0f);
  const float special[] = {0.0f, -0.0f, 0.05f, -0.05f, 0.125f, 2.5f, 999.95f, 1e9f, -1e9f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
  // Early indices return the special values. Later ones alternate between values in ±3000 and raw
  // bit patterns, which can be NaN or infinite.
  auto real = [&](int i) {
    if (i < static_cast<int>(std::size(special))) return special[i];
    if (i % 2) return near(rng);
    const std::uint32_t b = bits(rng);
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  // The shift and the sign both vary with i, so the integers range from a few digits to many, of
  // either sign.
  auto integer = [&](int i) -> long long {
    const long long v = static_cast<long long>(bits(rng) >> (i % 32));
    return i % 3 == 0 ? -v : v;
  };
  for (int i = 0; i < 3000; ++i) {
    const int a = static_cast<int>(integer(i)), b = static_cast<int>(integer(i + 1));
    const float x = real(i), y = real(i + 7), z = real(i + 13);
    // Texts of two and seven characters face an A5 field, one shorter and one longer than it.
    const char* text = i % 2 ? "ab" : "abcdefg";
    expect_same_lines<R"(I6,2X,I8,3X,I3,4X,I7,3X,F7.2,3X,F7.2,3X,F9.5)">(a, b, a, b, x, y, z);
    expect_same_lines<R"(I7,",",2X,I7,",",1X,I9,",",2X,F8.1,",",5X,F13.7)">(a, b, integer(i), x, y);
    expect_same_lines<R"("Point ",I8,1X,F6.1,1X,F6.1,1X,"1.0",1X,I7,1X,"1.0")">(a, x, y, b);
    // Combines slashes, a literal holding doubled quotes, a repeated group, trailing blanks and an
    // A field in one layout.
    expect_same_lines<R"(/,"say ""so""",I2,2(1X,"a",F4.0),3X,/,A5,2X)">(a, x, y, text);
  }
  // A layout with no data field writes its literal and blanks with no values given.
  expect_same_lines<R"("no values",2X)">();
  expect_same_lines<R"(F10.5,3X)">(1.5f);
}

}  // namespace
}  // namespace trajid
