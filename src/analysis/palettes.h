#pragma once
// Track colours: six upper-case hexadecimal digits of red, green and blue, chosen from the
// magnitude of a trajectory's average speed.
#include <cstdint>

namespace trajid {

// Fixed scale of the fitted-track file, 0.2 m/s per colour from 0 to 3.6 m/s and above.
// nullptr when v lies in no range (not a number, or negative).
const char* fitted_palette_colour(float v);

// The scales of the real-track file and of the class files: 40 ranges of 2.5 % each of
// high - low above low, the last without upper limit, and the colour of range 0 below low.
enum class ScaledPalette : std::uint8_t { Real, Class };

// The first of "below low" and ranges 0..39 that holds v gives the colour; nullptr when
// none does (not a number).
const char* scaled_palette_colour(ScaledPalette palette, float v, float low, float high);

// The ranges of the scaled palettes, for drawing the scale: range i starts at threshold i
// (i = 0..39); scaled_palette_range gives the range of v, kBelowLow or kNoRange.
inline constexpr int kScaledRanges = 40;
inline constexpr int kBelowLow = -1;
inline constexpr int kNoRange = kScaledRanges;
float scaled_palette_threshold(int i, float low, float high);
int scaled_palette_range(float v, float low, float high);
// The colour of range i, of kBelowLow (that of range 0); nullptr for kNoRange.
const char* scaled_range_colour(ScaledPalette palette, int range);

}  // namespace trajid
