#pragma once
// The steps of each real trajectory between successive points, at the positions as read,
// and the suspect trajectories: those with a step longer than a first descendant could
// make at the fastest search level, twice over.
#include <cstdint>
#include <vector>

#include "data/run_data.h"

namespace trajid {

// Distance in pixels from point c_from to point c_to (loaded or imaginary centroids), in
// 32-bit arithmetic as the averages form it.
float step_length(const RealTrajectoryStore& reals, std::int32_t c_from, std::int32_t c_to);

// Per real trajectory (index traj_no, entry 0 unused): the sum and the largest of its
// steps, its imaginary points, and whether it is suspect.
struct TrajectorySteps {
  // A trajectory is suspect when one of its steps is longer than this, in pixels: twice
  // the radius of the primary search area of the fastest search level. Not a number when
  // the run has no search level (no trajectory is then suspect).
  float suspect_step = 0.0f;
  std::vector<float> length{0.0f}, largest_step{0.0f};
  std::vector<std::int32_t> imaginary_points{0};
  std::vector<std::int32_t> suspects;  // traj_no, ascending

  bool suspect(std::int32_t traj_no) const { return largest_step.at(static_cast<std::size_t>(traj_no)) > suspect_step; }
  std::int64_t total_imaginary_points() const;
};

// Fills TrajectorySteps as the trajectories are accepted.
class StepCheck : public RealTrajectoryConsumer {
 public:
  explicit StepCheck(TrajectorySteps& steps) : steps_(steps) {}
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

 private:
  TrajectorySteps& steps_;
};

}  // namespace trajid
