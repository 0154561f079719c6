#pragma once
// The ten track files of the outside track editor: header, one track per real trajectory
// (points = its centroids, colour = its average speed), closing line.
#include <cstdint>

#include "driver/run_context.h"

namespace trajid {

// The four header lines, to each of the ten files.
void write_mtrackj_headers(RunContext& run);

// Track traj_no with the current track colour: the Track line, then one Point line per point.
void write_track(OutFile& out, const RunContext& run, std::int32_t traj_no);

// Colours the track on the fixed scale from its fitted average speed and writes it to the
// fitted-track file (right after the fitted average).
void write_fitted_track(RunContext& run, std::int32_t traj_no);
// Colours the track on the real scale from its average speed and writes it to the
// real-track file (right after the unfitted average).
void write_real_track(RunContext& run, std::int32_t traj_no);

// After the identification, when the class files are switched on: every trajectory, coloured
// on the class scale, to each length and speed class file whose condition it meets.
void write_class_tracks(RunContext& run);

// The closing line, to each of the ten files.
void close_mtrackj_files(RunContext& run);

}  // namespace trajid
