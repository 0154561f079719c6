#include "tracking/selection.h"

namespace trajid {

void select_real_trajectory(Search& search) {
  const CandidateStore& candidates = search.candidates;
  const std::int32_t chosen = candidates.longest();
  if (chosen == 0 || candidates.cand_traj_length(chosen) <= 2) return;
  const std::int32_t traj_no = search.reals.accept(search.limits, candidates, chosen, search.status);
  search.consumer->accept(search.reals, traj_no);
}

}  // namespace trajid
