#include "analysis/point_table.h"

#include <charconv>
#include <string>

#include "analysis/trajectory_steps.h"
#include "common/fatal.h"
#include "common/out_file.h"
#include "common/table_text.h"

namespace trajid {

PointTable::PointTable(OutFile& out, const Params& par, const CentroidTable& centroids, const AnalysisWork& analysis,
                       const TrajectoryVelocities& velocities)
    : out_(out), centroids_(centroids), analysis_(analysis), velocities_(velocities) {
  // the time between frames as written in the parameter file (its shortest decimal), so
  // that frame 6 at 0.001 s is 0.005 s rather than 5 x the nearest float to 0.001
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, par.time_between_frames).ptr;
  std::from_chars(buf, end, seconds_per_frame_);
  out_.text(kPointTableHeader);
}

void PointTable::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const SegmentRows& rows = analysis_.rows;
  const FitWork& fit = analysis_.fit;
  const std::int32_t n = reals.real_traj_length(traj_no);
  if (rows.traj_no != traj_no || rows.n != n || velocities_.traj_no() != traj_no ||
      velocities_.estimates().size() != static_cast<std::size_t>(n))
    fatal("internal error: the point table received trajectory " + std::to_string(traj_no) + " before its analysis");
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    const std::int32_t frame = reals.frame(c);
    row_.clear();
    for (std::int64_t v : {std::int64_t{traj_no}, std::int64_t{tt}, std::int64_t{frame}}) {
      append_integer(row_, v);
      row_ += ',';
    }
    const double t = static_cast<double>(frame - std::int64_t{1}) * seconds_per_frame_;
    append_real(row_, static_cast<float>(t));
    row_ += ',';
    append_integer(row_, c);
    row_ += ',';
    if (c > 0) append_integer(row_, centroids_.centroid_label(c));
    row_ += c < 0 ? ",1," : ",0,";
    for (float v : {reals.x(c), reals.y(c), fit.traj_x_fitted(tt), fit.traj_y_fitted(tt)}) {
      append_real(row_, v);
      row_ += ',';
    }
    const LocalEstimate& e = velocities_.estimates()[static_cast<std::size_t>(tt - 1)];
    for (int k = 0; k < 4; ++k) {
      const bool has = k < 2 ? e.has_velocity : e.has_acceleration;
      if (has) append_real(row_, static_cast<float>(k == 0 ? e.u : k == 1 ? e.v : k == 2 ? e.ax : e.ay));
      row_ += ',';
    }
    if (tt < n) {
      for (float v : {rows.speed(tt), rows.angle(tt)}) {
        append_real(row_, v);
        row_ += ',';
      }
      append_real(row_, step_length(reals, c, reals.real_traj(traj_no, tt + 1)));
    } else {
      row_ += ",,";
    }
    out_.text(row_);
  }
}

}  // namespace trajid
