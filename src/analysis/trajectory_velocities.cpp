/*
 * Turns each accepted trajectory into samples, optionally extends them beyond both ends through
 * the centroids, and estimates local motion over the extended path. Only the estimates of the
 * trajectory's own points are kept, converted to metres and seconds. Across all trajectories it
 * also counts the velocities by the frames of their window, which median_window reads.
 */
#include "analysis/trajectory_velocities.h"

#include <algorithm>
#include <cmath>

#include "motion/position_noise.h"

namespace trajid {

TrajectoryVelocities::TrajectoryVelocities(const Params& par, std::int32_t window, double run_noise,
                                           const CentroidTable* centroids)
    : seconds_per_frame_(static_cast<double>(par.time_between_frames)),
      window_(window > 0 ? std::max(window, kMinVelocityWindow) : 0),
      run_noise_(run_noise > 0.0 && std::isfinite(run_noise) ? run_noise : 0.0) {
  metres_per_second_ = static_cast<double>(par.pixel_size) / seconds_per_frame_;
  if (centroids) extension_ = std::make_unique<PathExtension>(*centroids);
}

void TrajectoryVelocities::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const std::int32_t n = reals.real_traj_length(traj_no);
  samples_.clear();
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    samples_.push_back({reals.frame(c), reals.x(c), reals.y(c), c > 0});
  }
  before_.clear(), after_.clear();
  if (extension_) {
    const double own = measured_position_noise(samples_);
    // Uses the trajectory's own measured noise when positive, otherwise the run's.
    extension_->extend(samples_, own > 0.0 ? own : run_noise_, before_, after_);
  }
  extended_ = before_;
  extended_.insert(extended_.end(), samples_.begin(), samples_.end());
  extended_.insert(extended_.end(), after_.begin(), after_.end());
  motion_.estimate(extended_, window_, estimates_, run_noise_);
  // Drops the estimates of the points added before the start and cuts those after the end, so
  // entry tt - 1 again matches point tt.
  estimates_.erase(estimates_.begin(), estimates_.begin() + static_cast<std::ptrdiff_t>(before_.size()));
  estimates_.resize(samples_.size());
  // Pixels per frame squared become m/s^2 by multiplying by metres per pixel and dividing by the
  // square of seconds per frame.
  const double per_second_squared = metres_per_second_ / seconds_per_frame_;
  for (LocalEstimate& e : estimates_) {
    e.u *= metres_per_second_;
    e.v *= metres_per_second_;
    e.ax *= per_second_squared;
    e.ay *= per_second_squared;
    if (e.has_velocity) {
      const auto w = static_cast<std::size_t>(e.window);
      if (windows_.size() <= w) windows_.resize(w + 1, 0);
      ++windows_[w];
    }
  }
  traj_no_ = traj_no;
}

std::int32_t TrajectoryVelocities::median_window() const {
  std::int64_t total = 0;
  for (const std::int64_t k : windows_) total += k;
  std::int64_t seen = 0;
  for (std::size_t w = 0; w < windows_.size(); ++w)
    if ((seen += windows_[w]) * 2 >= total && total > 0) return static_cast<std::int32_t>(w);
  return 0;
}

}  // namespace trajid
