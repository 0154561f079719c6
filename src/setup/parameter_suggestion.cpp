#include "setup/parameter_suggestion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "motion/descendant_cosine.h"
#include "common/fatal.h"
#include "common/table_text.h"
#include "data/centroid_grid.h"
#include "data/parameter_lines.h"
#include "data/run_data.h"
#include "motion/position_noise.h"

namespace trajid {

namespace {

// Chains are sought from at most this many centroids a (whole frames, evenly spread).
constexpr std::int64_t kProgenitorBudget = 60000;
// Centroids of the next frame a centroid is expected to have within the first search
// radius; the radius doubles while the steps found reach close to it.
constexpr float kCandidatesWithinRadius = 25.0f;
// Centroids of one chain, in successive frames.
constexpr std::int32_t kChainLength = 5;
// Where a chain's next centroid may lie: within kKinkFloor + kKinkShare x the step from
// the point where the step carried on would end, and never so far that a centroid of the
// frame falls there by chance more than once in kChanceMiss^-1 times.
constexpr float kKinkFloor = 1.5f;
constexpr float kKinkShare = 0.3f;
constexpr float kChanceMiss = 0.05f;
// A chain is clear when every other chain from the same centroid misses by more than
// twice as much, and by kClearMargin pixels more.
constexpr float kClearMargin = 0.5f;
constexpr std::int64_t kFewestChains = 50;

constexpr int kLevels = 4;
// A bound proposed from a percentile p of the chains: kMargin x p + kSlack.
constexpr float kMargin = 1.25f;
constexpr float kSlack = 0.02f;
constexpr int kShortestTrajectory = 4;
// The longest trajectory proposed: ten points within the positions of a tree path.
constexpr std::int64_t kLongestPath = kTreePathPositions - 10;
// The fit of the speed report: trajectory lengths tried, counts of coefficients tried
// (the shortest trajectory proposed has at least as many points, so that every fit is
// determined), and the expected error a trajectory length must keep.
constexpr std::array<std::int32_t, 11> kFitLengths{8, 11, 16, 22, 32, 45, 64, 90, 128, 180, 256};
constexpr int kFewestCoefficients = 2;
constexpr int kPlainFit = 3;  // when the bending cannot be measured: a parabola
constexpr int kMostCoefficients = 7;
constexpr double kFitTarget = 0.02;
// The speed report solves its normal equations, sums of powers of the point number up to
// 2 (m - 1) over n points, in single precision: n^(2m - 1) is kept below 10^30, and at
// most seven coefficients are tried (eight lose the fit's accuracy to rounding already at
// 64 points).
constexpr double kLargestPowerSum = 30.0;  // decimal exponent
bool fit_in_float(std::int64_t n, int m) {
  return static_cast<double>(2 * m - 1) * std::log10(static_cast<double>(std::max<std::int64_t>(n, 2))) <= kLargestPowerSum;
}
// A length is judged from this many stretches at least.
constexpr std::int64_t kFewestStretches = 30;
// Paths are followed beyond the chains from evenly spread frames, as many as put about
// kFollowBudget centroids into grids and follow about kPointBudget points.
constexpr double kFollowBudget = 4e6;
constexpr double kPointBudget = 4e5;
// The noise alone (measure_position_noise): fewer chains, followed for a few frames.
constexpr std::int64_t kNoiseBudget = 5000;
constexpr std::int64_t kNoisePath = 16;

// The centroids of each frame: numbers begin[f - lo] to begin[f - lo + 1] - 1 (from 0).
struct FrameRanges {
  std::int64_t lo = 0, hi = -1;
  std::vector<std::int64_t> begin;
  std::int64_t first(std::int64_t f) const { return begin[static_cast<std::size_t>(f - lo)]; }
  std::int64_t end(std::int64_t f) const { return begin[static_cast<std::size_t>(f - lo + 1)]; }
  std::int64_t count(std::int64_t f) const { return f < lo || f > hi ? 0 : end(f) - first(f); }
};

// Empty unless the frames never decrease (as the centroid list holds them).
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

// Centroid i of the columns is number i + 1 of the grid.
std::int32_t grid_number(std::int64_t i) {
  if (i < 0 || i >= std::numeric_limits<std::int32_t>::max())
    fatal("too many centroids to measure the motion on: " + std::to_string(i + 1));
  return static_cast<std::int32_t>(i + 1);
}

// The wanted frames' centroids in one grid.
CentroidGrid frames_grid(const CentroidColumns& c, const FrameRanges& frames, const std::vector<bool>& wanted) {
  CentroidGrid grid;
  grid.clear(grid_number(frames.end(frames.hi) - 1));
  std::vector<Point> points;
  for (std::int64_t f = frames.lo; f <= frames.hi; ++f) {
    if (!wanted[static_cast<std::size_t>(f - frames.lo)]) continue;
    points.clear();
    for (std::int64_t i = frames.first(f); i < frames.end(f); ++i)
      points.push_back({c.x[static_cast<std::size_t>(i)], c.y[static_cast<std::size_t>(i)]});
    grid.add_frame(grid_number(frames.first(f)), points);
  }
  return grid;
}

// The frames the chains from every stride-th frame f reach, f + 1 to f + 4 of each f whose
// five frames all hold centroids, in one grid.
CentroidGrid chain_grid(const CentroidColumns& c, const FrameRanges& frames, std::int64_t stride) {
  std::vector<bool> wanted(static_cast<std::size_t>(frames.hi - frames.lo) + 1, false);
  for (std::int64_t f = frames.lo; f + kChainLength - 1 <= frames.hi; f += stride) {
    bool all = true;
    for (std::int64_t k = 0; k < kChainLength; ++k) all = all && frames.count(f + k) > 0;
    for (std::int64_t k = 1; all && k < kChainLength; ++k) wanted[static_cast<std::size_t>(f + k - frames.lo)] = true;
  }
  return frames_grid(c, frames, wanted);
}

// The centroid of the frame nearest to (x, y) closer than r, or -1; its distance in dist.
std::int64_t nearest(const CentroidGrid& grid, const CentroidGrid::Frame& frame, float x, float y, float r,
                     float& dist) {
  std::int64_t best = -1;
  float best_d2 = r * r;
  grid.visit(frame, {{x, y}, r}, [&](const CentroidGrid::Entry& e) {
    const float dx = e.x - x, dy = e.y - y;
    const float d2 = dx * dx + dy * dy;
    if (d2 < best_d2) best_d2 = d2, best = e.number - 1;
  });
  dist = std::sqrt(best_d2);
  return best;
}

// What one clear chain a, b, c, d, e shows, measured at b.
struct Chain {
  float step;          // |bc|
  float angle;         // at b, between b->c and b->d
  float ratio;         // |bd| / |bc|
  float kink;          // distance of d from c + (c - b)
  std::array<std::int64_t, kChainLength - 1> ids;  // b, c, d, e
};

struct Pass {
  std::vector<Chain> chains;
  std::int64_t tried = 0, ambiguous = 0;
};

float distance(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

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

ChainFit best_chain_from(const CentroidColumns& c, const CentroidGrid& grid, const ChainFrames& next, std::int64_t a,
                         float radius, float widest_miss) {
  auto at = [](std::int64_t i) { return static_cast<std::size_t>(i); };
  auto miss_allowed = [&](float step) { return std::min(kKinkFloor + kKinkShare * step, widest_miss); };
  ChainFit fit;
  const float ax = c.x[at(a)], ay = c.y[at(a)];
  grid.visit(*next[0], {{ax, ay}, radius}, [&](const CentroidGrid::Entry& e) {
    const std::int64_t b = e.number - 1;
    const float bx = e.x, by = e.y;
    if (!(distance(bx - ax, by - ay) < radius)) return;
    // carry the chain on, frame by frame, to the centroid nearest to where the last
    // step would end
    float px = ax, py = ay, qx = bx, qy = by, score = 0.0f;
    std::array<std::int64_t, kChainLength> chain{a, b};
    for (std::size_t k = 1; k < next.size(); ++k) {
      float miss = 0.0f;
      const std::int64_t n =
          nearest(grid, *next[k], qx + (qx - px), qy + (qy - py), miss_allowed(distance(qx - px, qy - py)), miss);
      if (n < 0) return;
      chain[k + 1] = n;
      score += miss;
      px = qx, py = qy, qx = c.x[at(n)], qy = c.y[at(n)];
    }
    if (score < fit.best) {
      fit.second = fit.best, fit.best = score, fit.chain = chain, fit.found = true;
    } else if (score < fit.second) {
      fit.second = score;
    }
  });
  return fit;
}

// What a clear chain shows, measured from its second centroid on: a stray centroid close
// to where a particle was one frame before can start a chain that is right from its
// second point.
Chain measure_chain(const CentroidColumns& c, const std::array<std::int64_t, kChainLength>& chain) {
  auto at = [](std::int64_t i) { return static_cast<std::size_t>(i); };
  const std::int64_t p0 = chain[1], p1 = chain[2], p2 = chain[3];
  const float x0 = c.x[at(p0)], y0 = c.y[at(p0)], x1 = c.x[at(p1)], y1 = c.y[at(p1)];
  const float x2 = c.x[at(p2)], y2 = c.y[at(p2)];
  Chain ch{};
  ch.step = distance(x1 - x0, y1 - y0);
  const float d02 = distance(x2 - x0, y2 - y0);
  ch.angle = angle_at(ch.step, d02, distance(x2 - x1, y2 - y1));
  ch.ratio = ch.step > 0.0f ? d02 / ch.step : 2.0f;
  ch.kink = distance(x2 - (x1 + (x1 - x0)), y2 - (y1 + (y1 - y0)));
  ch.ids = {p0, p1, p2, chain[4]};
  return ch;
}

Pass find_chains(const CentroidColumns& c, const FrameRanges& frames, std::int64_t stride, float radius,
                 float widest_miss) {
  Pass pass;
  const CentroidGrid grid = chain_grid(c, frames, stride);
  for (std::int64_t f = frames.lo; f + kChainLength - 1 <= frames.hi; f += stride) {
    bool all = frames.count(f) > 0;
    ChainFrames next{};
    for (std::int64_t k = 1; all && k < kChainLength; ++k) {
      next[static_cast<std::size_t>(k - 1)] = grid.frame_from(grid_number(frames.first(f + k)));
      all = frames.count(f + k) > 0 && next[static_cast<std::size_t>(k - 1)] != nullptr;
    }
    if (!all) continue;
    for (std::int64_t a = frames.first(f); a < frames.end(f); ++a) {
      ++pass.tried;
      const ChainFit fit = best_chain_from(c, grid, next, a, radius, widest_miss);
      if (!fit.found) continue;
      if (!(fit.second > 2.0f * fit.best + kClearMargin)) {
        ++pass.ambiguous;
        continue;
      }
      pass.chains.push_back(measure_chain(c, fit.chain));
    }
  }
  return pass;
}

// Value at percentage p of sorted samples (nearest rank); 0 for none.
float percentile(const std::vector<float>& sorted, double p) {
  if (sorted.empty()) return 0.0f;
  const double pos = p / 100.0 * static_cast<double>(sorted.size() - 1);
  return sorted[static_cast<std::size_t>(std::lround(pos))];
}

template <class F>
std::vector<float> sorted_samples(const std::vector<Chain>& chains, F&& pick) {
  std::vector<float> out;
  out.reserve(chains.size());
  for (const Chain& ch : chains) out.push_back(pick(ch));
  std::sort(out.begin(), out.end());
  return out;
}

// A value rounded to three significant digits, as plain decimal text.
std::string rounded(double v) {
  if (!(v != 0.0) || !std::isfinite(v)) return plain_decimal(v);
  const double scale = std::pow(10.0, 2.0 - std::floor(std::log10(std::fabs(v))));
  return plain_decimal(std::round(v * scale) / scale);
}

std::string format(const char* fmt, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

std::string percentiles_line(const char* what, const std::vector<float>& v, std::initializer_list<double> ps) {
  std::string out = std::string("  ") + what + ":";
  for (const double p : ps) out += format("  p%g %.4g", p, percentile(v, p));
  return out + "\n";
}

std::string histogram(const std::vector<float>& sorted, const char* unit) {
  if (sorted.empty()) return {};
  const float top = percentile(sorted, 99.9);
  constexpr int kBins = 16;
  const float width = top > 0.0f ? top / static_cast<float>(kBins) : 1.0f;
  std::vector<std::int64_t> count(kBins, 0);
  for (const float v : sorted) {
    const float q = v / width;
    const int k = !(q >= 0.0f) ? 0 : (q >= static_cast<float>(kBins - 1) ? kBins - 1 : static_cast<int>(q));
    ++count[static_cast<std::size_t>(k)];
  }
  const std::int64_t most = *std::max_element(count.begin(), count.end());
  std::string out;
  for (int k = 0; k < kBins; ++k) {
    const std::int64_t n = count[static_cast<std::size_t>(k)];
    const int bar = most > 0 ? static_cast<int>((n * 50 + most - 1) / most) : 0;
    out += format("  %7.2f - %7.2f ", k * width, (k + 1) * width) + (k == kBins - 1 ? "and more " : "         ") +
           unit + " |" + std::string(static_cast<std::size_t>(bar), '#') + " " + std::to_string(n) + "\n";
  }
  return out;
}

const std::string& line_names(int line, std::string& out) {
  const ParameterLine& pl = parameter_line(line);
  out.clear();
  for (int k = 0; k < pl.count; ++k) {
    if (k > 0) out += ", ";
    out += pl.values[static_cast<std::size_t>(k)].name;
  }
  return out;
}

// Puts values into the fields [begin, end) of a line; the blanks after the last value
// stretch or shrink so that the remark after them keeps its column, leaving at least two
// (or the one there was).
void replace_values(std::string& line, const std::vector<std::pair<std::size_t, std::size_t>>& fields,
                    const std::vector<std::string>& values) {
  const std::size_t old_end = fields.back().second;
  std::size_t remark = old_end;
  while (remark < line.size() && line[remark] == ' ') ++remark;
  const std::size_t blanks = remark - old_end;
  const bool aligned = blanks > 0 && remark < line.size() && line[remark] != '\r' && line[remark] != '\n';
  std::ptrdiff_t growth = 0;
  for (std::size_t k = fields.size(); k-- > 0;) {
    line.replace(fields[k].first, fields[k].second - fields[k].first, values[k]);
    growth += static_cast<std::ptrdiff_t>(values[k].size()) -
              static_cast<std::ptrdiff_t>(fields[k].second - fields[k].first);
  }
  if (!aligned) return;
  const auto new_end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_end) + growth);
  const std::size_t fewest = std::min<std::size_t>(blanks, 2);
  const std::size_t wanted = remark > new_end + fewest ? remark - new_end : fewest;
  line.replace(new_end, blanks, wanted, ' ');
}

// The motion of the recording as the chains show it, before any value is proposed.
struct ChainMeasurement {
  FrameRanges frames;
  float width = 0.0f, height = 0.0f, density = 0.0f, radius = 0.0f, widest_miss = 0.0f;
  float centroids_per_frame = 0.0f;
  Pass pass;
};

// m holds the field; the rest is measured.
void measure_chains(const CentroidColumns& centroids, std::int64_t budget, ChainMeasurement& m) {
  m.frames = frame_ranges(centroids.frame);
  const FrameRanges& frames = m.frames;
  if (frames.hi < frames.lo) return;
  std::vector<std::int64_t> counts;
  for (std::int64_t f = frames.lo; f <= frames.hi; ++f)
    if (frames.count(f) > 0) counts.push_back(frames.count(f));
  std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2), counts.end());
  m.centroids_per_frame = static_cast<float>(counts[counts.size() / 2]);
  m.density = m.centroids_per_frame / (m.width * m.height);
  const float widest = std::max(0.25f * std::min(m.width, m.height), 3.0f);
  m.radius = std::clamp(std::sqrt(kCandidatesWithinRadius / (3.14159265f * m.density)), 3.0f, widest);
  m.widest_miss = std::max(kKinkFloor, std::sqrt(kChanceMiss / (3.14159265f * m.density)));

  std::int64_t eligible = 0;
  for (std::int64_t f = frames.lo; f + kChainLength - 1 <= frames.hi; ++f) eligible += frames.count(f);
  const std::int64_t stride = std::max<std::int64_t>(1, (eligible + budget - 1) / budget);
  for (;;) {
    m.pass = find_chains(centroids, frames, stride, m.radius, m.widest_miss);
    std::vector<float> steps = sorted_samples(m.pass.chains, [](const Chain& ch) { return ch.step; });
    const bool reaches = percentile(steps, 99.0) > 0.6f * m.radius || m.pass.chains.size() < kFewestChains;
    if (!reaches || m.radius >= widest) break;
    m.radius = std::min(2.0f * m.radius, widest);
  }
}

// The field: as the parameter file gives it, else as far as the centroids reach.
void field_of(const CentroidColumns& centroids, const Params& par, ChainMeasurement& m) {
  m.width = par.x_pixels, m.height = par.y_pixels;
  if (m.width > 0.0f && m.height > 0.0f) return;
  m.width = m.height = 1.0f;
  for (std::size_t i = 0; i < centroids.x.size(); ++i)
    m.width = std::max(m.width, centroids.x[i]), m.height = std::max(m.height, centroids.y[i]);
}

// Paths followed beyond the chains: from the last two centroids of a clear chain on to
// the centroid of the next frame nearest to where the last step would end, as long as one
// lies within the chain's allowance. Path k holds points begin[k] to begin[k + 1] - 1.
struct FollowedPaths {
  std::vector<double> x, y;
  std::vector<std::size_t> begin{0};
  std::size_t count() const { return begin.size() - 1; }
};

// The paths of the clear chains whose last centroid lies in frame f, followed for at most
// `longest` points through the frames of the grid.
void follow_group(const CentroidColumns& c, const ChainMeasurement& m, const CentroidGrid& grid,
                  const std::vector<const Chain*>& group, std::int64_t f, std::int64_t longest, FollowedPaths& out) {
  auto at = [](std::int64_t i) { return static_cast<std::size_t>(i); };
  std::vector<std::vector<std::int64_t>> paths;
  for (const Chain* ch : group) paths.emplace_back(ch->ids.begin(), ch->ids.end());
  std::vector<std::size_t> alive(paths.size());
  for (std::size_t k = 0; k < alive.size(); ++k) alive[k] = k;
  for (std::int64_t g = f + 1; !alive.empty() && g <= m.frames.hi && g - f + kChainLength - 1 <= longest; ++g) {
    if (m.frames.count(g) == 0) break;
    const CentroidGrid::Frame* frame = grid.frame_from(grid_number(m.frames.first(g)));
    if (frame == nullptr) break;
    std::size_t kept = 0;
    for (const std::size_t k : alive) {
      const std::vector<std::int64_t>& p = paths[k];
      const float px = c.x[at(p[p.size() - 2])], py = c.y[at(p[p.size() - 2])];
      const float qx = c.x[at(p.back())], qy = c.y[at(p.back())];
      const float allowed = std::min(kKinkFloor + kKinkShare * distance(qx - px, qy - py), m.widest_miss);
      float miss = 0.0f;
      const std::int64_t n = nearest(grid, *frame, qx + (qx - px), qy + (qy - py), allowed, miss);
      if (n < 0) continue;
      paths[k].push_back(n);
      alive[kept++] = k;
    }
    alive.resize(kept);
  }
  for (const std::vector<std::int64_t>& p : paths) {
    for (const std::int64_t i : p) out.x.push_back(c.x[at(i)]), out.y.push_back(c.y[at(i)]);
    out.begin.push_back(out.x.size());
  }
}

// One grid of the frames the followed groups reach: those after each group's frame f, up
// to the longest path.
CentroidGrid follow_grid(const CentroidColumns& c, const FrameRanges& frames, const std::vector<std::int64_t>& from,
                         std::int64_t longest) {
  std::vector<bool> wanted(static_cast<std::size_t>(frames.hi - frames.lo) + 1, false);
  for (const std::int64_t f : from)
    for (std::int64_t g = f + 1; g <= frames.hi && g - f + kChainLength - 1 <= longest; ++g)
      wanted[static_cast<std::size_t>(g - frames.lo)] = true;
  return frames_grid(c, frames, wanted);
}

// Follows the clear chains of evenly spread frames, within a budget of centroids put
// into grids.
FollowedPaths follow_paths(const CentroidColumns& c, const ChainMeasurement& m, std::int64_t longest) {
  FollowedPaths out;
  std::vector<std::vector<const Chain*>> groups;  // by the frame of the last centroid
  std::vector<std::int64_t> group_frame;
  for (const Chain& ch : m.pass.chains) {
    const std::int64_t f = c.frame[static_cast<std::size_t>(ch.ids.back())];
    if (group_frame.empty() || group_frame.back() != f) group_frame.push_back(f), groups.emplace_back();
    groups.back().push_back(&ch);
  }
  if (groups.empty()) return out;
  const double grid_work = static_cast<double>(longest) * std::max(1.0f, m.centroids_per_frame);
  const double path_work = static_cast<double>(longest) * static_cast<double>(m.pass.chains.size()) /
                           static_cast<double>(groups.size());
  const double wanted_groups = std::min(kFollowBudget / grid_work, kPointBudget / path_work);
  const auto wanted = static_cast<std::size_t>(std::clamp(wanted_groups, 1.0, 1e9));
  const std::size_t stride = std::max<std::size_t>(1, groups.size() / wanted);
  std::vector<std::int64_t> followed;
  for (std::size_t k = 0; k < groups.size(); k += stride) followed.push_back(group_frame[k]);
  const CentroidGrid grid = follow_grid(c, m.frames, followed, longest);
  for (std::size_t k = 0; k < groups.size(); k += stride)
    follow_group(c, m, grid, groups[k], group_frame[k], longest, out);
  return out;
}

// The positions' noise from the third differences of successive points of the paths; 0
// when no path has four points.
double noise_of_paths(const FollowedPaths& p) {
  ThirdDifferences differences;
  auto at = [&](std::size_t i) { return Position{p.x[i], p.y[i]}; };
  for (std::size_t k = 0; k < p.count(); ++k)
    for (std::size_t i = p.begin[k] + 3; i < p.begin[k + 1]; ++i) differences.add(at(i - 3), at(i - 2), at(i - 1), at(i));
  return differences.noise();
}

// Polynomials of degree 0 to kMostCoefficients - 1 orthonormal over the points 0..n-1
// (column k: entries k * n to k * n + n - 1), and for each count of coefficients m the
// sum of the squared first differences of the first m columns.
struct OrthonormalBasis {
  std::vector<double> q;
  std::array<double, kMostCoefficients + 1> differences{};
};

OrthonormalBasis orthonormal_basis(std::size_t n) {
  OrthonormalBasis b;
  b.q.assign(n * kMostCoefficients, 0.0);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kMostCoefficients); ++k) {
    double* col = &b.q[k * n];
    for (std::size_t i = 0; i < n; ++i) col[i] = std::pow(2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0, static_cast<double>(k));
    for (int pass = 0; pass < 2; ++pass)  // Gram-Schmidt, twice for accuracy
      for (std::size_t j = 0; j < k; ++j) {
        const double* prev = &b.q[j * n];
        double dot = 0.0;
        for (std::size_t i = 0; i < n; ++i) dot += col[i] * prev[i];
        for (std::size_t i = 0; i < n; ++i) col[i] -= dot * prev[i];
      }
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) norm += col[i] * col[i];
    norm = std::sqrt(norm);
    double diff = 0.0;
    for (std::size_t i = 0; i < n; ++i) col[i] /= norm;
    for (std::size_t i = 1; i < n; ++i) diff += (col[i] - col[i - 1]) * (col[i] - col[i - 1]);
    b.differences[k + 1] = b.differences[k] + diff;
  }
  return b;
}

// The expected relative error of the fitted speeds of one stretch of n points fitted with
// each count of coefficients (entry m - kFewestCoefficients). The steps of the fit differ
// from the path's steps by the fit's bias and its noise: the first differences of the
// residuals show the bias, once the noise they hold (2 sigma^2 per point and coordinate
// times the residuals' share of the differences) is taken off; the noise of a fitted step
// along the path is sigma^2 times the fit's share.
void stretch_errors(const FollowedPaths& p, std::size_t from, std::size_t n, const OrthonormalBasis& b, double noise,
                    std::vector<std::vector<double>>& errors) {
  std::vector<double> rx(p.x.begin() + static_cast<std::ptrdiff_t>(from), p.x.begin() + static_cast<std::ptrdiff_t>(from + n));
  std::vector<double> ry(p.y.begin() + static_cast<std::ptrdiff_t>(from), p.y.begin() + static_cast<std::ptrdiff_t>(from + n));
  double path = 0.0;
  for (std::size_t i = 1; i < n; ++i) path += std::hypot(rx[i] - rx[i - 1], ry[i] - ry[i - 1]);
  const double step = path / static_cast<double>(n - 1);
  if (!(step > 0.0)) return;
  const double steps = static_cast<double>(n - 1), variance = noise * noise;
  for (int m = 1; m <= kMostCoefficients; ++m) {
    const double* col = &b.q[static_cast<std::size_t>(m - 1) * n];
    double ax = 0.0, ay = 0.0;
    for (std::size_t i = 0; i < n; ++i) ax += col[i] * rx[i], ay += col[i] * ry[i];
    for (std::size_t i = 0; i < n; ++i) rx[i] -= ax * col[i], ry[i] -= ay * col[i];
    if (m < kFewestCoefficients) continue;
    double d2 = 0.0;
    for (std::size_t i = 1; i < n; ++i) d2 += std::pow(rx[i] - rx[i - 1], 2) + std::pow(ry[i] - ry[i - 1], 2);
    const double fitted = b.differences[static_cast<std::size_t>(m)];
    const double bias2 = std::max(0.0, (d2 - 2.0 * variance * (2.0 * steps - fitted)) / steps);
    errors[static_cast<std::size_t>(m - kFewestCoefficients)].push_back(std::sqrt(bias2 + variance * fitted / steps) / step);
  }
}

// The expected fit error of each length of trajectory and count of coefficients that the
// followed paths reach with at least kFewestStretches stretches: the median over the
// stretches of that length (the paths cut into pieces of that length).
std::vector<FitErrorEstimate> fit_errors(const FollowedPaths& p, double noise) {
  std::vector<FitErrorEstimate> out;
  for (const std::int32_t n : kFitLengths) {
    const OrthonormalBasis b = orthonormal_basis(static_cast<std::size_t>(n));
    std::vector<std::vector<double>> errors(kMostCoefficients - kFewestCoefficients + 1);
    std::int64_t stretches = 0;
    for (std::size_t k = 0; k < p.count(); ++k)
      for (std::size_t from = p.begin[k]; from + static_cast<std::size_t>(n) <= p.begin[k + 1]; from += static_cast<std::size_t>(n), ++stretches)
        stretch_errors(p, from, static_cast<std::size_t>(n), b, noise, errors);
    if (stretches < kFewestStretches) break;
    for (std::size_t j = 0; j < errors.size(); ++j) {
      std::vector<double>& e = errors[j];
      if (e.empty() || !fit_in_float(n, static_cast<int>(j) + kFewestCoefficients)) continue;
      std::nth_element(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(e.size() / 2), e.end());
      out.push_back({n, static_cast<std::int32_t>(j) + kFewestCoefficients, e[e.size() / 2], stretches});
    }
  }
  return out;
}

// The longest trajectory whose expected fit error stays within kFitTarget with the count
// of coefficients that fits it best; when none does, the pair with the smallest error.
// Lengths beyond the paths followed: the window, when the longest one measured fits
// within half the target.
FitErrorEstimate choose_fit(const std::vector<FitErrorEstimate>& errors, std::int32_t window) {
  FitErrorEstimate best{}, smallest{};
  smallest.expected = std::numeric_limits<double>::infinity();
  for (const FitErrorEstimate& e : errors) {
    if (e.expected < smallest.expected) smallest = e;
    if (e.expected <= kFitTarget && (e.length > best.length || (e.length == best.length && e.expected < best.expected)))
      best = e;
  }
  if (best.length == 0) return smallest.length > 0 ? smallest : FitErrorEstimate{window, kPlainFit, 0.0, 0};
  if (best.length == errors.back().length && best.expected <= 0.5 * kFitTarget && window > best.length &&
      fit_in_float(window, best.coefficients))
    best.length = window;
  return best;
}

// Lines 12 (capacity), 23 and 34: the longest trajectory and the fit's order.
void propose_fit(ParameterSuggestion& s, const Params& par, std::int32_t window) {
  const FitErrorEstimate& fit = s.fit;
  const std::int32_t longest = std::min(fit.length, window);
  if (par.MAX_TRAJ_LENGTH < longest)
    s.lines.push_back({line_of("MAX_TRAJ_LENGTH"), {std::to_string(longest)}, "capacity for the longest trajectory proposed on line 23"});
  std::string evidence = s.fit_errors.empty()
      ? std::string("too few paths followed to measure their bending: the window and one frame more")
      : format("paths followed beyond the chains, cut into stretches: the fitted speeds' expected error (median) is "
               "%.2f %% with %.0f coefficients over %.0f points; ",
               100.0 * fit.expected, fit.coefficients, fit.length) +
            (fit.expected <= kFitTarget ? "the longest trajectory whose error stays within 2 %"
                                        : "no length keeps it within 2 %: the smallest error");
  s.lines.push_back({line_of("max_traj_length_start"), {std::to_string(longest), std::to_string(longest)}, evidence});
  s.lines.push_back({line_of("order_of_polynomial_for_curve_fitting_trajectories"), {std::to_string(fit.coefficients)},
                     "the count of coefficients (one more than the degree) of that fit"});
}

// Velocities: the top level reaches the fastest steps found, the first the slow ones.
// Returns the top velocity (m/s).
double propose_velocities(ParameterSuggestion& s, double to_mps) {
  const float fast = percentile(s.steps, 99.5);
  const float slow = percentile(s.steps, 5.0);
  const double v_max = (1.2 * fast + 1.0) * to_mps;
  const double v_min = std::max(0.5 * slow * to_mps, v_max / 20.0);
  const std::string v_min_text = rounded(v_min), v_max_text = rounded(v_max);
  s.lines.push_back({line_of("min_search_velocity"), {v_min_text, v_max_text},
                     format("steps of the chains: p5 %.3g and p99.5 %.3g pixels a frame; the top level reaches 1.2 x "
                            "p99.5 + 1 pixel (%.3g pixels), the first half of p5, at least a twentieth of the top",
                            slow, fast, 1.2 * fast + 1.0)});
  s.lines.push_back({line_of("no_increments"), {std::to_string(kLevels), "1"}, "four evenly spaced levels"});
  // The start values give way to the end values over the velocity range: a tenth of the
  // difference is left at the top level.
  const double span = std::stod(v_max_text) - std::stod(v_min_text);
  const double base = span > 0.0 ? std::min(std::pow(10.0, 1.0 / span), 1e30) : 10.0;
  s.lines.push_back({line_of("exp_decay_base"), {rounded(base)},
                     format("a tenth of start - end left at the top level (velocity range %.3g m/s)", span)});
  return v_max;
}

// Search angle and acceleration bounds: the start values (first level) from the slower
// half of the chains, where the noise of the positions weighs more, the end values (top
// level) from the faster half.
void propose_bounds(ParameterSuggestion& s, const std::vector<Chain>& chains) {
  const float median_step = percentile(s.steps, 50.0);
  std::vector<float> angles[2], ratios[2];  // slower half, faster half
  for (const Chain& ch : chains) {
    const int half = ch.step < median_step ? 0 : 1;
    angles[half].push_back(ch.angle);
    ratios[half].push_back(ch.ratio);
  }
  for (int half = 0; half < 2; ++half) {
    std::sort(angles[half].begin(), angles[half].end());
    std::sort(ratios[half].begin(), ratios[half].end());
  }
  auto bound = [](float v, float lo, float hi) { return rounded(std::clamp(kMargin * v + kSlack, lo, hi)); };
  const float angle_slow = percentile(angles[0], 99.0), angle_fast = percentile(angles[1], 99.0);
  s.lines.push_back({line_of("search_angle_start"),
                     {bound(std::max(angle_slow, angle_fast), 0.05f, 0.6f), bound(angle_fast, 0.05f, 0.5f)},
                     format("angle between a step and the next two (radians), p99: %.3g for the slower half of the "
                            "chains, %.3g for the faster half; proposed 1.25 x p99 + 0.02",
                            angle_slow, angle_fast)});
  const float shrink_slow = 2.0f - percentile(ratios[0], 1.0), shrink_fast = 2.0f - percentile(ratios[1], 1.0);
  const float grow_slow = percentile(ratios[0], 99.0) - 2.0f, grow_fast = percentile(ratios[1], 99.0) - 2.0f;
  s.lines.push_back({line_of("Acc_min_start"),
                     {bound(std::max(shrink_slow, shrink_fast), 0.05f, 0.5f), bound(shrink_fast, 0.05f, 0.5f)},
                     format("two steps over one, |bd| / |bc|, p1: %.4g for the slower half, %.4g for the faster half; "
                            "proposed 1.25 x (2 - p1) + 0.02",
                            2.0f - shrink_slow, 2.0f - shrink_fast)});
  s.lines.push_back({line_of("Acc_max_start"),
                     {bound(std::max(grow_slow, grow_fast), 0.05f, 0.5f), bound(grow_fast, 0.05f, 0.5f)},
                     format("two steps over one, |bd| / |bc|, p99: %.4g for the slower half, %.4g for the faster half; "
                            "proposed 1.25 x (p99 - 2) + 0.02",
                            grow_slow + 2.0f, grow_fast + 2.0f)});
}

// The shortest trajectory, the slow-particle distance and the candidate limit.
void propose_limits(ParameterSuggestion& s, const Params& par, double v_max, double to_mps, float density) {
  const std::string shortest = std::to_string(std::max(kShortestTrajectory, s.fit.coefficients));
  s.lines.push_back({line_of("min_traj_length_start"), {shortest, shortest},
                     "a chance link of clutter rarely runs to four points; and no fewer points than the fit's "
                     "coefficients (line 34)"});
  const float slow = percentile(s.steps, 5.0);
  const float kink_p90 = percentile(s.kinks, 90.0);
  const float very_slow = std::clamp(std::min(kink_p90, 0.5f * slow), 0.2f, 2.0f);
  s.lines.push_back({line_of("distance_to_detect_very_slow_particles"), {rounded(very_slow)},
                     format("the steps' departure from a straight, steady path: p90 %.3g pixels; proposed that, at "
                            "most half the p5 step (%.3g pixels)",
                            kink_p90, slow)});
  // Candidate limit: first descendants a progenitor meets at the top level.
  const double r_top = v_max / to_mps;
  const double met = static_cast<double>(density) * 3.14159265 * r_top * r_top;
  const double capacity = std::max(1.0, static_cast<double>(par.MAX_CAND_TRAJ));
  const auto limit =
      static_cast<std::int32_t>(std::clamp(100.0 * std::ceil(met / 2.0), std::min(100.0, capacity), capacity));
  s.lines.push_back({line_of("max_no_of_cand_traj_allowed"), {std::to_string(limit)},
                     format("a progenitor meets %.3g centroids within the top level's %.3g pixels; room for about 50 "
                            "candidates each, within MAX_CAND_TRAJ",
                            met, r_top)});
}

}  // namespace

ParameterSuggestion suggest_parameters(const CentroidColumns& centroids, const Params& par) {
  ParameterSuggestion s;
  ChainMeasurement m;
  field_of(centroids, par, m);
  measure_chains(centroids, kProgenitorBudget, m);
  if (m.frames.hi < m.frames.lo) return s;
  s.centroids_per_frame = m.centroids_per_frame;
  s.search_radius = m.radius;
  s.progenitors_tried = m.pass.tried;
  s.chains = static_cast<std::int64_t>(m.pass.chains.size());
  s.ambiguous = m.pass.ambiguous;
  s.steps = sorted_samples(m.pass.chains, [](const Chain& ch) { return ch.step; });
  s.angles = sorted_samples(m.pass.chains, [](const Chain& ch) { return ch.angle; });
  s.ratios = sorted_samples(m.pass.chains, [](const Chain& ch) { return ch.ratio; });
  s.kinks = sorted_samples(m.pass.chains, [](const Chain& ch) { return ch.kink; });
  // With search areas fitted to the motion a path seldom goes astray, so a trajectory may
  // span the window (and a gap bridged at its end).
  const std::int64_t frames = static_cast<std::int64_t>(par.number_of_frames_to_analyze) + 10;
  const auto window = static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 3, kLongestPath));
  const FollowedPaths paths = follow_paths(centroids, m, std::min(window, kFitLengths.back()));
  s.noise = noise_of_paths(paths);
  if (s.chains < kFewestChains || !(par.pixel_size > 0.0f) || !(par.time_between_frames > 0.0f)) return s;
  s.fit_errors = fit_errors(paths, s.noise);
  s.fit = s.fit_errors.empty() ? FitErrorEstimate{window, kPlainFit, 0.0, 0} : choose_fit(s.fit_errors, window);

  const double to_mps = static_cast<double>(par.pixel_size) / static_cast<double>(par.time_between_frames);
  const double v_max = propose_velocities(s, to_mps);
  propose_bounds(s, m.pass.chains);
  propose_limits(s, par, v_max, to_mps, m.density);
  propose_fit(s, par, window);
  std::stable_sort(s.lines.begin(), s.lines.end(), [](const SuggestedLine& a, const SuggestedLine& b) { return a.line < b.line; });
  return s;
}

double measure_position_noise(const CentroidColumns& centroids, const Params& par) {
  ChainMeasurement m;
  field_of(centroids, par, m);
  measure_chains(centroids, kNoiseBudget, m);
  if (m.frames.hi < m.frames.lo || m.pass.chains.size() < kFewestChains) return 0.0;
  return noise_of_paths(follow_paths(centroids, m, kNoisePath));
}

namespace {

// The expected error of the speed report's fitted speeds, a row per trajectory length and
// a column per count of coefficients.
std::string fit_error_table(const std::vector<FitErrorEstimate>& errors) {
  if (errors.empty()) return {};
  std::string out = "  fitted speeds' expected error (%, median) by trajectory length and coefficients:\n    length";
  for (int m = kFewestCoefficients; m <= kMostCoefficients; ++m) out += format("  %6.0f", m);
  for (std::size_t k = 0; k < errors.size(); ++k) {
    if (k == 0 || errors[k].length != errors[k - 1].length) out += format("\n    %6.0f", errors[k].length);
    out += format("  %6.2f", 100.0 * errors[k].expected);
  }
  return out + "\n";
}

}  // namespace

std::string suggestion_report(const ParameterSuggestion& s, SuggestionUse use) {
  std::string out;
  out += format("Motion measured on chains of five centroids in successive frames: %.0f centroids tried, %.0f with "
                "one clear chain (%.1f %%), %.0f with two about equal; ",
                static_cast<double>(s.progenitors_tried), static_cast<double>(s.chains),
                s.progenitors_tried > 0 ? 100.0 * static_cast<double>(s.chains) / static_cast<double>(s.progenitors_tried)
                                        : 0.0,
                static_cast<double>(s.ambiguous));
  out += format("%.0f centroids a frame (median), next centroid sought within %.3g pixels.\n", s.centroids_per_frame,
                s.search_radius);
  if (s.chains > 0) {
    out += percentiles_line("step (pixels a frame)", s.steps, {1, 5, 25, 50, 75, 95, 99, 99.5, 100});
    out += histogram(s.steps, "px");
    out += percentiles_line("angle between a step and the next two (radians)", s.angles, {50, 90, 95, 99, 99.5, 100});
    out += percentiles_line("two steps over one, |bd| / |bc|", s.ratios, {0.5, 5, 50, 95, 99.5});
    out += percentiles_line("departure from a straight, steady path (pixels)", s.kinks, {50, 90, 99});
  }
  out += fit_error_table(s.fit_errors);
  if (s.lines.empty()) {
    out += "Too few chains to propose values: check the camera set-up and the centroid list.\n";
    return out;
  }
  out += use == SuggestionUse::Proposed
             ? "\nProposed values (trajid --suggest --write puts them into the parameter file):\n"
             : "\nValues written into the parameter file:\n";
  std::string names;
  for (const SuggestedLine& l : s.lines) {
    std::string values;
    for (const std::string& v : l.values) values += (values.empty() ? "" : " ") + v;
    out += format("line %2.0f  ", l.line) + values + std::string(values.size() < 20 ? 20 - values.size() : 1, ' ') +
           line_names(l.line, names) + "\n           " + l.evidence + "\n";
  }
  return out;
}

std::string apply_suggestion(std::string_view text, const ParameterSuggestion& s) {
  // the lines, each with its line end
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  auto is_separator = [](char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == '\r' || ch == '\n'; };
  // where the values of line n stand: [begin, end) of each
  auto value_fields = [&](int n) {
    const ParameterLine& pl = parameter_line(n);
    std::vector<std::pair<std::size_t, std::size_t>> fields;
    if (static_cast<std::size_t>(n) > lines.size())
      throw std::invalid_argument("the file ends before line " + std::to_string(n));
    const std::string& l = lines[static_cast<std::size_t>(n - 1)];
    std::size_t i = 0;
    while (static_cast<int>(fields.size()) < pl.count) {
      while (i < l.size() && is_separator(l[i])) ++i;
      const std::size_t b = i;
      while (i < l.size() && !is_separator(l[i])) ++i;
      if (b == i) break;
      const std::string token = l.substr(b, i - b);
      char* stop = nullptr;
      std::strtod(token.c_str(), &stop);
      if (stop != token.c_str() + token.size()) break;
      fields.emplace_back(b, i);
    }
    if (static_cast<int>(fields.size()) < pl.count)
      throw std::invalid_argument("line " + std::to_string(n) + " does not hold its " + std::to_string(pl.count) +
                                  " value(s) on its own; put every value line on one line first");
    return fields;
  };
  int last = 0;
  for (const SuggestedLine& l : s.lines) last = std::max(last, l.line);
  // the values of every earlier number line must stand on their own line, or the lines
  // after it would not be the ones named
  for (int n = 1; n <= last; ++n) {
    const ParameterLine& pl = parameter_line(n);
    if (pl.count == 0) continue;
    if (std::holds_alternative<std::string Params::*>(pl.values[0].slot)) continue;
    value_fields(n);
  }
  for (const SuggestedLine& l : s.lines) {
    const auto fields = value_fields(l.line);
    replace_values(lines[static_cast<std::size_t>(l.line - 1)], fields, l.values);
  }
  std::string out;
  out.reserve(text.size() + 64);
  for (const std::string& l : lines) out += l;
  return out;
}

}  // namespace trajid
