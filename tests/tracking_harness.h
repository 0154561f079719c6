#pragma once
// A run context with a hand-made centroid list for the identification's tests: the store
// is allocated, the centroids loaded and indexed by frame; the debugging files can be
// opened into a scratch directory to read the traces.
#include <memory>
#include <string>
#include <vector>

#include "driver/run_context.h"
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
  std::string output(const std::string& name) const;

  std::vector<int> candidate(int n) const;  // centroid numbers of stored candidate n
  std::vector<int> real(int traj_no) const;

  RunContext& run() { return *run_; }
  Search& search() { return *search_; }
  Params& par() { return run_->par; }

 private:
  std::unique_ptr<RunContext> run_;
  std::unique_ptr<Search> search_;
  std::unique_ptr<RunDir> dir_;
};

}  // namespace trajid::test
