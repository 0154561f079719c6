/*
 * Estimates position noise from the upper median of half the squared third differences.
 * ThirdDifferences::noise divides that median by 20 ln 2 and takes the root.
 * measured_position_noise feeds it every window of four measured samples that spans exactly three
 * frames.
 */
#include "motion/position_noise.h"

#include <cmath>

#include "motion/percentile.h"

namespace trajid {

namespace {

// ln 2, the median of half a chi-square of two degrees of freedom.
constexpr double kLn2 = 0.693147;

}  // namespace

double ThirdDifferences::noise() {
  if (squares_.empty()) return 0.0;
  // For example, a median of 20 x ln 2 x 0.04 gives a noise of 0.2 px. upper_median reorders
  // squares_.
  return std::sqrt(upper_median(squares_) / (20.0 * kLn2));
}

double measured_position_noise(const std::vector<TrackSample>& samples) {
  ThirdDifferences differences;
  for (std::size_t i = 3; i < samples.size(); ++i) {
    const TrackSample &a = samples[i - 3], &b = samples[i - 2], &c = samples[i - 1], &d = samples[i];
    // Windows that hold a bridging point, or that do not span exactly three frames, are skipped.
    if (!(a.measured && b.measured && c.measured && d.measured) || d.frame - a.frame != 3) continue;
    differences.add({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y});
  }
  return differences.count() < kFewestNoiseDifferences ? 0.0 : differences.noise();
}

}  // namespace trajid
