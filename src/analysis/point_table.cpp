#include "analysis/point_table.h"

#include <string>

#include "analysis/trajectory_steps.h"
#include "common/fatal.h"
#include "common/out_file.h"
#include "common/table_text.h"

namespace trajid {

PointTable::PointTable(OutFile& out, const AnalysisWork& analysis) : out_(out), analysis_(analysis) {
  out_.text(kPointTableHeader);
}

void PointTable::accept(const RealTrajectoryStore& st, std::int32_t traj_no) {
  const SegmentRows& rows = analysis_.rows;
  const FitWork& fit = analysis_.fit;
  const std::int32_t n = st.real_traj_length(traj_no);
  if (rows.traj_no != traj_no || rows.n != n)
    fatal("internal error: the point table received trajectory " + std::to_string(traj_no) + " before its analysis");
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = st.real_traj(traj_no, tt);
    row_.clear();
    for (std::int64_t v : {std::int64_t{traj_no}, std::int64_t{tt}, std::int64_t{st.frame(c)}, std::int64_t{c},
                           std::int64_t{c < 0 ? 1 : 0}}) {
      append_integer(row_, v);
      row_ += ',';
    }
    for (float v : {st.x(c), st.y(c), fit.traj_x_fitted(tt), fit.traj_y_fitted(tt)}) {
      append_real(row_, v);
      row_ += ',';
    }
    if (tt < n) {
      for (float v : {rows.speed(tt), rows.angle(tt), rows.vx(tt), rows.vy(tt)}) {
        append_real(row_, v);
        row_ += ',';
      }
      append_real(row_, step_length(st, c, st.real_traj(traj_no, tt + 1)));
    } else {
      row_ += ",,,,";
    }
    out_.text(row_);
  }
}

}  // namespace trajid
