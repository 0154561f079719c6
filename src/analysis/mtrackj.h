#pragma once
#include "driver/run_context.h"

namespace trajid {

void write_mtrackj_headers(RunContext& run);
// The class-separated track files, after the identification (when switched on).
void write_class_tracks(RunContext& run);
void close_mtrackj_files(RunContext& run);

}  // namespace trajid
