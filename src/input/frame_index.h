#pragma once
#include <cstdint>

#include "data/run_data.h"

namespace trajid {

class OutFile;

// Builds the frame index from the loaded centroid table (one pass, in list order). The
// index is sized to frames 1..max(frames_to_analyze, highest frame of the list, 1) and
// relies on the order the loading pass checked: frames start at 1 or later and never
// decrease. Frames without centroids hold 0, 0, 0 (frame 1 of an empty list: 0, 1, 0).
// trace is null when debugging is off.
void build_frame_index(std::int32_t frames_to_analyze, const CentroidTable& centroids, FrameIndex& index,
                       OutFile* trace);

// The per-frame listing written after the index when debugging outputs are on: frames
// 1..frames_to_analyze.
void write_centroids_per_frame(std::int32_t frames_to_analyze, const FrameIndex& index, OutFile& out);

}  // namespace trajid
