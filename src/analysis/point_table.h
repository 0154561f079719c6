#pragma once
// The table of every point of every real trajectory, comma-separated with a header row,
// for data-frame tools (pandas, R): one row per point as the analysis wrote it.
#include <cstdint>

#include "analysis/trajectory_analysis.h"
#include "analysis/trajectory_velocities.h"
#include "common/csv_row.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// The columns, in order. t_s is the time since frame 1, (frame - 1) x time_between_frames;
// label the first column of the point's line of the centroid list (empty for an imaginary
// point); u_mps, v_mps (m/s) and ax_mps2, ay_mps2 (m/s^2) the local velocity and
// acceleration along +x and +y of the input coordinates (empty where the trajectory has
// too few measured points for them); fit_speed_mps and fit_angle_deg the speed report's
// values along the fitted trajectory.
inline constexpr const char* kPointTableHeader =
    "trajectory,point,frame,t_s,centroid,label,imaginary,x,y,x_fit,y_fit,u_mps,v_mps,ax_mps2,ay_mps2,"
    "fit_speed_mps,fit_angle_deg,step_px";

// Reads the positions from the store, the fitted positions, speed and angle from the
// analysis and the local estimates of the same trajectory, which must have run just
// before. The segment values of a point (fit_speed_mps to step_px) describe the step to
// the next point; they are empty for the last point.
class PointTable : public RealTrajectoryConsumer {
 public:
  // Writes the header row.
  PointTable(OutFile& out, const Params& par, const CentroidTable& centroids, const AnalysisWork& analysis,
             const TrajectoryVelocities& velocities);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

 private:
  OutFile& out_;
  double seconds_per_frame_ = 0.0;
  const CentroidTable& centroids_;
  const AnalysisWork& analysis_;
  const TrajectoryVelocities& velocities_;
  CsvRow row_;
};

}  // namespace trajid
