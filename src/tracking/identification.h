#pragma once
// The trajectory identification: every search level over the analysed frames. Each
// accepted real trajectory goes to the consumer before the search goes on.
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// What the identification reads.
struct IdentificationInput {
  const Params& par;
  const CentroidTable& centroids;
  const FrameIndex& frames;
  const Coverage& coverage;
};

// What it fills: the claims on loaded centroids, the candidates of the current
// progenitor, the real trajectories.
struct IdentificationStores {
  CentroidStatus& status;
  CandidateStore& candidates;
  RealTrajectoryStore& reals;
};

// The debugging traces of the search.
struct SearchTrace {
  OutFile& search;     // first-descendant and DSA tests, tree growing
  OutFile& imaginary;  // imaginary centroids made
};

// What it writes.
struct IdentificationFiles {
  OutFile& console;          // progress lines
  OutFile& recorded_screen;  // progress lines
  OutFile& search_levels;    // one row per searched frame
  const SearchTrace* trace;  // null when debugging is off
  float search_start;        // processor time at the start of the search, seconds
};

// literal_scan: every test is offered every centroid of its frame (always so when
// debugging traces are written); otherwise only those a spatial index of the frame shows
// can pass. Both give the same results.
void run_identification(const IdentificationInput& in, IdentificationStores& stores, RealTrajectoryConsumer& consumer,
                        const IdentificationFiles& files, bool literal_scan);

}  // namespace trajid
