#include "analysis/local_velocity.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trajid {

namespace {

// The fewest measured points a window needs for a parabola (fewer fit a line): five, or
// one less than the frames of a narrower window, and never fewer than three.
int quadratic_points(std::int64_t half) { return static_cast<int>(std::clamp<std::int64_t>(2 * half, 3, 5)); }

// Weighted sums of one window about the point's frame: tau^k for k = 0..4, and tau^k x,
// tau^k y for k = 0..2, over the measured points.
struct WindowSums {
  std::array<double, 5> s{};
  std::array<double, 3> x{}, y{};
  int points = 0;
};

// Solves the 3 x 3 system a b = r by elimination with partial pivoting; false when singular.
bool solve3(std::array<std::array<double, 4>, 3> a, std::array<double, 3>& b) {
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

// Slope and curvature of the fitted polynomial at tau = 0 for one coordinate, from its
// sums t (tau^k times the coordinate).
void fit(const WindowSums& w, const std::array<double, 3>& t, bool quadratic, double& slope, double& second) {
  const auto& s = w.s;
  if (!quadratic) {
    slope = (s[0] * t[1] - s[1] * t[0]) / (s[0] * s[2] - s[1] * s[1]);
    second = 0.0;
    return;
  }
  std::array<std::array<double, 4>, 3> a{{{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}}};
  std::array<double, 3> b{};
  if (!solve3(a, b)) {
    slope = second = std::nan("");
    return;
  }
  slope = b[1];
  second = 2.0 * b[2];
}

}  // namespace

void estimate_local_motion(const std::vector<TrackSample>& samples, std::int32_t window,
                           std::vector<LocalEstimate>& out) {
  out.assign(samples.size(), LocalEstimate{});
  const auto first = std::find_if(samples.begin(), samples.end(), [](const TrackSample& s) { return s.measured; });
  if (first == samples.end()) return;
  const auto last = std::find_if(samples.rbegin(), samples.rend(), [](const TrackSample& s) { return s.measured; });
  const std::int64_t f0 = first->frame, f1 = last->frame;
  const std::int64_t half = std::max(window, kMinVelocityWindow) / 2;
  const double sigma = static_cast<double>(std::max(window, kMinVelocityWindow)) / 4.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t t = samples[i].frame;
    // the window keeps its width and slides inwards at the ends of the measured points
    std::int64_t lo = t - half, hi = t + half;
    if (lo < f0) lo = f0, hi = std::min(f1, f0 + 2 * half);
    if (hi > f1) hi = f1, lo = std::max(f0, f1 - 2 * half);
    const double centre = 0.5 * static_cast<double>(lo + hi);
    WindowSums w;
    const auto from = std::lower_bound(samples.begin(), samples.end(), lo,
                                       [](const TrackSample& s, std::int64_t f) { return s.frame < f; });
    for (auto it = from; it != samples.end() && it->frame <= hi; ++it) {
      const TrackSample& s = *it;
      if (!s.measured) continue;
      const double tau = static_cast<double>(s.frame - t);
      const double d = (static_cast<double>(s.frame) - centre) / sigma;
      const double weight = std::exp(-0.5 * d * d);
      double p = weight;
      for (std::size_t k = 0; k < 5; ++k, p *= tau) {
        w.s[k] += p;
        if (k < 3) w.x[k] += p * s.x, w.y[k] += p * s.y;
      }
      ++w.points;
    }
    if (w.points < 2) continue;
    LocalEstimate& e = out[i];
    const bool quadratic = w.points >= quadratic_points(half);
    fit(w, w.x, quadratic, e.u, e.ax);
    fit(w, w.y, quadratic, e.v, e.ay);
    e.has_velocity = std::isfinite(e.u) && std::isfinite(e.v);
    e.has_acceleration = quadratic && e.has_velocity && std::isfinite(e.ax) && std::isfinite(e.ay);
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
