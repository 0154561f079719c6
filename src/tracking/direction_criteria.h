#pragma once
// Fixed rules on one step from an earlier centroid to a later one in the next frame: where
// the step lies across the image, how far it advances along x, its direction and length.
// They only act on a step that was already accepted.

#include "data/run_data.h"

namespace trajid {

// answer: whether the step is accepted; rewritten in place. dist_1_to_cc is the distance
// the caller measured between c1 and cc, or 0 when it measured none (the descendant
// search area test measures it only for its slow-particle rule); the band rules read it.
void additional_exogenous_criteria(bool& answer, Point c1, Point cc, float dist_1_to_cc,
                                   float max_distance_between_cent_of_a_traj);

}  // namespace trajid
