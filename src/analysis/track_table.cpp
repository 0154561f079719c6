#include "analysis/track_table.h"

#include "common/angles.h"
#include "common/fatal.h"
#include "common/out_file.h"
#include "common/table_text.h"

namespace trajid {

TrackTable::TrackTable(OutFile& out, const AnalysisWork& analysis, const TrajectoryAverages& averages,
                       const TrajectorySteps& steps, const TrajectoryVelocities& velocities)
    : out_(out), analysis_(analysis), averages_(averages), steps_(steps), velocities_(velocities) {
  out_.text(kTrackTableHeader);
}

void TrackTable::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const SegmentRows& rows = analysis_.rows;
  const auto k = static_cast<std::size_t>(traj_no);
  if (rows.traj_no != traj_no || steps_.largest_step.size() <= k || velocities_.traj_no() != traj_no)
    fatal("internal error: the track table received trajectory " + std::to_string(traj_no) + " before its analysis");
  const std::int32_t n = reals.real_traj_length(traj_no);
  row_.clear();
  for (std::int64_t v : {std::int64_t{traj_no}, std::int64_t{reals.first_frame(traj_no)},
                         std::int64_t{reals.frame(reals.real_traj(traj_no, n))}, std::int64_t{n},
                         std::int64_t{steps_.imaginary_points[k]}}) {
    append_integer(row_, v);
    row_ += ',';
  }
  for (float v : {steps_.length[k], averages_.traj_average_speed(traj_no),
                  averages_.traj_average_angle(traj_no) * kDegreesPerRadian, rows.fitted_average_speed,
                  rows.fitted_average_angle * kDegreesPerRadian, steps_.largest_step[k]}) {
    append_real(row_, v);
    row_ += ',';
  }
  row_ += steps_.suspect(traj_no) ? "1," : "0,";
  double u = 0.0, v = 0.0;
  std::int64_t with = 0;
  for (const LocalEstimate& e : velocities_.estimates()) {
    if (!e.has_velocity) continue;
    u += e.u;
    v += e.v;
    ++with;
  }
  if (with > 0) append_real(row_, static_cast<float>(u / static_cast<double>(with)));
  row_ += ',';
  if (with > 0) append_real(row_, static_cast<float>(v / static_cast<double>(with)));
  out_.text(row_);
}

}  // namespace trajid
