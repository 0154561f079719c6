#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/palettes.h"

namespace trajid {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string shown(const char* colour) { return colour ? colour : "(none)"; }

TEST(Palettes, FittedScale) {
  struct Case {
    float v;
    const char* colour;
  };
  const std::vector<Case> cases = {
      {0.0f, "1B1A5F"},
      {std::nextafter(0.2f, 0.0f), "1B1A5F"},
      {0.2f, "113279"},  // a range includes its lower bound
      {1.0f, "159BD4"},
      {3.5f, "D44B0D"},
      {std::nextafter(3.6f, 0.0f), "D44B0D"},
      {3.6f, "FF0000"},
      {250.0f, "FF0000"},
      {INFINITY, "FF0000"},
      {kNaN, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(fitted_palette_colour(c.v)), shown(c.colour)) << c.v;
}

TEST(Palettes, ScaledScales) {
  struct Case {
    float v, low, high;
    const char* real;
    const char* cls;
  };
  const std::vector<Case> cases = {
      // low 0, high 2: 1.0 is half the range (range 20), 1.06 range 21, 2.5 beyond the top
      {1.0f, 0.0f, 2.0f, "02FF35", "02FF35"},
      {1.06f, 0.0f, 2.0f, "1FFD2F", "02FF35"},
      {2.5f, 0.0f, 2.0f, "FC0000", "FC0000"},
      // exactly low is range 0, below low takes the colour of range 0
      {0.5f, 0.5f, 1.5f, "1721B0", "C35FFF"},
      {0.2f, 0.5f, 1.5f, "1721B0", "C35FFF"},
      // thresholds low + (i/40) * range in 32-bit floats: 0.025 * 2 = 0.05 opens range 1
      {std::nextafter(0.05f, 0.0f), 0.0f, 2.0f, "1721B0", "C35FFF"},
      {0.05f, 0.0f, 2.0f, "1722BA", "AA6DFF"},
      {0.3f, 0.0f, 2.0f, "31AEFF", "31AEFF"},  // 0.15 * 2 is the float 0.3: range 6
      {1.95f, 0.0f, 2.0f, "FC0000", "FC0000"},  // range 39 starts at 0.975 * 2
      {std::nextafter(1.95f, 0.0f), 0.0f, 2.0f, "FC5438", "FC5438"},
      // low 0.5, high 1.8: range 3 opens at 0.5 + 0.075 * 1.3 = 0.597500026, above the
      // 0.597499967 of 0.5 + 3 * 1.3 / 40
      {0.597499967f, 0.5f, 1.8f, "2148D7", "8B7EFF"},
      {0.597500026f, 0.5f, 1.8f, "366BE9", "6592FF"},
      // a high at or below low: nothing between the thresholds, all from low up is range 39
      {1.0f, 1.0f, 1.0f, "FC0000", "FC0000"},
      {3.0f, 2.0f, 1.0f, "FC0000", "FC0000"},
      {1.5f, 2.0f, 1.0f, "1721B0", "C35FFF"},
      {kNaN, 0.0f, 2.0f, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(scaled_palette_colour(ScaledPalette::Real, c.v, c.low, c.high)), shown(c.real))
        << c.v << " in " << c.low << ".." << c.high;
    EXPECT_EQ(shown(scaled_palette_colour(ScaledPalette::Class, c.v, c.low, c.high)), shown(c.cls))
        << c.v << " in " << c.low << ".." << c.high;
  }
}

}  // namespace
}  // namespace trajid
