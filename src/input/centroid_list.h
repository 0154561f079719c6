#pragma once
#include "driver/run_context.h"

namespace trajid {

// Counts the data lines of the centroid list, then loads them into the centroid table;
// sets run.total_no_centroids.
void read_centroid_list(RunContext& run);

}  // namespace trajid
