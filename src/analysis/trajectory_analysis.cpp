#include "analysis/trajectory_analysis.h"

namespace trajid {

void analyze_real_trajectory(RunContext& run, std::int32_t traj_no) {
  (void)run;
  (void)traj_no;
}

}  // namespace trajid
