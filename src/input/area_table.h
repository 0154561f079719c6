#pragma once
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class FreeFormReader;
class OutFile;

// The two debugging echoes of the area table.
struct AreaTableTrace {
  OutFile& coverage_echo;
  OutFile& area_echo;
};

// Reads the area table (one line per analysed frame), derives the covered area, the
// relative particle concentration and the smoothed solids area fraction of every frame,
// and writes the rows of the concentration report. When no frame has particles the
// concentrations are undefined (not a number); the run goes on with them after a warning
// on standard error. trace is null when debugging is off.
void read_area_table(const Params& par, FreeFormReader& in, Coverage& coverage, OutFile& console, OutFile& report,
                     const AreaTableTrace* trace);

}  // namespace trajid
