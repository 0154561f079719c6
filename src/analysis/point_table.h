#pragma once
// The table of every point of every real trajectory, comma-separated with a header row,
// for data-frame tools (pandas, R): one row per point as the analysis wrote it.
#include <cstdint>

#include "analysis/trajectory_analysis.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// The columns, in order.
inline constexpr const char* kPointTableHeader =
    "trajectory,point,frame,centroid,imaginary,x,y,x_fit,y_fit,speed_mps,angle_deg,vx_mps,vy_mps,step_px";

// Reads the positions from the store and the fitted positions, speed, angle and velocity
// components from the analysis of the same trajectory, which must have run just before.
// The segment values of a point (speed to step_px) describe the step to the next point;
// they are empty for the last point.
class PointTable : public RealTrajectoryConsumer {
 public:
  // Writes the header row.
  PointTable(OutFile& out, const AnalysisWork& analysis);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

 private:
  OutFile& out_;
  const AnalysisWork& analysis_;
  std::string row_;
};

}  // namespace trajid
