#pragma once
// Choice of the real trajectory of a progenitor among its candidates, handed to the sink
// (which claims its centroids) or to the linker's CandidateChoice.
#include <cstdint>

#include "tracking/search_state.h"

namespace trajid {

// Accepts the longest candidate of the current progenitor, if it has more than two points,
// as a real trajectory and hands it to the sink; with a CandidateChoice, the one it
// chooses, handed to it.
void select_real_trajectory(Search& search);

}  // namespace trajid
