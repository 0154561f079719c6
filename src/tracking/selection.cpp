/*
 * Picks the current progenitor's candidate, through the CandidateChoice when set, and hands it on.
 */
#include "tracking/selection.h"

namespace trajid {

void select_real_trajectory(Search& search) {
  const CandidateStore& candidates = search.candidates;
  const std::int32_t chosen = search.choice ? search.choice->choose(search) : candidates.longest();
  // Nothing, or two points or fewer, reaches neither sink nor choice.
  if (chosen == 0 || candidates.cand_traj_length(chosen) <= 2) return;
  if (search.choice) {
    search.choice->take(search, chosen);
    return;
  }
  search.sink->accept(candidates, chosen);
}

}  // namespace trajid
