/*
 * Predicts a position by fitting a polynomial to the measured points, with the times taken
 * relative to the target frame. The times are divided by the largest |tau|, at least 1, and the
 * derivative-0 weights from polynomial_weights give x and y as weighted sums of the measured
 * positions. Bridging points are skipped in both passes, so each weight lines up with its point.
 */
#include "motion/position_prediction.h"

#include <algorithm>
#include <cmath>

#include "motion/polynomial_weights.h"

namespace trajid {

PositionPrediction predict_position(const std::vector<TrackSample>& points, std::int64_t at, int degree) {
  PositionPrediction p;
  // The degree here is capped at 3, below the kMostPolynomialDegree of 4 that polynomial_weights
  // allows.
  if (degree < 0 || degree > 3) return p;
  std::vector<double> taus;
  // span starts at 1, so points at or next to the target frame never make the time unit zero or
  // smaller than a frame.
  double span = 1.0;
  for (const TrackSample& s : points)
    if (s.measured) {
      taus.push_back(static_cast<double>(s.frame - at));
      span = std::max(span, std::fabs(taus.back()));
    }
  PolynomialWeights w;
  polynomial_weights(taus, span, degree, 0, w);
  if (!w.valid) return p;
  std::size_t j = 0;
  for (const TrackSample& s : points)
    if (s.measured) p.x += w.weights[j] * s.x, p.y += w.weights[j] * s.y, ++j;
  p.gain = w.noise_gain;
  p.valid = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.gain);
  return p;
}

}  // namespace trajid
