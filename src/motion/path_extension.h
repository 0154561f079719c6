#pragma once
// The path of a trajectory followed on beyond its ends, through the centroids of the
// frames before its first point and after its last one, so that the local velocity of a
// point near an end is measured on both sides of it as inside the trajectory. A trajectory
// ends where its particle leaves the field or is lost, but also where the search cut a
// longer path (the longest trajectory of the parameters): the path then goes on in the
// next frame, as the first point of another trajectory or as a free centroid.
//
// From each end, frame by frame: a cubic fitted to the last kPredictorPoints measured
// points (a parabola through fewer than kPredictorFewest; at least kFewestPoints) predicts
// the position in the next frame; the path goes on to the one centroid of that frame within
// kGate standard deviations of the difference between the prediction and a measured
// position (the noise of the positions, at least kGateNoiseFloor, and the prediction's
// own), and stops where none or more than one is there, at a frame without centroids, or
// after kExtensionFrames frames. Followed points serve the estimate only; they are no
// points of the trajectory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/run_data.h"
#include "motion/frame_grid.h"
#include "motion/track_sample.h"

namespace trajid {

class PathExtension {
 public:
  static constexpr int kExtensionFrames = 20;
  static constexpr std::size_t kFewestPoints = 4;
  static constexpr double kGate = 5.0;

  explicit PathExtension(const CentroidTable& centroids);

  // The points before the first sample and after the last one, each in increasing frame
  // order; none beyond an end that is a bridging point. noise: the standard deviation of
  // the positions (pixels); none without it.
  void extend(const std::vector<TrackSample>& samples, double noise, std::vector<TrackSample>& before,
              std::vector<TrackSample>& after) const;

 private:
  void follow(const std::vector<TrackSample>& samples, int direction, double noise,
              std::vector<TrackSample>& out) const;

  const CentroidTable& centroids_;
  FrameGrid grid_;
};

}  // namespace trajid
