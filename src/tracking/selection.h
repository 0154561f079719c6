#pragma once
// Choice of the real trajectory of a progenitor among its candidates, the claim of its
// centroids, and its hand-off to the analysis.
#include <cstdint>

#include "tracking/search_state.h"

namespace trajid {

void select_real_trajectory(RunContext& run, Search& search);

}  // namespace trajid
