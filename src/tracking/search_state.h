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
#include "tracking/trajectory_sink.h"

namespace trajid {

// c0_at, c1_at, cc_at of every position of the current path; grows with the deepest path.
struct PathRecord {
  std::vector<std::int32_t> c0_at, c1_at, cc_at;  // index = position
  std::vector<double> key_at;                      // the order of cc_at in a nearest-first search
  std::vector<Point> p0_at, p1_at;                 // where c0_at and c1_at lay, recorded with them

  void ensure(std::int32_t position) {
    if (position < 0) fatal("internal error: path position " + std::to_string(position));
    const auto need = static_cast<std::size_t>(position) + 1;
    if (need > c0_at.size()) {
      const std::size_t n = std::max(need, 2 * c0_at.size());
      c0_at.resize(n, 0);
      c1_at.resize(n, 0);
      cc_at.resize(n, 0);
      key_at.resize(n, 0.0);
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

struct Search;

// What a linker does with the candidates of a progenitor, when it does more than accept
// the first of the longest at once.
class CandidateChoice {
 public:
  virtual ~CandidateChoice() = default;
  // The candidate to keep, 0 for none.
  virtual std::int32_t choose(const Search& search) = 0;
  // Keeps candidate n (longer than two points): holds its centroids through the sink.
  virtual void take(Search& search, std::int32_t n) = 0;
};

struct Search {
  Search(const IdentificationInput& in, TrajectorySink& sink, const TreeSearchSetup& setup)
      : par(in.par),
        centroids(in.centroids),
        frames(in.frames),
        coverage(in.coverage),
        status(sink.status()),
        candidates(setup.candidates),
        reals(sink.reals()),
        files(setup.files),
        sink(&sink),
        limits(store_limits(in.par)) {}

  // what the search reads
  const Params& par;
  const CentroidTable& centroids;
  const FrameIndex& frames;
  const Coverage& coverage;
  // what it fills (the claims and the real trajectories only through the sink)
  const CentroidStatus& status;
  CandidateStore& candidates;
  const RealTrajectoryStore& reals;
  // what it writes
  IdentificationFiles files;
  TrajectorySink* sink = nullptr;
  CandidateChoice* choice = nullptr;  // null: the longest candidate, first among equals, at once
  // The tree grower tries the descendants of a path nearest to the position its last step
  // predicts first, instead of in the order of their numbers.
  bool nearest_first = false;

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
