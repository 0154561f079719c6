#include "motion/chain_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/fatal.h"
#include "motion/descendant_cosine.h"
#include "motion/next_position.h"
#include "motion/percentile.h"

namespace trajid {

namespace {

// Centroids of the next frame a centroid is expected to have within the first search
// radius; the radius doubles while the steps found reach close to it.
constexpr float kCandidatesWithinRadius = 25.0f;
// Where a chain's next centroid may lie: within kKinkFloor + kKinkShare x the step from
// the point where the step carried on would end, and never so far that a centroid of the
// frame falls there by chance more than once in kChanceMiss^-1 times.
constexpr float kKinkFloor = 1.5f;
constexpr float kKinkShare = 0.3f;
constexpr float kChanceMiss = 0.05f;
// A chain is clear when every other chain from the same centroid misses by more than
// twice as much, and by kClearMargin pixels more.
constexpr float kClearMargin = 0.5f;

std::int32_t grid_number(std::int64_t i) {
  if (i < 0 || i >= std::numeric_limits<std::int32_t>::max())
    fatal("too many centroids to measure the motion on: " + std::to_string(i + 1));
  return static_cast<std::int32_t>(i + 1);
}

// The frames the chains from every stride-th frame f reach, f + 1 to f + 4 of each f whose
// five frames all hold centroids, in one grid.
FrameGrid chain_grid(const CentroidColumns& c, const FrameRanges& frames, std::int64_t stride) {
  std::vector<bool> wanted(static_cast<std::size_t>(frames.hi - frames.lo) + 1, false);
  for (std::int64_t f = frames.lo; f + kChainLength - 1 <= frames.hi; f += stride) {
    bool all = true;
    for (std::int64_t k = 0; k < kChainLength; ++k) all = all && frames.count(f + k) > 0;
    for (std::int64_t k = 1; all && k < kChainLength; ++k) wanted[static_cast<std::size_t>(f + k - frames.lo)] = true;
  }
  return frames_grid(c, frames, wanted);
}

Point at(const CentroidColumns& c, std::int64_t i) {
  return {c.x[static_cast<std::size_t>(i)], c.y[static_cast<std::size_t>(i)]};
}

// The angle at c0 between c0->c1 and c0->cc, as the search area test computes it, except
// that a cosine rounded past 1 or -1 is taken as a straight line here (the test's arc
// cosine of it is not a number, which no sample may be).
float angle_at(float d01, float d0c, float d1c) {
  return std::acos(std::clamp(descendant_cosine(d01, d0c, d1c), -1.0f, 1.0f));
}

// The frames after the frame of a chain's first centroid.
using ChainFrames = std::array<const CentroidGrid::Frame*, kChainLength - 1>;

// The chains from one centroid a: the one that fits best (its centroids), its score (the
// distances summed of each centroid from where the step before it would end) and the
// score of the next best.
struct ChainFit {
  std::array<std::int64_t, kChainLength> chain{};
  float best = std::numeric_limits<float>::infinity(), second = best;
  bool found = false;
};

ChainFit best_chain_from(const CentroidColumns& c, const ChainMeasurement& m, const FrameGrid& grid,
                         const ChainFrames& next, std::int64_t a) {
  ChainFit fit;
  const Point pa = at(c, a);
  grid.grid().visit(*next[0], {pa, m.radius}, [&](const CentroidGrid::Entry& e) {
    const std::int64_t b = e.number - 1;
    if (!(step_length(pa, {e.x, e.y}) < m.radius)) return;
    // carry the chain on, frame by frame, to the centroid nearest to where the last
    // step would end
    Point p = pa, q{e.x, e.y};
    float score = 0.0f;
    std::array<std::int64_t, kChainLength> chain{a, b};
    for (std::size_t k = 1; k < next.size(); ++k) {
      float miss = 0.0f;
      const std::int32_t n = grid.nearest(*next[k], predict_next(p, q), m.allowance(step_length(p, q)), miss);
      if (n == 0) return;
      chain[k + 1] = n - 1;
      score += miss;
      p = q, q = at(c, n - 1);
    }
    if (score < fit.best) {
      fit.second = fit.best, fit.best = score, fit.chain = chain, fit.found = true;
    } else if (score < fit.second) {
      fit.second = score;
    }
  });
  return fit;
}

// What a clear chain shows, measured from its second centroid on.
Chain measure_chain(const CentroidColumns& c, const std::array<std::int64_t, kChainLength>& chain) {
  const Point p0 = at(c, chain[1]), p1 = at(c, chain[2]), p2 = at(c, chain[3]);
  Chain ch{};
  ch.step = step_length(p0, p1);
  const float d02 = step_length(p0, p2);
  ch.angle = angle_at(ch.step, d02, step_length(p1, p2));
  ch.ratio = ch.step > 0.0f ? d02 / ch.step : 2.0f;
  ch.kink = step_length(predict_next(p0, p1), p2);
  ch.ids = {chain[1], chain[2], chain[3], chain[4]};
  return ch;
}

// The chains from the centroids of every stride-th frame; m holds the radius.
void find_chains(const CentroidColumns& c, std::int64_t stride, ChainMeasurement& m) {
  const FrameRanges& frames = m.frames;
  m.chains.clear();
  m.tried = m.ambiguous = 0;
  const FrameGrid grid = chain_grid(c, frames, stride);
  for (std::int64_t f = frames.lo; f + kChainLength - 1 <= frames.hi; f += stride) {
    bool all = frames.count(f) > 0;
    ChainFrames next{};
    for (std::int64_t k = 1; all && k < kChainLength; ++k) {
      next[static_cast<std::size_t>(k - 1)] = grid.frame(f + k);
      all = next[static_cast<std::size_t>(k - 1)] != nullptr;
    }
    if (!all) continue;
    for (std::int64_t a = frames.first(f); a < frames.end(f); ++a) {
      ++m.tried;
      const ChainFit fit = best_chain_from(c, m, grid, next, a);
      if (!fit.found) continue;
      if (!(fit.second > 2.0f * fit.best + kClearMargin)) {
        ++m.ambiguous;
        continue;
      }
      m.chains.push_back(measure_chain(c, fit.chain));
    }
  }
}

}  // namespace

FrameRanges frame_ranges(std::span<const std::int32_t> frame) {
  FrameRanges r;
  if (frame.empty() || !std::is_sorted(frame.begin(), frame.end())) return r;
  r.lo = frame.front();
  r.hi = frame.back();
  r.begin.assign(static_cast<std::size_t>(r.hi - r.lo) + 2, 0);
  for (const std::int32_t f : frame) ++r.begin[static_cast<std::size_t>(f - r.lo) + 1];
  for (std::size_t k = 1; k < r.begin.size(); ++k) r.begin[k] += r.begin[k - 1];
  return r;
}

FrameGrid frames_grid(const CentroidColumns& c, const FrameRanges& frames, const std::vector<bool>& wanted) {
  FrameGrid grid;
  grid.clear(grid_number(frames.end(frames.hi) - 1));
  std::vector<Point> points;
  for (std::int64_t f = frames.lo; f <= frames.hi; ++f) {
    if (!wanted[static_cast<std::size_t>(f - frames.lo)]) continue;
    points.clear();
    for (std::int64_t i = frames.first(f); i < frames.end(f); ++i) points.push_back(at(c, i));
    grid.add_frame(f, grid_number(frames.first(f)), points);
  }
  return grid;
}

float ChainMeasurement::allowance(float step) const { return std::min(kKinkFloor + kKinkShare * step, widest_miss); }

ChainMeasurement measure_chains(const CentroidColumns& centroids, const Params& par, std::int64_t budget) {
  ChainMeasurement m;
  m.width = par.x_pixels, m.height = par.y_pixels;
  if (!(m.width > 0.0f && m.height > 0.0f)) {
    m.width = m.height = 1.0f;
    for (std::size_t i = 0; i < centroids.x.size(); ++i)
      m.width = std::max(m.width, centroids.x[i]), m.height = std::max(m.height, centroids.y[i]);
  }
  m.frames = frame_ranges(centroids.frame);
  const FrameRanges& frames = m.frames;
  if (frames.hi < frames.lo) return m;
  std::vector<std::int64_t> counts;
  for (std::int64_t f = frames.lo; f <= frames.hi; ++f)
    if (frames.count(f) > 0) counts.push_back(frames.count(f));
  m.centroids_per_frame = static_cast<float>(upper_median(counts));
  m.density = m.centroids_per_frame / (m.width * m.height);
  const float widest = std::max(0.25f * std::min(m.width, m.height), 3.0f);
  m.radius = std::clamp(std::sqrt(kCandidatesWithinRadius / (3.14159265f * m.density)), 3.0f, widest);
  m.widest_miss = std::max(kKinkFloor, std::sqrt(kChanceMiss / (3.14159265f * m.density)));

  std::int64_t eligible = 0;
  for (std::int64_t f = frames.lo; f + kChainLength - 1 <= frames.hi; ++f) eligible += frames.count(f);
  const std::int64_t stride = std::max<std::int64_t>(1, (eligible + budget - 1) / budget);
  for (;;) {
    find_chains(centroids, stride, m);
    const std::vector<float> steps = sorted_samples(m.chains, &Chain::step);
    const bool reaches = percentile(steps, 99.0) > 0.6f * m.radius || m.chains.size() < kFewestChains;
    if (!reaches || m.radius >= widest) break;
    m.radius = std::min(2.0f * m.radius, widest);
  }
  return m;
}

std::vector<float> sorted_samples(const std::vector<Chain>& chains, float Chain::*value) {
  std::vector<float> out;
  out.reserve(chains.size());
  for (const Chain& ch : chains) out.push_back(ch.*value);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace trajid
