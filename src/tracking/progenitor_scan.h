#pragma once
// One search level over the analysed frames: every free centroid of a frame is a
// progenitor, every free centroid of the next frame inside its primary search area a first
// descendant that starts a tree of candidates.
#include <cstdint>

#include "tracking/search_state.h"

namespace trajid {

void search_progenitors(RunContext& run, Search& search);

// The first-descendant test: 'y' when 1st_desc lies within r_max of p (strictly) or on p.
char PSA_test(RunContext& run, const Search& search, std::int32_t p, std::int32_t first_desc);

}  // namespace trajid
