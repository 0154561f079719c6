/*
 * Writes one comma-separated row per accepted real trajectory, combining entries from the step
 * check, the averages, the segment rows of the last analysis and the local velocities. The
 * analysis and velocities keep only the trajectory handled last, so this table has to be called
 * after them, and after the step check, for each trajectory.
 */
#include "analysis/track_table.h"

#include <algorithm>

#include "common/angles.h"
#include "common/fatal.h"
#include "common/out_file.h"

namespace trajid {

TrackTable::TrackTable(OutFile& out, const AnalysisWork& analysis, const TrajectoryAverages& averages,
                       const TrajectorySteps& steps, const TrajectoryVelocities& velocities)
    : out_(out), analysis_(analysis), averages_(averages), steps_(steps), velocities_(velocities) {
  out_.text(kTrackTableHeader);
}

void TrackTable::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const SegmentRows& rows = analysis_.rows;
  const auto k = static_cast<std::size_t>(traj_no);
  // The step vectors grow by one entry per trajectory, so index k must already exist; the analysis
  // rows and the velocities must both belong to this same trajectory.
  if (rows.traj_no != traj_no || steps_.largest_step.size() <= k || velocities_.traj_no() != traj_no)
    fatal("internal error: the track table received trajectory " + std::to_string(traj_no) + " before its analysis");
  const std::int32_t n = reals.real_traj_length(traj_no);
  // The last frame is read from point n itself, not derived from the first frame and the length.
  row_.integer(traj_no).integer(reals.first_frame(traj_no)).integer(reals.frame(reals.real_traj(traj_no, n)));
  row_.integer(n).integer(steps_.imaginary_points[k]);
  row_.real(steps_.length[k]).real(averages_.traj_average_speed(traj_no));
  row_.real(averages_.traj_average_angle(traj_no) * kDegreesPerRadian).real(rows.fitted_average_speed);
  row_.real(rows.fitted_average_angle * kDegreesPerRadian).real(steps_.largest_step[k]);
  row_.flag(steps_.suspect(traj_no));
  double u = 0.0, v = 0.0;
  std::int64_t with = 0;
  for (const LocalEstimate& e : velocities_.estimates()) {
    if (!e.has_velocity) continue;
    u += e.u;
    v += e.v;
    ++with;
  }
  // Dividing by at least 1 avoids 0/0; when no point has a velocity, real_if leaves both mean
  // columns empty.
  const double points = static_cast<double>(std::max<std::int64_t>(with, 1));
  row_.real_if(with > 0, u / points).real_if(with > 0, v / points);
  row_.write(out_);
}

}  // namespace trajid
