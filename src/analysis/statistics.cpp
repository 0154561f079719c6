#include "analysis/statistics.h"

#include "common/compiled_layout.h"
#include "common/out_file.h"

namespace trajid {

void speed_statistics(const RealTrajectoryStore& st, const TrajectoryAverages& averages, OutFile& console,
                      OutFile& screen) {
  static constexpr CompiledLayout<
      R"(/,"Minimum speed found = ",F10.4," mps for traj no = ",I7," in frame = ",I7)">
      minimum_line;
  static constexpr CompiledLayout<
      R"("Maximum speed found = ",F9.3," mps for traj no = ",I7," in frame = ",I7)">
      maximum_line;
  static constexpr CompiledLayout<R"(/,"Mean speed = ",F9.3," mps : halfway between min and max =",F9.3)"> mean_line;
  const std::int32_t count = st.traj_no;

  // No trajectory below the starting minimum (or above the starting maximum) leaves
  // trajectory and frame at 0.
  float minimum = 100.0f, maximum = 0.0f, sum = 0.0f;
  std::int32_t min_traj = 0, min_frame = 0, max_traj = 0, max_frame = 0;
  for (std::int32_t k = 1; k <= count; ++k) {
    const float v = averages.traj_average_speed(k);
    sum = sum + v;
    if (v > maximum) {
      maximum = v;
      max_traj = k;
      max_frame = st.first_frame(k);
    }
    if (v < minimum) {
      minimum = v;
      min_traj = k;
      min_frame = st.first_frame(k);
    }
  }
  const float mean = sum / static_cast<float>(count);  // 0 / 0 without trajectories: not a number
  const float halfway = minimum + 0.5f * (maximum - minimum);

  for (OutFile* out : {&console, &screen}) out->line(minimum_line, minimum, min_traj, min_frame);
  for (OutFile* out : {&console, &screen}) out->line(maximum_line, maximum, max_traj, max_frame);
  for (OutFile* out : {&console, &screen}) out->line(mean_line, mean, halfway);
}

}  // namespace trajid
