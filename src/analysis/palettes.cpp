/*
 * Maps a speed to a track colour of six hex digits, either on a fixed 0.2 m/s scale or on one of
 * two 40-range scales spread from low to high. The scaled path runs in two steps,
 * scaled_palette_range for the range index and then scaled_range_colour for the colour, so the
 * colour bar and histogram can reuse the index and thresholds themselves.
 */
#include "analysis/palettes.h"

namespace trajid {

namespace {

// A half-open range [from, below) and its colour.
struct FittedRange {
  float from, below;
  const char* colour;
};

// Bounds are the 32-bit floats nearest to the decimal values.
constexpr FittedRange kFitted[] = {
    {0.0f, 0.2f, "1B1A5F"}, {0.2f, 0.4f, "113279"}, {0.4f, 0.6f, "0A5397"}, {0.6f, 0.8f, "106CAC"},
    {0.8f, 1.0f, "147CB5"}, {1.0f, 1.2f, "159BD4"}, {1.2f, 1.4f, "0994A6"}, {1.4f, 1.6f, "0E8C62"},
    {1.6f, 1.8f, "039331"}, {1.8f, 2.0f, "339C1E"}, {2.0f, 2.2f, "69B011"}, {2.2f, 2.4f, "92C00E"},
    {2.4f, 2.6f, "B5CC0A"}, {2.6f, 2.8f, "E6E209"}, {2.8f, 3.0f, "FCCF03"}, {3.0f, 3.2f, "ED9E0A"},
    {3.2f, 3.4f, "DD680B"}, {3.4f, 3.6f, "D44B0D"},
};
// Shares its float with the last range's upper bound, so the ranges and the open top meet without
// a gap.
constexpr float kFittedTop = 3.6f;
constexpr const char* kFittedTopColour = "FF0000";

// Ranges 0..39 of the two scaled palettes; "below low" takes the colour of range 0.
constexpr const char* kReal[40] = {
    "1721B0", "1722BA", "2148D7", "366BE9", "3C86EE", "3EA7FF", "31AEFF", "23B5FF", "10BFFF", "08C9E8",
    "08C9E8", "07CED7", "06D7B9", "05DF9F", "04E785", "03ED71", "02F261", "02F751", "02FA47", "02FF35",
    "02FF35", "1FFD2F", "1FFD2F", "3CFB29", "55F924", "82F61B", "A7F314", "CBF00D", "E7EE08", "FFEE04",
    "FED90B", "FDC113", "FCAC1A", "FC9721", "FC8726", "FC752C", "FC6B30", "FC6134", "FC5438", "FC0000",
};
constexpr const char* kClass[40] = {
    "C35FFF", "AA6DFF", "8B7EFF", "6592FF", "539CFF", "3EA7FF", "31AEFF", "23B5FF", "10BFFF", "08C9E8",
    "08C9E8", "07CED7", "06D7B9", "05DF9F", "04E785", "03ED71", "02F261", "02F751", "02FA47", "02FF35",
    "02FF35", "02FF35", "1FFD2F", "3CFB29", "55F924", "82F61B", "A7F314", "CBF00D", "E7EE08", "FFEE04",
    "FED90B", "FDC113", "FCAC1A", "FC9721", "FC8726", "FC752C", "FC6B30", "FC6134", "FC5438", "FC0000",
};

}  // namespace

const char* fitted_palette_colour(float v) {
  for (const FittedRange& r : kFitted)
    if (v >= r.from && v < r.below) return r.colour;
  // Negative and not-a-number values fail every comparison above and this one as well, giving
  // nullptr.
  if (v >= kFittedTop) return kFittedTopColour;
  return nullptr;
}

float scaled_palette_threshold(int i, float low, float high) {
  // low + (i/40 as a float) * (high - low), the product first
  return low + static_cast<float>(i) / 40.0f * (high - low);
}

int scaled_palette_range(float v, float low, float high) {
  // Comparisons with not a number are false, so such a v passes every test and ends at kNoRange.
  // When low == high every range 0..38 is empty and any v >= low is range 39.
  if (v < low) return kBelowLow;
  float from = scaled_palette_threshold(0, low, high);
  // Each threshold is computed once and reused as the next range's start, so adjacent ranges share
  // an exact bound. Example: low 0, high 2 gives range 10 as [0.5, 0.55).
  for (int i = 0; i < kScaledRanges - 1; ++i) {
    const float below = scaled_palette_threshold(i + 1, low, high);
    if (v >= from && v < below) return i;
    from = below;
  }
  if (v >= from) return kScaledRanges - 1;
  return kNoRange;
}

const char* scaled_range_colour(ScaledPalette palette, int range) {
  const char* const* colours = palette == ScaledPalette::Real ? kReal : kClass;
  if (range == kBelowLow) return colours[0];
  // kNoRange (40) is rejected here.
  if (range < 0 || range >= kScaledRanges) return nullptr;
  return colours[range];
}

const char* scaled_palette_colour(ScaledPalette palette, float v, float low, float high) {
  return scaled_range_colour(palette, scaled_palette_range(v, low, high));
}

}  // namespace trajid
