// Values in the tables for other programs: reals that read back as the same float, and
// the spellings of non-finite values that pandas and R read.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "common/table_text.h"

namespace trajid::test {
namespace {

// Collects append_real's output for one value into a fresh string.
std::string real(float v) {
  std::string s;
  append_real(s, v);
  return s;
}

TEST(TableText, RealsAreShortestAndNonFiniteSpelledForDataFrames) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    const char* text;
  } cases[] = {
      {0.0f, "0"},         {-0.0f, "-0"},        {0.1f, "0.1"},   {123.456f, "123.456"}, {639.999f, "639.999"},
      {-89.71352f, "-89.71352"}, {1e-7f, "1e-07"},  {3e10f, "3e+10"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {inf, "Inf"}, {-inf, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(real(c.v), c.text);
}

TEST(TableText, EveryRealReadsBackAsTheSameFloat) {
  std::mt19937 rng(3);
  for (int i = 0; i < 100000; ++i) {
    // A random 32-bit pattern is taken as a float, covering subnormals and every exponent;
    // infinities and NaN are skipped.
    std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string s = real(v);
    float back = 0.0f;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), back);
    // The whole text must be consumed, and memcmp compares the bits, so -0 and 0 are told apart.
    ASSERT_EQ(r.ptr, s.data() + s.size()) << s;
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << s;
  }
}

TEST(TableText, TenthsAndXmlText) {
  const struct {
    float v;
    const char* text;
  } tenths[] = {{12.34f, "12.3"}, {12.36f, "12.4"}, {-0.04f, "0.0"}, {480.0f, "480.0"}};
  for (const auto& c : tenths) {
    std::string s;
    append_tenths(s, c.v);
    EXPECT_EQ(s, c.text) << c.v;
  }
  std::string x;
  // <, &, " and > are each replaced by their entity.
  append_xml_text(x, "a<b & \"c\">");
  EXPECT_EQ(x, "a&lt;b &amp; &quot;c&quot;&gt;");
}

}  // namespace
}  // namespace trajid::test
