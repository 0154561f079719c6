#include "tracking/identification.h"

#include <memory>
#include <string>

#include "common/fatal.h"
#include "tracking/progenitor_scan.h"
#include "tracking/search_state.h"

namespace trajid {

void run_identification(const IdentificationInput& in, IdentificationStores& stores, RealTrajectoryConsumer& consumer,
                        const IdentificationFiles& files, bool literal_scan) {
  check_search_schedule(in.par, in.parameter_file);
  auto search = std::make_unique<Search>(in, stores, files);
  search->consumer = &consumer;
  search->scan.build(in.centroids, in.frames, stores.status, literal_scan || in.par.debug_on());
  if (!first_search_level(in.par, search->level)) return;
  if (files.progress) search->level_count = search_level_count(in.par);
  do {
    ++search->level_index;
    search_progenitors(*search);
  } while (next_search_level(in.par, search->level));
}

}  // namespace trajid
