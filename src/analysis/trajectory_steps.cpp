/*
 * Measures the steps of each accepted real trajectory between successive points, at the positions
 * as read. Each trajectory appends its total length, largest step and count of imaginary points to
 * TrajectorySteps, and is listed when suspect.
 */
#include "analysis/trajectory_steps.h"

#include <cmath>
#include <string>

#include "common/fatal.h"

namespace trajid {

float step_length(const RealTrajectoryStore& reals, std::int32_t c_from, std::int32_t c_to) {
  const float dx = reals.x(c_to) - reals.x(c_from);
  const float dy = reals.y(c_to) - reals.y(c_from);
  return std::sqrt(dx * dx + dy * dy);
}

std::int64_t TrajectorySteps::total_imaginary_points() const {
  std::int64_t sum = 0;
  for (std::int32_t k : imaginary_points) sum += k;
  return sum;
}

void StepCheck::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  // Entries are appended, so trajectory traj_no must arrive exactly when the vectors hold traj_no
  // entries (entry 0 is preset); trajectories must come as 1, 2, 3 in order.
  if (static_cast<std::size_t>(traj_no) != steps_.length.size())
    fatal("internal error: trajectory " + std::to_string(traj_no) + " reached the step check out of order");
  const std::int32_t n = reals.real_traj_length(traj_no);
  float length = 0.0f, largest = 0.0f;
  std::int32_t imaginary = 0;
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    // Negative point numbers are the imaginary points.
    if (c < 0) ++imaginary;
    if (tt == n) break;
    const float step = step_length(reals, c, reals.real_traj(traj_no, tt + 1));
    length = length + step;
    if (step > largest) largest = step;
  }
  steps_.length.push_back(length);
  steps_.largest_step.push_back(largest);
  steps_.imaginary_points.push_back(imaginary);
  if (steps_.suspect(traj_no)) steps_.suspects.push_back(traj_no);
}

}  // namespace trajid
