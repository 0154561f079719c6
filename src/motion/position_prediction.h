#pragma once
// The position a trajectory's measured points predict for another frame: the polynomial
// of degree 0 to 3 fitted to them by least squares, taken at that frame. The local
// velocities break a trajectory where a point lies far from what the points before it
// predict; the paths followed beyond a trajectory's ends go on to the centroid near what
// the points before predict.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "motion/track_sample.h"

namespace trajid {

// The measured points a prediction of the next position is fitted to, at most (a cubic),
// and the fewest for a cubic (a parabola through fewer).
inline constexpr std::size_t kPredictorPoints = 15;
inline constexpr std::size_t kPredictorFewest = 6;
// The least noise (pixels) a gate about a prediction assumes: positions stored to a
// thousandth of a pixel, or computed exactly, would otherwise make every rounding a
// departure.
inline constexpr double kGateNoiseFloor = 0.01;

// The position at frame `at` and its standard deviation per unit noise of the positions
// (gain); not valid with fewer measured points than coefficients (frames distinct), a
// singular fit or a result that is not finite.
struct PositionPrediction {
  bool valid = false;
  double x = 0.0, y = 0.0, gain = 0.0;
};
PositionPrediction predict_position(const std::vector<TrackSample>& points, std::int64_t at, int degree);

}  // namespace trajid
