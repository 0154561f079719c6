#pragma once
#include <cstdint>

#include "driver/run_context.h"

namespace trajid {

// The centroids of one frame: numbers first..last, empty when last < first.
struct FrameRange {
  std::int32_t first;
  std::int32_t last;
  bool empty() const { return last < first; }
};

// Builds the frame index from the loaded centroid list (one pass, in list order).
void build_frame_index(RunContext& run);

// The per-frame listing written after the index when debugging outputs are on.
void write_centroids_per_frame(RunContext& run);

// The centroid range of frame t. Empty for a frame without centroids and for every frame
// outside the index; first is then the index's own entry (0 outside the index).
FrameRange frame_range(const Store& st, std::int64_t t);

}  // namespace trajid
