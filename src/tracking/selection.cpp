#include "tracking/selection.h"

#include <string>

#include "analysis/trajectory_analysis.h"

namespace trajid {

void select_real_trajectory(RunContext& run, Search& search) {
  Store& st = run.st;
  if (run.cand_traj_count == 0) return;
  // the longest candidate; among equals the first stored
  std::int32_t chosen = 1;
  for (std::int32_t n = 2; n <= run.cand_traj_count; ++n)
    if (st.cand_traj_length(n) > st.cand_traj_length(chosen)) chosen = n;
  const std::int32_t length = st.cand_traj_length(chosen);
  if (length <= 2) return;

  if (run.traj_no >= run.par.TOTAL_NUMBER_REAL_TRAJS)
    fatal("more than TOTAL_NUMBER_REAL_TRAJS = " + std::to_string(run.par.TOTAL_NUMBER_REAL_TRAJS) +
          " real trajectories; raise TOTAL_NUMBER_REAL_TRAJS");
  if (length > run.par.MAX_TRAJ_LENGTH)
    fatal("a real trajectory of " + std::to_string(length) + " points exceeds MAX_TRAJ_LENGTH = " +
          std::to_string(run.par.MAX_TRAJ_LENGTH) + "; raise MAX_TRAJ_LENGTH");
  run.traj_no += 1;
  const std::int32_t traj_no = run.traj_no;
  st.real_traj_length(traj_no) = length;

  const CandidateImaginaries& ci = search.cand_imag;
  std::size_t next_imaginary = static_cast<std::size_t>(ci.first.at(static_cast<std::size_t>(chosen)));
  ImaginaryStore& perm = st.permanent_imaginary;
  for (std::int32_t tt = 1; tt <= length; ++tt) {
    const std::int32_t c = st.cand_traj(chosen, tt);
    if (c >= 0) {
      st.real_traj(traj_no, tt) = c;
      st.status_centroid(c) = STATUS_IN_REAL_TRAJ;
    } else {
      run.real_imag_counter -= 1;
      const std::int32_t kept = run.real_imag_counter;
      perm.ensure(kept);
      const std::size_t row = ImaginaryStore::row(kept);
      perm.status[row] = STATUS_IMAGINARY;
      perm.x[row] = ci.x.at(next_imaginary);
      perm.y[row] = ci.y.at(next_imaginary);
      perm.frame[row] = ci.frame.at(next_imaginary);
      ++next_imaginary;
      st.real_traj(traj_no, tt) = kept;
    }
  }
  analyze_real_trajectory(run, traj_no);
}

}  // namespace trajid
