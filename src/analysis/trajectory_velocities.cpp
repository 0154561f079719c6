#include "analysis/trajectory_velocities.h"

#include <algorithm>
#include <cmath>

namespace trajid {

TrajectoryVelocities::TrajectoryVelocities(const Params& par, std::int32_t window, double run_noise)
    : seconds_per_frame_(static_cast<double>(par.time_between_frames)),
      window_(window > 0 ? std::max(window, kMinVelocityWindow) : kDefaultVelocityWindow),
      run_noise_(run_noise > 0.0 && std::isfinite(run_noise) ? run_noise : 0.0) {
  metres_per_second_ = static_cast<double>(par.pixel_size) / seconds_per_frame_;
}

void TrajectoryVelocities::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const std::int32_t n = reals.real_traj_length(traj_no);
  samples_.clear();
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    samples_.push_back({reals.frame(c), reals.x(c), reals.y(c), c > 0});
  }
  estimate_local_motion(samples_, window_, estimates_, run_noise_);
  const double per_second_squared = metres_per_second_ / seconds_per_frame_;
  for (LocalEstimate& e : estimates_) {
    e.u *= metres_per_second_;
    e.v *= metres_per_second_;
    e.ax *= per_second_squared;
    e.ay *= per_second_squared;
  }
  traj_no_ = traj_no;
}

}  // namespace trajid
