#pragma once
// Fixed rules on one step from an earlier centroid to a later one in the next frame: where
// the step lies across the image, how far it advances along x, its direction and length.
// They only act on a step that was already accepted.

#include "data/run_data.h"

namespace trajid {

// answer is 'y' or 'n'; rewritten in place. dist_1_to_cc is the distance value the caller
// hands in (see the callers).
void additional_exogenous_criteria(char& answer, Point c1, Point cc, float dist_1_to_cc,
                                   float max_distance_between_cent_of_a_traj);

}  // namespace trajid
