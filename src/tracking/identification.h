#pragma once
// The tree search: every search level over the analysed frames. Each accepted real
// trajectory goes to the sink before the search goes on.
#include <cstdint>
#include <string>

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
  const std::string& parameter_file;  // its path, as messages name it
};

// The debugging traces of the search.
struct SearchTrace {
  OutFile& search;     // first-descendant and DSA tests, tree growing
  OutFile& imaginary;  // imaginary centroids made
};

// Told of every frame a search level is about to search (a progress display).
class SearchProgress {
 public:
  virtual ~SearchProgress() = default;
  // Search level `level` of `levels` (from 1) is about to search `frame`; `done` is the
  // fraction of the level-frame steps of the whole search before this one, 0 to 1.
  virtual void searching(std::int32_t level, std::int32_t levels, std::int32_t frame, double done) = 0;
};

// What it writes.
struct IdentificationFiles {
  OutFile& console;          // progress lines
  OutFile& recorded_screen;  // progress lines
  OutFile& search_levels;    // one row per searched frame
  const SearchTrace* trace;  // null when debugging is off
  float search_start;        // processor time at the start of the search, seconds
  SearchProgress* progress = nullptr;  // optional
};

// What the tree search needs beside the run's tables and the sink: the store of the
// candidates of the current progenitor, the files it writes, and the scan. literal_scan:
// every test is offered every centroid of its frame (always so when debugging traces are
// written); otherwise only those a spatial index of the frame shows can pass. Both give
// the same results.
struct TreeSearchSetup {
  CandidateStore& candidates;
  const IdentificationFiles& files;
  bool literal_scan = false;
};

class TrajectorySink;
class CandidateChoice;

// Every search level; the candidates of each progenitor handed to `choice` (null: the
// longest, first among equals, accepted into the sink at once); nearest_first: a path
// tries the descendants nearest to the position its last step predicts first.
void run_search(const IdentificationInput& in, TrajectorySink& sink, const TreeSearchSetup& setup,
                CandidateChoice* choice, bool nearest_first);

}  // namespace trajid
