/*
 * Follows a trajectory on past each of its ends through the centroids of the neighbouring frames,
 * one frame at a time. follow takes up to kPredictorPoints measured samples nearest the chosen
 * end, with the end first, and fits them with predict_position to predict the next frame. It
 * accepts the single centroid inside the gate, puts it at the front of that support and drops the
 * oldest point once the support is over size. The grid built from the whole table in the
 * constructor is what each frame's search visits. extend runs follow backwards, then forwards.
 */
#include "motion/path_extension.h"

#include <algorithm>
#include <cmath>

#include "motion/position_prediction.h"

namespace trajid {

PathExtension::PathExtension(const CentroidTable& centroids) : centroids_(centroids) { grid_.add_table(centroids); }

void PathExtension::follow(const std::vector<TrackSample>& samples, int direction, double noise,
                           std::vector<TrackSample>& out) const {
  out.clear();
  // A noise that is zero, negative, NaN or infinite yields no points; the negated comparison also
  // rejects NaN.
  if (samples.empty() || !(noise > 0.0) || !std::isfinite(noise)) return;
  const TrackSample& end = direction > 0 ? samples.back() : samples.front();
  // An end that is a bridging point yields nothing on that side.
  if (!end.measured) return;
  // the measured points nearest the end, the end first
  std::vector<TrackSample> support;
  for (std::size_t k = 0; k < samples.size() && support.size() < kPredictorPoints; ++k) {
    const TrackSample& s = direction > 0 ? samples[samples.size() - 1 - k] : samples[k];
    if (s.measured) support.push_back(s);
  }
  // With fewer than kFewestPoints (4) measured points, no fit is tried.
  if (support.size() < kFewestPoints) return;
  std::int64_t t = end.frame;
  for (int step = 0; step < kExtensionFrames; ++step) {
    t += direction;
    const CentroidGrid::Frame* g = grid_.frame(t);
    if (!g) break;
    // A cubic is used from kPredictorFewest (6) support points on; with 4 or 5 points a parabola
    // is used, because a cubic through so few barely averages the noise.
    const int degree = support.size() >= kPredictorFewest ? 3 : 2;
    const PositionPrediction p = predict_position(support, t, degree);
    if (!p.valid || !(std::fabs(p.x) < 1e30 && std::fabs(p.y) < 1e30)) break;  // beyond any float position
    // The spread of a measured position less its prediction is noise x sqrt(1 + gain^2). For
    // example, noise 0.2 and gain 1.5 give a gate of 5 x 0.2 x 1.80 = 1.80 px. The floor keeps the
    // gate open for positions that carry no noise.
    const double gate = kGate * std::max(noise, kGateNoiseFloor) * std::sqrt(1.0 + p.gain * p.gain);
    std::int32_t found = 0, count = 0;
    const Disc disc{{static_cast<float>(p.x), static_cast<float>(p.y)}, static_cast<float>(gate)};
    grid_.grid().visit(*g, disc, [&](const CentroidGrid::Entry& e) {
      const double dx = static_cast<double>(e.x) - p.x, dy = static_cast<double>(e.y) - p.y;
      // The distance is tested again in doubles against the exact radius. found keeps the last
      // centroid inside the gate, and it is read only when that centroid is the only one.
      if (dx * dx + dy * dy <= gate * gate) found = e.number, ++count;
    });
    // No centroid or an ambiguous choice ends the path in this direction.
    if (count != 1) break;
    const Point c = centroids_.point(found);
    const TrackSample next{t, c.x, c.y, true};
    out.push_back(next);
    // The accepted point becomes the newest support point, so the next prediction leans on it.
    support.insert(support.begin(), next);
    if (support.size() > kPredictorPoints) support.pop_back();
  }
  // Backward points were appended going back in time; reversing them gives increasing frame order,
  // as for the forward ones.
  if (direction < 0) std::reverse(out.begin(), out.end());
}

void PathExtension::extend(const std::vector<TrackSample>& samples, double noise, std::vector<TrackSample>& before,
                           std::vector<TrackSample>& after) const {
  follow(samples, -1, noise, before);
  follow(samples, +1, noise, after);
}

}  // namespace trajid
