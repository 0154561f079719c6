#pragma once
// trajid --suggest: search parameters proposed from the centroids of a run directory,
// shown with the evidence behind them, and with --write put into its parameter file.
#include <cstdio>
#include <string>

namespace trajid {

struct SuggestRequest {
  std::string workdir;  // the working directory of the run (empty: the current one)
  bool write = false;   // replace the values in the parameter file, keeping NAME.bak (or NAME.bak.N)
};

// Reads the parameter file and the centroid list, prints what it measured and proposes
// to `report`. Returns the exit status: 0, or 1 after a message on `errors` (an input it
// cannot read, too few chains to measure, a file it cannot write).
int suggest_parameters_for_run(const SuggestRequest& request, std::FILE* report, std::FILE* errors);

}  // namespace trajid
