#pragma once
// A new run directory: DIR/work, where the run starts, beside
// DIR/trajectory_identification with input/, output/, output/MTrackJ/ and
// output/debugging/, the template parameter file and DIR/README.txt; optionally the
// centroid list and the area table from a table of detections or from a recording stored
// as images, and then a parameter file fitted to them.
#include <cstdio>
#include <string>

#include "setup/detection_table.h"
#include "setup/image_conversion.h"

namespace trajid {

struct InitRequest {
  std::string dir;         // the run directory to create (may exist)
  std::string detections;  // a table of detections to convert; empty: none
  TableOptions table;      // the pixel size and the field, when given; they also go into the parameter file
  ImageRequest images;     // a recording stored as images to detect; source empty: none
  detection::DetectionProgress progress;  // told of the frames detected; may be empty
};

// Creates the run directory and reports what it wrote to `report`: with a table of
// detections, how it was converted and the search parameters fitted to the motion in it. Returns the exit
// status: 0, or 1 after a message on `errors` (a table or images it cannot read, a file it
// cannot write, or input files already there, which it never replaces). From images, the
// detection set-up is reported before the detection starts; when it fails, what it wrote
// is removed (and the run directory, when it made it).
int init_run_directory(const InitRequest& request, std::FILE* report, std::FILE* errors);

}  // namespace trajid
