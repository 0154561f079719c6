#pragma once
// A run with a hand-made centroid list for the identification's tests: the store
// is allocated, the centroids loaded and indexed by frame; the debugging files can be
// opened into a scratch directory to read the traces.
#include <memory>
#include <string>
#include <vector>

#include "data/run_data.h"
#include "driver/run.h"
#include "run_builder.h"
#include "test_support.h"
#include "tracking/search_state.h"

namespace trajid::test {

struct C {
  float x, y;
  int frame;
};

class TrackingHarness {
 public:
  // Parameters of a quiet run: 640 x 480 pixels of 0.1 mm, 1 ms between frames, no
  // criteria, no concentration reduction, debugging off.
  TrackingHarness();

  // Loads the centroids (numbers 1.. in this order; frames ascending) and indexes them.
  void load(const std::vector<C>& centroids, int frames);
  // Level values used directly by the tree tests (no enlargement, no schedule).
  void set_level(float r_max, float acc_min, float acc_max, float angle, int min_len, int max_len);
  // Opens the output files in a scratch directory (before load).
  void open_files();
  std::string output(const std::string& name);
  // Replaces the candidates of the current progenitor by these paths, stored in order.
  void set_candidates(const std::vector<std::vector<int>>& paths);

  std::vector<int> candidate(int n) const;  // centroid numbers of stored candidate n
  std::vector<int> real(int traj_no) const;

  // The identification's state, made when first asked for (after the parameters are set:
  // the traces are written when debugging is on at that time).
  Search& search();
  // Where the search puts its trajectories and claims (made with the search).
  TrajectorySink& sink();
  Params& par() { return run_.par(); }
  RunData& data() { return run_.data(); }
  CandidateStore& candidates() { return run_.data().candidates; }
  RealTrajectoryStore& reals() { return run_.data().reals; }
  OutFile& out(FileId id) { return run_.out(id); }

  // Offer whole frames to the tests instead of the centroids the index shows (set before
  // load; always so when debugging is on).
  bool literal_scan = false;

 private:
  HandBuiltRun run_;
  SearchTrace trace_;
  std::unique_ptr<AnalysisConsumer> consumer_;
  std::unique_ptr<TrajectorySink> sink_;
  std::unique_ptr<Search> search_;
};

}  // namespace trajid::test
