#pragma once
// The refined linker: the tree search, choosing among the longest candidates of a
// progenitor the one that follows its own predicted positions best, and, after the
// search, gap closing (gap_closing.h).
//
// Its trajectories are held back until the joins are decided after the last level: their
// centroids are held through the sink at once, so that the search goes on as the tree
// search would; the cuts release some, the extension holds more; then every trajectory
// is appended to the sink as held and handed to the consumer, in the order its first
// piece was accepted. What is held is the points of the accepted trajectories
// (a centroid number, a position and a frame each): at most every loaded centroid once
// plus the imaginary points, the size of the real-trajectory store it is copied to.
#include "tracking/linker.h"

namespace trajid {

void run_refined_linker(const IdentificationInput& in, IdentificationStores& stores, TrajectorySink& sink,
                        const IdentificationFiles& files, bool literal_scan, const RefinedOptions& options);

// The smoothest of the longest candidates of the store: the fewest imaginary points, then
// the smallest mean squared departure of each point from the position its two
// predecessors predict; the first among equals. 0 when there is none.
std::int32_t smoothest_longest(const CandidateStore& candidates, const CentroidTable& centroids);

}  // namespace trajid
