#pragma once
// The table of the real trajectories, comma-separated with a header row, for data-frame
// tools (pandas, R): one row per trajectory.
#include <cstdint>
#include <string>

#include "analysis/trajectory_analysis.h"
#include "analysis/trajectory_steps.h"
#include "analysis/trajectory_velocities.h"
#include "common/csv_row.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// The columns, in order. Speeds in m/s and angles in degrees are those of the average and
// fitted-average reports; lengths and steps in pixels at the positions as read; suspect
// is 1 for a suspect trajectory; mean_u_mps and mean_v_mps the mean of the local
// velocities of its points (m/s along +x and +y of the input coordinates, one value per
// frame, bridged frames included; empty when no point has one).
inline constexpr const char* kTrackTableHeader =
    "trajectory,first_frame,last_frame,points,imaginary_points,length_px,speed_mps,angle_deg,fitted_speed_mps,"
    "fitted_angle_deg,largest_step_px,suspect,mean_u_mps,mean_v_mps";

// Reads the averages, the analysis and the local velocities of the same trajectory (which
// must have run just before) and its steps (the step check must have run before).
class TrackTable : public RealTrajectoryConsumer {
 public:
  // Writes the header row.
  TrackTable(OutFile& out, const AnalysisWork& analysis, const TrajectoryAverages& averages,
             const TrajectorySteps& steps, const TrajectoryVelocities& velocities);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

 private:
  OutFile& out_;
  const AnalysisWork& analysis_;
  const TrajectoryAverages& averages_;
  const TrajectorySteps& steps_;
  const TrajectoryVelocities& velocities_;
  CsvRow row_;
};

}  // namespace trajid
