/*
 * Writes one CSV row per point of each real trajectory passed to accept. Each row joins the
 * store's positions with the fitted positions, segment speed and angle in AnalysisWork and the
 * local estimates in TrajectoryVelocities, all of which must already hold that same trajectory.
 */
#include "analysis/point_table.h"

#include <charconv>
#include <string>

#include "analysis/trajectory_steps.h"
#include "common/fatal.h"
#include "common/out_file.h"

namespace trajid {

PointTable::PointTable(OutFile& out, const Params& par, const CentroidTable& centroids, const AnalysisWork& analysis,
                       const TrajectoryVelocities& velocities)
    : out_(out), centroids_(centroids), analysis_(analysis), velocities_(velocities) {
  // the time between frames as written in the parameter file (its shortest decimal), so
  // that frame 6 at 0.001 s is 0.005 s rather than 5 x the nearest float to 0.001
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, par.time_between_frames).ptr;
  std::from_chars(buf, end, seconds_per_frame_);
  // The header goes out once, before any accept call adds rows.
  out_.text(kPointTableHeader);
}

void PointTable::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const SegmentRows& rows = analysis_.rows;
  const FitWork& fit = analysis_.fit;
  const std::int32_t n = reals.real_traj_length(traj_no);
  // Both shared results are checked against this trajectory's number and length, so an order that
  // leaves the analysis behind stops the run instead of mixing two trajectories in one row.
  if (rows.traj_no != traj_no || rows.n != n || velocities_.traj_no() != traj_no ||
      velocities_.estimates().size() != static_cast<std::size_t>(n))
    fatal("internal error: the point table received trajectory " + std::to_string(traj_no) + " before its analysis");
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    const std::int32_t frame = reals.frame(c);
    // The subtraction is done in 64 bits so frame - 1 cannot overflow; frame 1 gives t = 0.
    const double t = static_cast<double>(frame - std::int64_t{1}) * seconds_per_frame_;
    row_.integer(traj_no).integer(tt).integer(frame).real(static_cast<float>(t)).integer(c);
    // Only a positive centroid number has a label; a negative one is an imaginary point, flagged
    // in the next column, with label left empty.
    if (c > 0)
      row_.integer(centroids_.centroid_label(c));
    else
      row_.empty();
    row_.flag(c < 0).real(reals.x(c)).real(reals.y(c)).real(fit.traj_x_fitted(tt)).real(fit.traj_y_fitted(tt));
    // Estimates are 0-based, points 1-based.
    const LocalEstimate& e = velocities_.estimates()[static_cast<std::size_t>(tt - 1)];
    row_.real_if(e.has_velocity, e.u).real_if(e.has_velocity, e.v);
    row_.real_if(e.has_acceleration, e.ax).real_if(e.has_acceleration, e.ay);
    if (tt < n)
      row_.real(rows.speed(tt)).real(rows.angle(tt)).real(step_length(reals, c, reals.real_traj(traj_no, tt + 1)));
    else
      row_.empty().empty().empty();
    row_.write(out_);
  }
}

}  // namespace trajid
