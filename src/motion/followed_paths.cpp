#include "motion/followed_paths.h"

#include <algorithm>
#include <cmath>

#include "motion/next_position.h"
#include "motion/position_noise.h"

namespace trajid {

namespace {

// Paths are followed beyond the chains from evenly spread frames, as many as put about
// kFollowBudget centroids into grids and follow about kPointBudget points.
constexpr double kFollowBudget = 4e6;
constexpr double kPointBudget = 4e5;
// The noise alone (measure_position_noise): fewer chains, followed for a few frames.
constexpr std::int64_t kNoiseBudget = 5000;
constexpr std::int64_t kNoisePath = 16;

// The paths of the clear chains whose last centroid lies in frame f, followed for at most
// `longest` points through the frames of the grid.
void follow_group(const CentroidColumns& c, const ChainMeasurement& m, const FrameGrid& grid,
                  const std::vector<const Chain*>& group, std::int64_t f, std::int64_t longest, FollowedPaths& out) {
  auto at = [&](std::int64_t i) { return Point{c.x[static_cast<std::size_t>(i)], c.y[static_cast<std::size_t>(i)]}; };
  std::vector<std::vector<std::int64_t>> paths;
  for (const Chain* ch : group) paths.emplace_back(ch->ids.begin(), ch->ids.end());
  std::vector<std::size_t> alive(paths.size());
  for (std::size_t k = 0; k < alive.size(); ++k) alive[k] = k;
  for (std::int64_t g = f + 1; !alive.empty() && g <= m.frames.hi && g - f + kChainLength - 1 <= longest; ++g) {
    const CentroidGrid::Frame* frame = grid.frame(g);
    if (frame == nullptr) break;
    std::size_t kept = 0;
    for (const std::size_t k : alive) {
      const std::vector<std::int64_t>& p = paths[k];
      const Point p0 = at(p[p.size() - 2]), p1 = at(p.back());
      float miss = 0.0f;
      const std::int32_t n = grid.nearest(*frame, predict_next(p0, p1), m.allowance(step_length(p0, p1)), miss);
      if (n == 0) continue;
      paths[k].push_back(n - 1);
      alive[kept++] = k;
    }
    alive.resize(kept);
  }
  for (const std::vector<std::int64_t>& p : paths) {
    for (const std::int64_t i : p) out.x.push_back(at(i).x), out.y.push_back(at(i).y);
    out.begin.push_back(out.x.size());
  }
}

// One grid of the frames the followed groups reach: those after each group's frame f, up
// to the longest path.
FrameGrid follow_grid(const CentroidColumns& c, const FrameRanges& frames, const std::vector<std::int64_t>& from,
                      std::int64_t longest) {
  std::vector<bool> wanted(static_cast<std::size_t>(frames.hi - frames.lo) + 1, false);
  for (const std::int64_t f : from)
    for (std::int64_t g = f + 1; g <= frames.hi && g - f + kChainLength - 1 <= longest; ++g)
      wanted[static_cast<std::size_t>(g - frames.lo)] = true;
  return frames_grid(c, frames, wanted);
}

}  // namespace

FollowedPaths follow_paths(const CentroidColumns& c, const ChainMeasurement& m, std::int64_t longest) {
  FollowedPaths out;
  std::vector<std::vector<const Chain*>> groups;  // by the frame of the last centroid
  std::vector<std::int64_t> group_frame;
  for (const Chain& ch : m.chains) {
    const std::int64_t f = c.frame[static_cast<std::size_t>(ch.ids.back())];
    if (group_frame.empty() || group_frame.back() != f) group_frame.push_back(f), groups.emplace_back();
    groups.back().push_back(&ch);
  }
  if (groups.empty()) return out;
  const double grid_work = static_cast<double>(longest) * std::max(1.0f, m.centroids_per_frame);
  const double path_work =
      static_cast<double>(longest) * static_cast<double>(m.chains.size()) / static_cast<double>(groups.size());
  const double wanted_groups = std::min(kFollowBudget / grid_work, kPointBudget / path_work);
  const auto wanted = static_cast<std::size_t>(std::clamp(wanted_groups, 1.0, 1e9));
  const std::size_t stride = std::max<std::size_t>(1, groups.size() / wanted);
  std::vector<std::int64_t> followed;
  for (std::size_t k = 0; k < groups.size(); k += stride) followed.push_back(group_frame[k]);
  const FrameGrid grid = follow_grid(c, m.frames, followed, longest);
  for (std::size_t k = 0; k < groups.size(); k += stride)
    follow_group(c, m, grid, groups[k], group_frame[k], longest, out);
  return out;
}

double noise_of_paths(const FollowedPaths& p) {
  ThirdDifferences differences;
  auto at = [&](std::size_t i) { return Position{p.x[i], p.y[i]}; };
  for (std::size_t k = 0; k < p.count(); ++k)
    for (std::size_t i = p.begin[k] + 3; i < p.begin[k + 1]; ++i)
      differences.add(at(i - 3), at(i - 2), at(i - 1), at(i));
  return differences.noise();
}

double measure_position_noise(const CentroidColumns& centroids, const Params& par) {
  const ChainMeasurement m = measure_chains(centroids, par, kNoiseBudget);
  if (m.frames.hi < m.frames.lo || m.chains.size() < kFewestChains) return 0.0;
  return noise_of_paths(follow_paths(centroids, m, kNoisePath));
}

}  // namespace trajid
