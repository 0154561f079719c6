#include "tracking/refined_linker.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/fatal.h"
#include "motion/next_position.h"
#include "tracking/gap_closing.h"
#include "tracking/search_state.h"

namespace trajid {

namespace {

// A point that departs from the position its predecessors predict by more than this many
// times the departure scale (the 95th percentile) is cut out.
constexpr double kCutDeparture = 1.5;

// Holds each chosen candidate back, its centroids held through the sink.
class HeldTrajectories : public CandidateChoice {
 public:
  explicit HeldTrajectories(const RefinedOptions& options) : options_(options) {}

  std::int32_t choose(const Search& search) override {
    if (!options_.smoothest) return search.candidates.longest();
    return smoothest_longest(search.candidates, search.centroids);
  }

  void take(Search& search, std::int32_t n) override {
    HeldPath& path = paths_.emplace_back();
    search.candidates.path(search.centroids, n, path);
    // a path never ends in imaginary points: the search's next step would bridge them
    while (path.back().centroid <= 0) path.pop_back();
    for (const PathPoint& p : path)
      if (p.centroid > 0) search.sink->hold(p.centroid);
  }

  // Joins what gap closing joins, extends each trajectory by the free centroids its
  // motion predicts, and appends every trajectory to the sink, in the order the first
  // piece of each was accepted.
  void hand_over(const IdentificationInput& in, TrajectorySink& sink) {
    const double scale = departure_scale(paths_);
    std::vector<std::size_t> origin(paths_.size());
    std::iota(origin.begin(), origin.end(), 0);
    if (options_.cut) paths_ = cut_departures(paths_, kCutDeparture * scale, sink, origin);
    // free centroids from the first analysed frame on; none when it lies outside the frames
    const std::int64_t first = in.frames.number_of_centroids_in_frame.contains(in.par.starting_frame)
                                   ? in.par.starting_frame
                                   : std::numeric_limits<std::int64_t>::max();
    // first by the free centroids of the frames next to their ends only, so that a path
    // does not bridge missed frames to a centroid past the start of another one
    if (options_.extend)
      for (HeldPath& path : paths_) extend_path(path, sink, first, 0, sink.limits().MAX_TRAJ_LENGTH, scale);
    // an extended end can meet a start the first joining could not reach
    for (int round = 0; round < 2; ++round) join_and_extend(sink, first, scale, origin);
    sink.drop_free_centroids();  // before the analysis of every trajectory
    for (const HeldPath& path : paths_) sink.append_held(path);
    paths_.clear();
  }

 private:
  // The paths joined into chains and extended, in the order of the first piece of each.
  void join_and_extend(TrajectorySink& sink, std::int64_t first, double scale, std::vector<std::size_t>& origin) {
    const std::int32_t max_length = sink.limits().MAX_TRAJ_LENGTH;
    const std::int32_t missed = options_.max_missed_frames;
    std::vector<std::vector<std::size_t>> chains = chain_paths(paths_, options_.join ? missed : -1, max_length, scale);
    std::vector<std::pair<std::size_t, std::size_t>> order;  // first origin, chain
    for (std::size_t k = 0; k < chains.size(); ++k) {
      std::size_t o = origin[chains[k].front()];
      for (const std::size_t i : chains[k]) o = std::min(o, origin[i]);
      order.emplace_back(o, k);
    }
    std::sort(order.begin(), order.end());
    std::vector<HeldPath> joined;
    origin.clear();
    for (const auto& [o, k] : order) {
      HeldPath& path = joined.emplace_back(join_chain(paths_, chains[k]));
      for (const std::size_t i : chains[k]) HeldPath().swap(paths_[i]);  // each piece is in one chain
      if (options_.extend) extend_path(path, sink, first, missed, max_length, scale);
      origin.push_back(o);
    }
    paths_ = std::move(joined);
  }

  RefinedOptions options_;
  std::vector<HeldPath> paths_;
};

}  // namespace

std::int32_t smoothest_longest(const CandidateStore& candidates, const CentroidTable& centroids) {
  const std::int32_t longest = candidates.longest();
  if (longest == 0) return 0;
  const std::int32_t length = candidates.cand_traj_length(longest);
  std::int32_t best = 0;
  std::int32_t best_imaginary = 0;
  double best_departure = std::numeric_limits<double>::infinity();
  HeldPath path;
  for (std::int32_t n = 1; n <= candidates.cand_traj_count; ++n) {
    if (candidates.cand_traj_length(n) != length) continue;
    candidates.path(centroids, n, path);
    std::int32_t imaginary = 0;
    double sum = 0.0;
    for (std::size_t k = 0; k < path.size(); ++k) {
      if (path[k].centroid <= 0) ++imaginary;
      if (k < 2) continue;
      sum += departure_squared(path[k - 2].at, path[k - 1].at, path[k].at);
    }
    const double departure = path.size() > 2 ? sum / static_cast<double>(path.size() - 2) : 0.0;
    if (best == 0 || imaginary < best_imaginary || (imaginary == best_imaginary && departure < best_departure)) {
      best = n;
      best_imaginary = imaginary;
      best_departure = departure;
    }
  }
  return best;
}

namespace {

class RefinedLinker : public Linker {
 public:
  RefinedLinker(const TreeSearchSetup& search, const RefinedOptions& options) : search_(search), options_(options) {}
  void link(const IdentificationInput& in, TrajectorySink& sink) override {
    HeldTrajectories held(options_);
    run_search(in, sink, search_, &held, options_.nearest);
    held.hand_over(in, sink);
  }

 private:
  TreeSearchSetup search_;
  RefinedOptions options_;
};

}  // namespace

RefinedOptions refined_options(std::span<const std::int32_t> settings) {
  if (settings.size() != std::size(kRefinedSettings)) fatal("internal error: refined linker settings");
  RefinedOptions o;
  o.nearest = settings[refined_setting("nearest")] != 0;
  o.smoothest = settings[refined_setting("smoothest")] != 0;
  o.cut = settings[refined_setting("cut")] != 0;
  o.join = settings[refined_setting("join")] != 0;
  o.extend = settings[refined_setting("extend")] != 0;
  o.max_missed_frames = settings[refined_setting("gaps")];
  return o;
}

RefinedOptions refined_options(std::string_view list) {
  return refined_options(read_settings("refined", kRefinedSettings, list));
}

std::unique_ptr<Linker> make_refined_linker(const LinkerContext& context) {
  return std::make_unique<RefinedLinker>(context.search, refined_options(context.settings));
}

}  // namespace trajid
