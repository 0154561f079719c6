#pragma once
// A new run directory: DIR/work, where the run starts, beside
// DIR/trajectory_identification with input/, output/, output/MTrackJ/ and
// output/debugging/, the template parameter file and DIR/README.txt; optionally the
// centroid list and the area table from a table of detections.
#include <cstdio>
#include <string>

namespace trajid {

struct InitRequest {
  std::string dir;         // the run directory to create (may exist)
  std::string detections;  // a table of detections to convert; empty: none
};

// Creates the run directory and reports what it wrote to `report`. Returns the exit
// status: 0, or 1 after a message on `errors` (a table it cannot read, a file it cannot
// write, or input files already there, which it never replaces).
int init_run_directory(const InitRequest& request, std::FILE* report, std::FILE* errors);

}  // namespace trajid
