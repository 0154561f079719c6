#include "motion/motion_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace trajid {

namespace {

constexpr double kPi = 3.14159265358979323846;

double median_of(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// At most this many frames are sampled for the pair measure, evenly spread.
constexpr std::int64_t kSampledFrames = 60;
// and at most this many centroids of each
constexpr std::int64_t kSampledPerFrame = 4000;

// The nearest other centroid of the frame, looked for within growing discs.
double nearest_neighbour(const CentroidGrid& grid, const CentroidGrid::Frame& frame, Point p, std::int32_t self,
                         double start) {
  for (double r = start; r < 1e7; r *= 2.0) {
    double best = INFINITY;
    grid.visit(frame, Disc{p, static_cast<float>(r)}, [&](const CentroidGrid::Entry& e) {
      if (e.number == self) return;
      best = std::min(best, std::hypot(static_cast<double>(e.x) - p.x, static_cast<double>(e.y) - p.y));
    });
    if (best <= r) return best;
    if (frame.last <= frame.first) return INFINITY;
  }
  return INFINITY;
}

// The solution of the symmetric system N w = b of n unknowns (Gaussian elimination with
// partial pivoting); empty when it is singular.
std::vector<double> solve_normal(std::vector<double> a, std::vector<double> b, std::size_t n) {
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
    if (!(std::fabs(a[pivot * n + col]) > 1e-12)) return {};
    for (std::size_t c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      for (std::size_t c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> w(n, 0.0);
  for (std::size_t r = n; r-- > 0;) {
    double v = b[r];
    for (std::size_t c = r + 1; c < n; ++c) v -= a[r * n + c] * w[c];
    w[r] = v / a[r * n + r];
  }
  return w;
}

// The box the centroids of frame t span.
struct Box {
  double x_lo = INFINITY, x_hi = -INFINITY, y_lo = INFINITY, y_hi = -INFINITY;
};
Box box_of(const WindowFrames& w, std::int64_t t) {
  Box b;
  const FrameRange r = w.range(t);
  for (std::int32_t c = r.first; c <= r.last; ++c) {
    const Point p = w.centroids.point(c);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    b.x_lo = std::min(b.x_lo, static_cast<double>(p.x)), b.x_hi = std::max(b.x_hi, static_cast<double>(p.x));
    b.y_lo = std::min(b.y_lo, static_cast<double>(p.y)), b.y_hi = std::max(b.y_hi, static_cast<double>(p.y));
  }
  return b;
}

// Below this many centroids whose discs fit the field, the excess of pairs is too
// uncertain: the steps are taken as those to the nearest centroid of the next frame.
constexpr std::int64_t kFewDiscs = 200;

// The steps to the nearest centroid of the next frame (a sparse or small recording).
void nearest_steps(const WindowFrames& w, const std::vector<std::int64_t>& pairs, std::size_t stride, PairMeasure& m) {
  std::vector<double> length;
  std::vector<Point> step;
  for (std::size_t k = 0; k < pairs.size(); k += stride) {
    const FrameRange a = w.range(pairs[k]);
    const CentroidGrid::Frame& gb = *w.cells(pairs[k] + 1);
    for (std::int32_t c = a.first; c <= a.last; ++c) {
      const Point p = w.centroids.point(c);
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      for (double r = std::max(1.0, 0.5 * m.spacing); r < 1e7; r *= 2.0) {
        double best = INFINITY;
        Point d{};
        w.grid.visit(gb, Disc{p, static_cast<float>(r)}, [&](const CentroidGrid::Entry& e) {
          const double dd = std::hypot(static_cast<double>(e.x) - p.x, static_cast<double>(e.y) - p.y);
          if (dd < best) best = dd, d = {e.x - p.x, e.y - p.y};
        });
        if (best <= r) {
          length.push_back(best);
          step.push_back(d);
          break;
        }
      }
    }
  }
  if (length.empty()) return;
  std::vector<double> sorted = length;
  std::sort(sorted.begin(), sorted.end());
  m.step95 = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
  m.step99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  double sx = 0.0, sy = 0.0, n = 0.0;
  for (std::size_t i = 0; i < step.size(); ++i)
    if (length[i] <= m.step95) sx += step[i].x, sy += step[i].y, n += 1.0;
  if (n > 0.0) m.drift = {static_cast<float>(sx / n), static_cast<float>(sy / n)};
  m.explained = 1.0;
  m.centroids = static_cast<std::int64_t>(length.size());
}

}  // namespace

DriftField DriftField::measure(std::span<const Point> at, std::span<const Point> step, double side,
                               std::int32_t min_steps) {
  DriftField f;
  if (at.empty()) return f;
  double sx = 0.0, sy = 0.0;
  float x_lo = at[0].x, x_hi = at[0].x, y_lo = at[0].y, y_hi = at[0].y;
  for (std::size_t i = 0; i < at.size(); ++i) {
    sx += step[i].x;
    sy += step[i].y;
    x_lo = std::min(x_lo, at[i].x), x_hi = std::max(x_hi, at[i].x);
    y_lo = std::min(y_lo, at[i].y), y_hi = std::max(y_hi, at[i].y);
  }
  const auto n = static_cast<double>(at.size());
  f.mean_ = {static_cast<float>(sx / n), static_cast<float>(sy / n)};
  if (!(side > 0.0)) return f;
  f.x0_ = x_lo, f.y0_ = y_lo, f.inv_side_ = 1.0 / side;
  f.nx_ = static_cast<std::int32_t>(std::min(256.0, std::floor((x_hi - x_lo) / side) + 1.0));
  f.ny_ = static_cast<std::int32_t>(std::min(256.0, std::floor((y_hi - y_lo) / side) + 1.0));
  const auto cells = static_cast<std::size_t>(f.nx_) * static_cast<std::size_t>(f.ny_);
  std::vector<double> cx(cells, 0.0), cy(cells, 0.0);
  std::vector<std::int32_t> count(cells, 0);
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::size_t k = f.cell_index(at[i]);
    cx[k] += step[i].x, cy[k] += step[i].y, ++count[k];
  }
  f.cell_.assign(cells, f.mean_);
  for (std::size_t k = 0; k < cells; ++k)
    if (count[k] >= min_steps)
      f.cell_[k] = {static_cast<float>(cx[k] / count[k]), static_cast<float>(cy[k] / count[k])};
  return f;
}

std::size_t DriftField::cell_index(Point p) const {
  const double kx = std::clamp(std::floor((p.x - x0_) * inv_side_), 0.0, static_cast<double>(nx_ - 1));
  const double ky = std::clamp(std::floor((p.y - y0_) * inv_side_), 0.0, static_cast<double>(ny_ - 1));
  return static_cast<std::size_t>(ky) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(kx);
}

Point DriftField::at(Point p) const {
  if (cell_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return mean_;
  return cell_[cell_index(p)];
}

PairMeasure measure_pairs(const WindowFrames& w) {
  PairMeasure m;
  // frames t whose next frame holds centroids too
  std::vector<std::int64_t> pairs;
  for (std::int64_t t = w.first_frame; t < w.last_frame; ++t)
    if (w.cells(t) && w.cells(t + 1)) pairs.push_back(t);
  if (pairs.empty()) return m;
  const std::size_t stride = std::max<std::size_t>(1, pairs.size() / static_cast<std::size_t>(kSampledFrames));

  // the spacing: nearest neighbours within the frame
  std::vector<double> nn;
  for (std::size_t k = 0; k < pairs.size(); k += stride) {
    const FrameRange r = w.range(pairs[k]);
    const CentroidGrid::Frame& g = *w.cells(pairs[k]);
    const std::int64_t n = r.last - r.first + 1;
    const std::int64_t every = std::max<std::int64_t>(1, n / kSampledPerFrame);
    const double start = 1.0 / g.inv_side;
    for (std::int64_t c = r.first; c <= r.last; c += every)
      nn.push_back(nearest_neighbour(w.grid, g, w.centroids.point(c), static_cast<std::int32_t>(c), start));
  }
  std::erase_if(nn, [](double d) { return !std::isfinite(d); });
  m.spacing = median_of(nn);
  if (!(m.spacing > 0.0)) m.spacing = 1.0;

  // The pairs within a radius about the drift, by distance, against the pairs of the
  // centroid with the others of its own frame by distance from itself: where its
  // neighbours are is where the random pairs of the next frame lie (the same
  // configuration a step on, however crowded or uneven), so the excess is the particle's
  // own step. The radius doubles until the excess stops growing well inside it.
  double radius = std::max(2.0, 2.0 * m.spacing);
  Point drift{0.0f, 0.0f};
  constexpr int kBins = 64;
  for (int round = 0; round < 24; ++round) {
    std::vector<double> cross(kBins, 0.0), same(kBins, 0.0), cross_dx(kBins, 0.0), cross_dy(kBins, 0.0);
    double counted = 0.0;
    for (std::size_t k = 0; k < pairs.size(); k += stride) {
      const std::int64_t t = pairs[k];
      const FrameRange a = w.range(t), b = w.range(t + 1);
      const CentroidGrid::Frame &ga = *w.cells(t), &gb = *w.cells(t + 1);
      const Box box = box_of(w, t);
      const std::int64_t n = a.last - a.first + 1;
      if (n < 2) continue;
      // the random pairs of the next frame are as many as its centroids
      const double scale = static_cast<double>(b.last - b.first + 1) / static_cast<double>(n - 1);
      const std::int64_t every = std::max<std::int64_t>(1, n / kSampledPerFrame);
      for (std::int64_t c = a.first; c <= a.last; c += every) {
        const Point p = w.centroids.point(c);
        const Point centre{p.x + drift.x, p.y + drift.y};
        // only discs within the frame's extent see a full neighbourhood
        const double lo_x = std::min<double>(p.x, centre.x), hi_x = std::max<double>(p.x, centre.x);
        const double lo_y = std::min<double>(p.y, centre.y), hi_y = std::max<double>(p.y, centre.y);
        if (!(lo_x - radius >= box.x_lo && hi_x + radius <= box.x_hi && lo_y - radius >= box.y_lo &&
              hi_y + radius <= box.y_hi))
          continue;
        counted += 1.0;
        w.grid.visit(gb, Disc{centre, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
          const double dx = static_cast<double>(e.x) - p.x, dy = static_cast<double>(e.y) - p.y;
          const double r = std::hypot(dx - drift.x, dy - drift.y);
          if (r >= radius) return;
          const auto bin = static_cast<std::size_t>(r / radius * kBins);
          cross[bin] += 1.0;
          cross_dx[bin] += dx, cross_dy[bin] += dy;
        });
        w.grid.visit(ga, Disc{p, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
          if (e.number == static_cast<std::int32_t>(c)) return;
          const double r = std::hypot(static_cast<double>(e.x) - p.x, static_cast<double>(e.y) - p.y);
          if (r >= radius) return;
          same[static_cast<std::size_t>(r / radius * kBins)] += scale;
        });
      }
    }
    if (counted < 10.0) break;  // the discs no longer fit the field: keep the last radius's measure
    m.centroids = static_cast<std::int64_t>(counted);
    // the excess within each bin's outer edge, per centroid
    std::vector<double> excess(kBins + 1, 0.0);
    for (int k2 = 0; k2 < kBins; ++k2)
      excess[static_cast<std::size_t>(k2) + 1] =
          excess[static_cast<std::size_t>(k2)] + (cross[static_cast<std::size_t>(k2)] - same[static_cast<std::size_t>(k2)]) / counted;
    const double plateau = excess[kBins];
    const double half = excess[kBins / 2];
    m.explained = plateau;
    auto quantile_bin = [&](double share) {
      for (int k2 = 1; k2 <= kBins; ++k2)
        if (excess[static_cast<std::size_t>(k2)] >= share * plateau) return k2;
      return kBins;
    };
    m.step95 = radius * quantile_bin(0.95) / kBins;
    m.step99 = radius * quantile_bin(0.99) / kBins;
    // the mean displacement of the excess pairs within the 99th percentile (the random
    // ones there average out about the disc's centre, the last drift)
    const Point before = drift;
    const int inner = quantile_bin(0.99);
    double sx = 0.0, sy = 0.0, randoms = 0.0;
    for (int k2 = 0; k2 < inner; ++k2) {
      sx += cross_dx[static_cast<std::size_t>(k2)], sy += cross_dy[static_cast<std::size_t>(k2)];
      randoms += same[static_cast<std::size_t>(k2)];
    }
    const double excess_pairs = excess[static_cast<std::size_t>(inner)] * counted;
    if (excess_pairs > 0.05 * counted)
      drift = {static_cast<float>((sx - randoms * drift.x) / excess_pairs),
               static_cast<float>((sy - randoms * drift.y) / excess_pairs)};
    const double moved = std::hypot(drift.x - before.x, drift.y - before.y);
    if (moved > 0.1 * radius) continue;  // measure again about the new drift
    // settled within half the radius: the steps stay well inside
    if (plateau > 0.05 && std::fabs(plateau - half) < 0.03 * plateau) break;
    radius *= 2.0;
  }
  m.drift = drift;
  if (m.centroids < kFewDiscs) nearest_steps(w, pairs, stride, m);
  return m;
}

Prediction LinkModel::predict(Point p, const RecentSteps& recent, std::int32_t count, std::int64_t ahead,
                              bool backwards) const {
  const std::int32_t j = steps_used(count);
  const double sign = backwards ? -1.0 : 1.0;  // back in time the drift runs the other way
  auto drift_at = [&](double x, double y) {
    const Point d = drift.at({static_cast<float>(x), static_cast<float>(y)});
    return Point{static_cast<float>(sign * d.x), static_cast<float>(sign * d.y)};
  };
  std::array<double, kOrders> hx{}, hy{};  // departures from the drift, most recent first
  const Point d0 = drift_at(p.x, p.y);
  for (std::int32_t i = 0; i < j; ++i) {
    hx[static_cast<std::size_t>(i)] = recent[static_cast<std::size_t>(i)].x - d0.x;
    hy[static_cast<std::size_t>(i)] = recent[static_cast<std::size_t>(i)].y - d0.y;
  }
  double x = p.x, y = p.y;
  for (std::int64_t a = 0; a < ahead; ++a) {
    const Point d = drift_at(x, y);
    double sx = 0.0, sy = 0.0;
    if (j > 0) {
      const auto& w = weights[static_cast<std::size_t>(j - 1)];
      for (std::size_t i = 0; i < static_cast<std::size_t>(j); ++i) sx += w[i] * hx[i], sy += w[i] * hy[i];
      for (std::size_t i = static_cast<std::size_t>(j) - 1; i > 0; --i) hx[i] = hx[i - 1], hy[i] = hy[i - 1];
      hx[0] = sx, hy[0] = sy;
    }
    x += d.x + sx;
    y += d.y + sy;
  }
  const auto a = static_cast<double>(ahead);
  double spread = 0.0;
  if (growth_measured && ahead >= 1 && ahead <= kAhead)
    spread = growth[static_cast<std::size_t>(ahead - 1)];
  else  // a random walk's, and faster as far as steps carry on
    spread = std::sqrt(a + persistence(j) * (a * a - a));
  return {{static_cast<float>(x), static_cast<float>(y)}, sigma(j) * spread};
}

// The growth of the spread is measured this many frames ahead, from every this-many-th point.
constexpr std::size_t kGrowthMeasured = 4;
constexpr std::size_t kGrowthStride = 3;

TrackMeasure measure_tracks(const CentroidTable& centroids, const std::vector<std::vector<std::int32_t>>& tracks,
                            const LinkModel& previous, double field_width, double field_height) {
  TrackMeasure out;
  out.model = previous;
  // steps per frame, where they start
  std::vector<Point> at, step;
  for (const auto& track : tracks) {
    if (track.size() < 3) continue;
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
      const Point a = centroids.point(track[k]), b = centroids.point(track[k + 1]);
      const double dt = centroids.frame_of_centroid(track[k + 1]) - centroids.frame_of_centroid(track[k]);
      at.push_back(a);
      step.push_back({static_cast<float>((b.x - a.x) / dt), static_cast<float>((b.y - a.y) / dt)});
    }
  }
  out.links = static_cast<std::int64_t>(at.size());
  if (at.size() < 50) return out;
  std::vector<double> lengths;
  for (const Point& s : step) lengths.push_back(std::hypot(s.x, s.y));
  out.step_median = median_of(lengths);
  // cells holding about 200 steps each, at least a tenth of the smaller side of the field
  const double field = std::max(1.0, field_width * field_height);
  const double side = std::max(std::min(field_width, field_height) / 10.0, std::sqrt(field * 200.0 / at.size()));
  out.model.drift = DriftField::measure(at, step, side, 30);

  // the spread of steps about the drift, and the prediction from the last m steps
  double start_sq = 0.0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const Point d = out.model.drift.at(at[i]);
    start_sq += (step[i].x - d.x) * (step[i].x - d.x) + (step[i].y - d.y) * (step[i].y - d.y);
  }
  out.model.sigma_start = std::sqrt(start_sq / (2.0 * static_cast<double>(at.size())));

  // The prediction from the last j steps, j = 1 .. kOrders: the weights that fit best by
  // least squares (x and y alike) and the spread left. The model's order is the lowest whose
  // spread is within 1 % of the least.
  // Each step is taken less the drift where the predicted one starts, the history's as the
  // prediction's, so that a motion that carries on whole does not feel the drift at all.
  // Runs of steps between successive frames only: a step across missed frames says less.
  std::vector<std::vector<Point>> steps_of;  // per run, its steps
  std::vector<std::vector<Point>> drift_of;  // the drift where each step starts
  for (const auto& track : tracks) {
    bool in_run = false;
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
      if (centroids.frame_of_centroid(track[k + 1]) - centroids.frame_of_centroid(track[k]) != 1) {
        in_run = false;
        continue;
      }
      if (!in_run) steps_of.emplace_back(), drift_of.emplace_back(), in_run = true;
      const Point a = centroids.point(track[k]), b = centroids.point(track[k + 1]);
      steps_of.back().push_back({b.x - a.x, b.y - a.y});
      drift_of.back().push_back(out.model.drift.at(a));
    }
  }
  out.model.order = 0;
  double best = INFINITY;
  std::array<double, LinkModel::kOrders> residuals{};
  std::int32_t fitted = 0;
  for (std::int32_t j = 1; j <= LinkModel::kOrders; ++j) {
    const auto n = static_cast<std::size_t>(j);
    std::vector<double> normal(n * n, 0.0), rhs(n, 0.0);
    double target = 0.0;
    std::int64_t rows = 0;
    for (std::size_t t = 0; t < steps_of.size(); ++t)
      for (std::size_t k = n; k < steps_of[t].size(); ++k) {
        const std::vector<Point>& st = steps_of[t];
        const Point d = drift_of[t][k];
        for (int axis = 0; axis < 2; ++axis) {
          auto comp = [&](std::size_t i) { return axis == 0 ? st[i].x - d.x : st[i].y - d.y; };
          const double y = comp(k);
          for (std::size_t a2 = 0; a2 < n; ++a2) {
            const double fa = comp(k - 1 - a2);
            rhs[a2] += fa * y;
            for (std::size_t b2 = 0; b2 < n; ++b2) normal[a2 * n + b2] += fa * comp(k - 1 - b2);
          }
          target += y * y;
        }
        ++rows;
      }
    if (rows < 50) break;
    std::vector<double> w = solve_normal(normal, rhs, n);
    if (w.empty()) break;
    // the residual: sum (y - w.f)^2 = yy - 2 w.rhs + w' N w
    double r = target;
    for (std::size_t a2 = 0; a2 < n; ++a2) {
      r -= 2.0 * w[a2] * rhs[a2];
      for (std::size_t b2 = 0; b2 < n; ++b2) r += w[a2] * normal[a2 * n + b2] * w[b2];
    }
    const double residual = std::max(r / (2.0 * static_cast<double>(rows)), 1e-6);
    for (std::size_t i = 0; i < n; ++i) out.model.weights[n - 1][i] = w[i];
    out.model.sigma_by_order[n - 1] = std::min(std::sqrt(residual), out.model.sigma_start);
    residuals[n - 1] = residual;
    best = std::min(best, residual);
    fitted = j;
  }
  for (std::int32_t j = 1; j <= fitted; ++j)
    if (residuals[static_cast<std::size_t>(j - 1)] <= 1.02 * best) {  // spread within 1 %
      out.model.order = j;
      break;
    }

  // How the spread grows with the frames ahead: the model's predictions from each point of
  // a run with its full history, a = 1 .. kAhead frames on, against where the run is then.
  if (out.model.order > 0) {
    const auto m = static_cast<std::size_t>(out.model.order);
    std::array<double, LinkModel::kAhead> sum{};
    std::array<std::int64_t, LinkModel::kAhead> count{};  // zero beyond kGrowthMeasured
    for (const auto& track : tracks) {
      // runs of points in successive frames
      std::size_t begin = 0;
      for (std::size_t k = 1; k <= track.size(); ++k) {
        if (k < track.size() && centroids.frame_of_centroid(track[k]) - centroids.frame_of_centroid(track[k - 1]) == 1)
          continue;
        for (std::size_t at = begin + m; at + 1 < k; at += kGrowthStride) {
          LinkModel::RecentSteps recent{};
          for (std::size_t i = 0; i < m; ++i) {
            const Point b = centroids.point(track[at - i]), a = centroids.point(track[at - i - 1]);
            recent[i] = {b.x - a.x, b.y - a.y};
          }
          for (std::size_t a = 1; a <= kGrowthMeasured && at + a < k; ++a) {
            const Prediction p = out.model.predict(centroids.point(track[at]), recent, out.model.order,
                                                   static_cast<std::int64_t>(a), false);
            const Point q = centroids.point(track[at + a]);
            sum[a - 1] += (q.x - p.at.x) * (q.x - p.at.x) + (q.y - p.at.y) * (q.y - p.at.y);
            ++count[a - 1];
          }
        }
        begin = k;
      }
    }
    if (count[0] >= 50) {
      // never below the growth the persistence implies: the measure is an average, and a
      // gap must not close on the particles that turn or speed up most
      out.model.growth_measured = true;
      const double one = sum[0] / static_cast<double>(count[0]);
      const double beta = out.model.persistence();
      for (std::size_t a = 0; a < LinkModel::kAhead; ++a) {
        const auto frames = static_cast<double>(a + 1);
        double g = std::sqrt(frames + beta * (frames * frames - frames));
        if (count[a] >= 50) g = std::max(g, std::sqrt(sum[a] / static_cast<double>(count[a]) / one));
        else if (a > 0) g = std::max(g, out.model.growth[a - 1] * frames / (frames - 1.0));
        out.model.growth[a] = g;
      }
    }
  }

  // the positions' noise: third differences of points in successive frames hold 20 sigma^2
  double third = 0.0;
  std::int64_t thirds = 0;
  for (const auto& track : tracks)
    for (std::size_t k = 3; k < track.size(); ++k) {
      if (centroids.frame_of_centroid(track[k]) - centroids.frame_of_centroid(track[k - 3]) != 3) continue;
      const Point a = centroids.point(track[k - 3]), b = centroids.point(track[k - 2]), c = centroids.point(track[k - 1]),
                  d = centroids.point(track[k]);
      const double tx = d.x - 3.0 * c.x + 3.0 * b.x - a.x, ty = d.y - 3.0 * c.y + 3.0 * b.y - a.y;
      third += tx * tx + ty * ty;
      ++thirds;
    }
  if (thirds > 0) out.noise = std::sqrt(third / (40.0 * static_cast<double>(thirds)));
  return out;
}

}  // namespace trajid
