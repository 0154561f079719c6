#pragma once
#include "driver/run_context.h"

namespace trajid {

// Reads the area table (one line per analysed frame), derives the covered area, the
// relative particle concentration and the smoothed solids area fraction of every frame,
// and writes the concentration report. When no frame has particles the concentrations are
// undefined (not a number); the run goes on with them after a warning on standard error.
void read_area_table(RunContext& run);

}  // namespace trajid
