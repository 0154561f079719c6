#include "tracking/identification.h"

#include <memory>
#include <string>

#include "common/fatal.h"
#include "tracking/progenitor_scan.h"
#include "tracking/search_state.h"

namespace trajid {

void run_identification(RunContext& run) {
  if (!search_schedule_ends(run.par))
    fatal(std::string(spelled_path(kParameterFile)) +
          ": exp_search is too small: the search velocity never rises above max_search_velocity, so the search "
          "would never end; raise exp_search");
  auto search = std::make_unique<Search>();
  search->scan.build(run.st, run.total_no_centroids, run.literal_scan || run.par.debug_on());
  if (!first_search_level(run.par, search->level)) return;
  do {
    search_progenitors(run, *search);
  } while (next_search_level(run.par, search->level));
}

}  // namespace trajid
