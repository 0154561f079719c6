#pragma once
// Paths followed beyond the clear chains: from the last two centroids of a chain on to the
// centroid of the next frame nearest to where the last step would end, as long as one
// lies within the chain's allowance. What they show over many frames: the positions'
// noise (their third differences), and how a fitted trajectory bends with them (the
// fit-error model).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/params.h"
#include "motion/chain_search.h"

namespace trajid {

// Path k holds points begin[k] to begin[k + 1] - 1 (pixels).
struct FollowedPaths {
  std::vector<double> x, y;
  std::vector<std::size_t> begin{0};
  std::size_t count() const { return begin.size() - 1; }
};

// Follows the clear chains of evenly spread frames for at most `longest` points each
// (the chain's own included), within a budget of centroids put into grids and of points
// followed.
FollowedPaths follow_paths(const CentroidColumns& centroids, const ChainMeasurement& m, std::int64_t longest);

// The positions' noise from the third differences of successive points of the paths; 0
// when no path has four points.
double noise_of_paths(const FollowedPaths& paths);

// The positions' noise as the parameter suggestion measures it (pixels), from fewer chains
// followed for fewer frames: cheap enough for every run. 0 when too few chains are found.
double measure_position_noise(const CentroidColumns& centroids, const Params& par);

}  // namespace trajid
