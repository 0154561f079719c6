#include "analysis/local_velocity.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trajid {

namespace {

// The fewest measured points a window needs for a parabola (fewer fit a line): five, or
// one less than the frames of a narrower window, and never fewer than three.
int quadratic_points(std::int64_t half) { return static_cast<int>(std::clamp<std::int64_t>(2 * half, 3, 5)); }

// Widening: at most this many doublings of the window, each kept only while its velocity
// stays within kAgreement standard deviations (of the noise) of every narrower window's.
constexpr int kWidenings = 3;
constexpr double kAgreement = 3.0;
// The noise of a trajectory is measured from this many third differences at least.
constexpr std::size_t kNoiseDifferences = 8;

using Matrix3 = std::array<std::array<double, 4>, 3>;

// Solves the 3 x 3 system in a (last column: right-hand side) by elimination with
// partial pivoting into b; false when singular.
bool solve3(Matrix3 a, std::array<double, 3>& b) {
  for (int c = 0; c < 3; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (!(std::fabs(a[pivot][c]) > 1e-12 * std::fabs(a[0][0]))) return false;
    std::swap(a[c], a[pivot]);
    for (int r = c + 1; r < 3; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 2; r >= 0; --r) {
    double v = a[r][3];
    for (int k = r + 1; k < 3; ++k) v -= a[r][k] * b[static_cast<std::size_t>(k)];
    b[static_cast<std::size_t>(r)] = v / a[r][r];
  }
  return true;
}

// Weighted sums of one window about the point's frame: w tau^k and w^2 tau^k for
// k = 0..4, and w tau^k x, w tau^k y for k = 0..2, over the measured points.
struct WindowSums {
  std::array<double, 5> s{}, s2{};
  std::array<double, 3> x{}, y{};
  int points = 0;
};

// One window's estimate: slope and second derivative of each coordinate, and the
// variance of the slope per unit variance of the positions.
struct WindowFit {
  bool velocity = false, acceleration = false;
  double u = 0.0, v = 0.0, ax = 0.0, ay = 0.0, slope_variance = 0.0;
};

// The polynomial's coefficients for the sums t of one coordinate (or for a unit vector).
bool coefficients(const WindowSums& w, const std::array<double, 3>& t, bool quadratic, std::array<double, 3>& b) {
  const auto& s = w.s;
  if (!quadratic) {
    const double det = s[0] * s[2] - s[1] * s[1];
    b = {(s[2] * t[0] - s[1] * t[1]) / det, (s[0] * t[1] - s[1] * t[0]) / det, 0.0};
    return det > 0.0;
  }
  const Matrix3 a{{{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}}};
  return solve3(a, b);
}

WindowSums window_sums(const std::vector<TrackSample>& samples, std::int64_t t, std::int64_t lo, std::int64_t hi,
                       double sigma) {
  WindowSums w;
  const double centre = 0.5 * static_cast<double>(lo + hi);
  const auto from = std::lower_bound(samples.begin(), samples.end(), lo,
                                     [](const TrackSample& s, std::int64_t f) { return s.frame < f; });
  for (auto it = from; it != samples.end() && it->frame <= hi; ++it) {
    if (!it->measured) continue;
    const double tau = static_cast<double>(it->frame - t);
    const double d = (static_cast<double>(it->frame) - centre) / sigma;
    const double weight = std::exp(-0.5 * d * d);
    double p = weight, p2 = weight * weight;
    for (std::size_t k = 0; k < 5; ++k, p *= tau, p2 *= tau) {
      w.s[k] += p;
      w.s2[k] += p2;
      if (k < 3) w.x[k] += p * it->x, w.y[k] += p * it->y;
    }
    ++w.points;
  }
  return w;
}

// The fit of the window of half-width half about frame t, slid inwards to stay within
// the measured frames f0..f1; a line when line_only.
WindowFit fit_window(const std::vector<TrackSample>& samples, std::int64_t t, std::int64_t half, std::int64_t f0,
                     std::int64_t f1, bool line_only) {
  std::int64_t lo = t - half, hi = t + half;
  if (lo < f0) lo = f0, hi = std::min(f1, f0 + 2 * half);
  if (hi > f1) hi = f1, lo = std::max(f0, f1 - 2 * half);
  const WindowSums w = window_sums(samples, t, lo, hi, static_cast<double>(2 * half + 1) / 4.0);
  WindowFit f;
  if (w.points < 2) return f;
  const bool quadratic = !line_only && w.points >= quadratic_points(half);
  std::array<double, 3> bx{}, by{}, c{};
  if (!coefficients(w, w.x, quadratic, bx) || !coefficients(w, w.y, quadratic, by) ||
      !coefficients(w, {0.0, 1.0, 0.0}, quadratic, c))
    return f;
  // c is the row of the inverse normal matrix that gives the slope
  const auto& s2 = w.s2;
  f.slope_variance = c[0] * c[0] * s2[0] + 2.0 * c[0] * c[1] * s2[1] + c[1] * c[1] * s2[2] +
                     2.0 * c[2] * (c[0] * s2[2] + c[1] * s2[3]) + c[2] * c[2] * s2[4];
  f.u = bx[1], f.v = by[1], f.ax = 2.0 * bx[2], f.ay = 2.0 * by[2];
  f.velocity = std::isfinite(f.u) && std::isfinite(f.v);
  f.acceleration = quadratic && f.velocity && std::isfinite(f.ax) && std::isfinite(f.ay);
  return f;
}

// The standard deviation of the positions' noise, from the third differences of runs of
// four measured points in successive frames (each 20 times the noise's variance, the
// paths' own third derivative aside); 0 when there are too few.
double position_noise(const std::vector<TrackSample>& samples) {
  std::vector<double> squares;
  for (std::size_t i = 3; i < samples.size(); ++i) {
    const TrackSample *a = &samples[i - 3], *b = &samples[i - 2], *c = &samples[i - 1], *d = &samples[i];
    if (!(a->measured && b->measured && c->measured && d->measured) || d->frame - a->frame != 3) continue;
    const double dx = d->x - 3.0 * c->x + 3.0 * b->x - a->x, dy = d->y - 3.0 * c->y + 3.0 * b->y - a->y;
    squares.push_back(0.5 * (dx * dx + dy * dy));
  }
  if (squares.size() < kNoiseDifferences) return 0.0;
  auto mid = squares.begin() + static_cast<std::ptrdiff_t>(squares.size() / 2);
  std::nth_element(squares.begin(), mid, squares.end());
  return std::sqrt(*mid / (20.0 * 0.6931));  // ln 2: the median of half a chi-square of two degrees
}

}  // namespace

void estimate_local_motion(const std::vector<TrackSample>& samples, std::int32_t window,
                           std::vector<LocalEstimate>& out, double run_noise) {
  out.assign(samples.size(), LocalEstimate{});
  const auto first = std::find_if(samples.begin(), samples.end(), [](const TrackSample& s) { return s.measured; });
  if (first == samples.end()) return;
  const auto last = std::find_if(samples.rbegin(), samples.rend(), [](const TrackSample& s) { return s.measured; });
  const std::int64_t f0 = first->frame, f1 = last->frame;
  const std::int64_t half = std::max(window, kMinVelocityWindow) / 2;
  const double own_noise = position_noise(samples);
  const double noise = own_noise > 0.0 ? own_noise : run_noise;
  // fits[0]: the parabola of the window; fits[k], k >= 1: a line over 2^(k-1) windows
  std::array<WindowFit, kWidenings + 2> fits;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t t = samples[i].frame;
    fits[0] = fit_window(samples, t, half, f0, f1, false);
    LocalEstimate& e = out[i];
    e.has_velocity = fits[0].velocity;
    e.has_acceleration = fits[0].acceleration;
    e.u = fits[0].u, e.v = fits[0].v, e.ax = fits[0].ax, e.ay = fits[0].ay;
    if (!e.has_velocity || !(noise > 0.0)) continue;
    for (std::size_t k = 1; k < fits.size() && (k == 1 || (half << (k - 1)) <= f1 - f0); ++k) {
      fits[k] = fit_window(samples, t, half << (k - 1), f0, f1, true);
      bool agrees = fits[k].velocity;
      for (std::size_t j = 0; j < k && agrees; ++j) {
        const double allowed = kAgreement * noise * std::sqrt(fits[j].slope_variance);
        agrees = std::fabs(fits[k].u - fits[j].u) <= allowed && std::fabs(fits[k].v - fits[j].v) <= allowed;
      }
      if (!agrees) break;
      e.u = fits[k].u, e.v = fits[k].v;
    }
  }
}

std::int32_t suggested_velocity_window(double noise_px) {
  if (!(noise_px > 0.0) || !std::isfinite(noise_px)) return kMinVelocityWindow;
  const double w = static_cast<double>(kDefaultVelocityWindow) * std::pow(noise_px / 0.1, 2.0 / 7.0);
  const double clamped = std::clamp(w, static_cast<double>(kMinVelocityWindow), 101.0);
  const auto n = static_cast<std::int32_t>(std::lround(clamped));
  return n % 2 == 1 ? n : n + 1;
}

}  // namespace trajid
