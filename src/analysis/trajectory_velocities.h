#pragma once
// The local velocity and acceleration of every point of the real trajectory accepted
// last, in m/s and m/s^2 along +x and +y of the input coordinates, for the outputs that
// read them (the points and tracks tables, the flow field).
#include <cstdint>
#include <vector>

#include "analysis/local_velocity.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class TrajectoryVelocities : public RealTrajectoryConsumer {
 public:
  // window: frames (see estimate_local_motion); 0 takes kDefaultVelocityWindow.
  // run_noise: the positions' noise measured on the whole run (pixels; 0: unknown), for
  // trajectories too short to measure their own.
  TrajectoryVelocities(const Params& par, std::int32_t window, double run_noise = 0.0);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

  // The trajectory the estimates belong to, and one estimate per point (entry tt - 1 for
  // point tt), in metres and seconds.
  std::int32_t traj_no() const { return traj_no_; }
  const std::vector<LocalEstimate>& estimates() const { return estimates_; }
  const std::vector<TrackSample>& samples() const { return samples_; }
  std::int32_t window() const { return window_; }
  double run_noise() const { return run_noise_; }

 private:
  double metres_per_second_ = 0.0;  // of one pixel per frame
  double seconds_per_frame_ = 0.0;
  std::int32_t window_ = kDefaultVelocityWindow;
  double run_noise_ = 0.0;
  std::int32_t traj_no_ = 0;
  std::vector<TrackSample> samples_;
  std::vector<LocalEstimate> estimates_;
};

}  // namespace trajid
