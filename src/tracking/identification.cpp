/*
 * Runs the tree search: it builds a Search over the input, sink and setup, gives it the candidate
 * choice and the descendant order, and builds its scan of the centroids. It then searches every
 * level until next_search_level stops, and finally drops the sink's index of free centroids.
 */
#include "tracking/identification.h"

#include <memory>
#include <string>

#include "common/fatal.h"
#include "tracking/progenitor_scan.h"
#include "tracking/search_state.h"

namespace trajid {

void run_search(const IdentificationInput& in, TrajectorySink& sink, const TreeSearchSetup& setup,
                CandidateChoice* choice, bool nearest_first) {
  check_search_schedule(in.par, in.parameter_file);
  auto search = std::make_unique<Search>(in, sink, setup);
  search->choice = choice;
  search->nearest_first = nearest_first;
  search->scan.build(in.centroids, in.frames, sink, setup.literal_scan || in.par.debug_on());
  if (first_search_level(in.par, search->level)) {
    if (setup.files.progress) search->level_count = search_level_count(in.par);
    do {
      // level_index is raised before each level, so the first level is 1; announce_frame counts
      // level_index - 1 levels as already done when it reports the share of work.
      ++search->level_index;
      search_progenitors(*search);
    } while (next_search_level(in.par, search->level));
  }
  // the scan is done with the index: its memory is free while the analysis catches up
  sink.drop_free_centroids();
}

}  // namespace trajid
