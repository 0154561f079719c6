#pragma once
// One search level over the analysed frames: every free centroid of a frame is a
// progenitor, every free centroid of the next frame inside its primary search area a first
// descendant that starts a tree of candidates.
#include <cstdint>

#include "tracking/search_state.h"

namespace trajid {

void search_progenitors(Search& search);

// The first-descendant test: whether 1st_desc lies within r_max of p (strictly) or on p.
bool PSA_test(const Search& search, std::int32_t p, std::int32_t first_desc);

// Where PSA_test can accept a first descendant of a progenitor at p: the disc of radius
// r_max around p (a radius of 0 or less still holds the centroids on p).
inline Disc psa_reach(Point p, float r_max) { return {p, r_max > 0.0f ? r_max : 0.0f}; }

}  // namespace trajid
