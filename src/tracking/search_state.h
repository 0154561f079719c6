#pragma once
// State of the identification shared by the progenitor scan, the tree growing and the
// selection: what the search reads, the stores it fills, the current level and frame,
// the candidate scan and the path record of the tree being grown.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "data/params.h"
#include "data/run_data.h"
#include "tracking/candidate_scan.h"
#include "tracking/identification.h"
#include "tracking/search_schedule.h"

namespace trajid {

// c0_at, c1_at, cc_at of every position of the current path; grows with the deepest path.
struct PathRecord {
  std::vector<std::int32_t> c0_at, c1_at, cc_at;  // index = position
  std::vector<Point> p0_at, p1_at;                 // where c0_at and c1_at lay, recorded with them

  void ensure(std::int32_t position) {
    if (position < 0) fatal("internal error: path position " + std::to_string(position));
    const auto need = static_cast<std::size_t>(position) + 1;
    if (need > c0_at.size()) {
      const std::size_t n = std::max(need, 2 * c0_at.size());
      c0_at.resize(n, 0);
      c1_at.resize(n, 0);
      cc_at.resize(n, 0);
      p0_at.resize(n);
      p1_at.resize(n);
    }
  }
  // positions 1 to 250 are cleared when a tree starts
  void clear_start() {
    ensure(250);
    for (std::size_t k = 1; k <= 250; ++k) c0_at[k] = c1_at[k] = cc_at[k] = 0;
  }
};

// What the indexed scan offered at one position of a tree: a step back to the position
// asks the same question again, with the same ends c0, c1 in the same frame t.
struct NodeOffers {
  std::int64_t tree = -1;  // the tree it belongs to; -1: none
  std::int64_t t = 0;
  std::int32_t c0 = 0, c1 = 0;
  std::vector<Offer> offers;
};

struct Search {
  Search(const IdentificationInput& in, IdentificationStores& stores, const IdentificationFiles& files)
      : par(in.par),
        centroids(in.centroids),
        frames(in.frames),
        coverage(in.coverage),
        status(stores.status),
        candidates(stores.candidates),
        reals(stores.reals),
        files(files),
        limits(store_limits(in.par)) {}

  // what the search reads
  const Params& par;
  const CentroidTable& centroids;
  const FrameIndex& frames;
  const Coverage& coverage;
  // what it fills
  CentroidStatus& status;
  CandidateStore& candidates;
  RealTrajectoryStore& reals;
  // what it writes
  IdentificationFiles files;
  RealTrajectoryConsumer* consumer = nullptr;

  StoreLimits limits;
  SearchLevel level;
  std::int32_t level_index = 0;  // 1, 2, ... of level_count; for the progress display
  std::int32_t level_count = 0;
  std::int32_t scan_frame = 0;
  CandidateScan scan;
  PathRecord path;
  std::vector<Disc> discs;                      // scratch
  std::vector<std::int32_t> first_descendants;  // of the current progenitor
  std::vector<std::int32_t> descendants;        // of the current tree position (literal scan)
  std::vector<NodeOffers> node_offers;          // indexed scan: index = position
  std::int64_t trees_grown = 0;

  // The search trace, null when debugging is off.
  OutFile* trace() const { return files.trace ? &files.trace->search : nullptr; }
};

}  // namespace trajid
