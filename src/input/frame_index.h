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

// Builds the frame index from the loaded centroid list (one pass, in list order). The
// index is sized to frames 1..max(number_of_frames_to_analyze, highest frame of the list, 1)
// and relies on the order the loading pass checked: frames start at 1 or later and never
// decrease. Frames without centroids hold 0, 0, 0 (frame 1 of an empty list: 0, 1, 0).
void build_frame_index(RunContext& run);

// The per-frame listing written after the index when debugging outputs are on: frames
// 1..number_of_frames_to_analyze.
void write_centroids_per_frame(RunContext& run);

// The centroid range of frame t. Empty for a frame without centroids and for every frame
// outside the index; first is then the index's own entry (0 outside the index).
FrameRange frame_range(const Store& st, std::int64_t t);

}  // namespace trajid
