#include "tracking/identification.h"

#include <memory>

#include "tracking/progenitor_scan.h"
#include "tracking/search_state.h"

namespace trajid {

void run_identification(RunContext& run) {
  auto search = std::make_unique<Search>();
  search->scan.build(run.st, run.literal_scan || run.par.debug_on());
  if (!first_search_level(run.par, search->level)) return;
  do {
    search_progenitors(run, *search);
  } while (next_search_level(run.par, search->level));
}

}  // namespace trajid
