#include "analysis/statistics.h"

#include "common/compiled_layout.h"
#include "common/out_file.h"

namespace trajid {

// Finds the extremes and the mean of the per-trajectory average speeds, and speed_statistics
// prints them as three formatted lines to two outputs.
SpeedStatistics compute_speed_statistics(const RealTrajectoryStore& reals, const TrajectoryAverages& averages) {
  const std::int32_t count = reals.traj_no;
  // No trajectory below the starting minimum (or above the starting maximum) leaves
  // trajectory and frame at 0.
  SpeedStatistics s;
  float sum = 0.0f;
  for (std::int32_t k = 1; k <= count; ++k) {
    const float v = averages.traj_average_speed(k);
    sum = sum + v;
    // Strict comparisons keep the first trajectory on ties; a not-a-number speed never replaces an
    // extreme, but it makes sum, and so the mean, not a number.
    if (v > s.maximum) {
      s.maximum = v;
      s.max_traj = k;
      s.max_frame = reals.first_frame(k);
    }
    if (v < s.minimum) {
      s.minimum = v;
      s.min_traj = k;
      s.min_frame = reals.first_frame(k);
    }
  }
  s.mean = sum / static_cast<float>(count);  // 0 / 0 without trajectories: not a number
  // Midpoint of the extremes; without trajectories the starting values give 100 + 0.5 x (0 - 100)
  // = 50.
  s.halfway = s.minimum + 0.5f * (s.maximum - s.minimum);
  return s;
}

SpeedStatistics speed_statistics(const RealTrajectoryStore& reals, const TrajectoryAverages& averages, OutFile& console,
                                 OutFile& screen) {
  static constexpr CompiledLayout<
      R"(/,"Minimum speed found = ",F10.4," mps for traj no = ",I7," in frame = ",I7)">
      minimum_line;
  static constexpr CompiledLayout<
      R"("Maximum speed found = ",F9.3," mps for traj no = ",I7," in frame = ",I7)">
      maximum_line;
  static constexpr CompiledLayout<R"(/,"Mean speed = ",F9.3," mps : halfway between min and max =",F9.3)"> mean_line;
  const SpeedStatistics s = compute_speed_statistics(reals, averages);
  // Each line goes to both files before the next one is written, so the two files hold the lines
  // in the same order.
  for (OutFile* out : {&console, &screen}) out->line(minimum_line, s.minimum, s.min_traj, s.min_frame);
  for (OutFile* out : {&console, &screen}) out->line(maximum_line, s.maximum, s.max_traj, s.max_frame);
  for (OutFile* out : {&console, &screen}) out->line(mean_line, s.mean, s.halfway);
  return s;
}

}  // namespace trajid
