#pragma once
// The local velocity and acceleration of every point of the real trajectory accepted
// last, in m/s and m/s^2 along +x and +y of the input coordinates, for the outputs that
// read them (the points and tracks tables, the flow field).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/local_velocity.h"
#include "motion/path_extension.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class TrajectoryVelocities : public RealTrajectoryConsumer {
 public:
  // window: frames of a fixed window (see estimate_local_motion); 0 chooses each point's
  // window from the noise.
  // run_noise: the positions' noise measured on the whole run (pixels; 0: unknown), for
  // trajectories too short to measure their own.
  // centroids: the paths are followed on beyond the trajectories' ends through them (see
  // PathExtension); null: not.
  TrajectoryVelocities(const Params& par, std::int32_t window, double run_noise = 0.0,
                       const CentroidTable* centroids = nullptr);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

  // The trajectory the estimates belong to, and one estimate per point (entry tt - 1 for
  // point tt), in metres and seconds.
  std::int32_t traj_no() const { return traj_no_; }
  const std::vector<LocalEstimate>& estimates() const { return estimates_; }
  const std::vector<TrackSample>& samples() const { return samples_; }
  std::int32_t window() const { return window_; }
  double run_noise() const { return run_noise_; }
  // The median of the frames of the windows the velocities came from, over every point
  // so far (0 before any).
  std::int32_t median_window() const;

 private:
  double metres_per_second_ = 0.0;  // of one pixel per frame
  double seconds_per_frame_ = 0.0;
  std::int32_t window_ = 0;
  double run_noise_ = 0.0;
  std::int32_t traj_no_ = 0;
  std::unique_ptr<PathExtension> extension_;
  LocalMotion motion_;
  std::vector<TrackSample> samples_, before_, after_, extended_;
  std::vector<LocalEstimate> estimates_;
  std::vector<std::int64_t> windows_;  // points by the frames of their window
};

}  // namespace trajid
