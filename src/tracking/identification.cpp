#include "tracking/identification.h"

#include <memory>
#include <string>

#include "common/fatal.h"
#include "tracking/progenitor_scan.h"
#include "tracking/search_state.h"

namespace trajid {

void run_identification(const IdentificationInput& in, IdentificationStores& stores, TrajectorySink& sink,
                        const IdentificationFiles& files, bool literal_scan) {
  run_search(in, stores, sink, files, literal_scan, nullptr, false);
}

void run_search(const IdentificationInput& in, IdentificationStores& stores, TrajectorySink& sink,
                const IdentificationFiles& files, bool literal_scan, CandidateChoice* choice, bool nearest_first) {
  check_search_schedule(in.par, in.parameter_file);
  auto search = std::make_unique<Search>(in, stores, files);
  search->sink = &sink;
  search->choice = choice;
  search->nearest_first = nearest_first;
  search->scan.build(in.centroids, in.frames, sink, literal_scan || in.par.debug_on());
  if (!first_search_level(in.par, search->level)) return;
  if (files.progress) search->level_count = search_level_count(in.par);
  do {
    ++search->level_index;
    search_progenitors(*search);
  } while (next_search_level(in.par, search->level));
}

}  // namespace trajid
