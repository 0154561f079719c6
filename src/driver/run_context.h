#pragma once
// Everything one run holds, passed by reference to every phase.
#include <cstdint>
#include <string>

#include "analysis/poly_fit.h"
#include "driver/file_set.h"
#include "driver/params.h"
#include "driver/store.h"

namespace trajid {

struct RunContext {
  Params par;
  FileSet files;
  Store st;
  std::int32_t total_no_centroids = 0;
  // processor-time readings, seconds: run start and search start
  float t0 = 0.0f;
  float t2 = 0.0f;

  // identification bookkeeping
  std::int32_t traj_no = 0;            // real trajectories accepted so far
  std::int32_t cand_traj_count = 0;    // candidates stored for the current progenitor
  std::int32_t imag_counter = 0;       // temporary imaginary numbers of the tree being grown
  std::int32_t real_imag_counter = 0;  // permanent imaginary numbers over the run
  // The identification tests every centroid of a frame in turn when this is set (always
  // when debugging traces are written); otherwise it visits only those a spatial index
  // of the frame shows can pass. Both give the same results.
  bool literal_scan = false;

  // analysis
  FitWork fit;
  std::string track_colour = "6628F2";

  // Writes fixed-layout / free-form output to the console or a file of the set.
  OutFile& console() { return files.console; }
  OutFile& out(FileId id) { return files[id]; }
};

}  // namespace trajid
