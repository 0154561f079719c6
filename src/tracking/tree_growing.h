#pragma once
// Depth-first growth of every candidate trajectory that starts with a progenitor p and a
// first descendant; ended paths that are long enough are stored as candidates of p.
#include <cstdint>

#include "tracking/search_state.h"

namespace trajid {

void grow_tree(Search& search, std::int32_t p, std::int32_t first_desc);

}  // namespace trajid
