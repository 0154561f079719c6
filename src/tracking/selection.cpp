#include "tracking/selection.h"

namespace trajid {

void select_real_trajectory(Search& search) {
  const CandidateStore& candidates = search.candidates;
  const std::int32_t chosen = search.choice ? search.choice->choose(search) : candidates.longest();
  if (chosen == 0 || candidates.cand_traj_length(chosen) <= 2) return;
  if (search.choice) {
    search.choice->take(search, chosen);
    return;
  }
  const std::int32_t traj_no = search.sink->accept(candidates, chosen);
  // the index of the candidate scan keeps the claims beside the coordinates
  for (std::int32_t k = 1; k <= search.reals.real_traj_length(traj_no); ++k) {
    const std::int32_t c = search.reals.real_traj(traj_no, k);
    if (c > 0) search.scan.claim(c);
  }
}

}  // namespace trajid
