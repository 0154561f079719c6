#include "detection/calibration.h"

#include <algorithm>
#include <cmath>

#include "detection/filters.h"

namespace trajid::detection {

namespace {

constexpr double kSmoothing = 1.0;       // sigma of the smoothing, pixels
constexpr std::int32_t kIsolation = 4;   // a spot is the largest value within this many pixels
constexpr double kBright = 8.0;          // smoothed noise units a spot's maximum exceeds
constexpr std::size_t kMostSpots = 300;  // the brightest, over the first frames

// sigma^2 along one axis from the values at -k, 0, +k; 0 when they make no peak.
double log_width(float before, float centre, float after, std::int32_t k) {
  if (!(before > 0.0f && after > 0.0f && centre > before && centre > after)) return 0.0;
  const double c = std::log(before) + std::log(after) - 2.0 * std::log(centre);
  return c < 0.0 ? -static_cast<double>(k * k) / c : 0.0;
}

bool isolated_maximum(const Image& s, std::int32_t x, std::int32_t y) {
  const float v = s.row(y)[x];
  for (std::int32_t ny = y - kIsolation; ny <= y + kIsolation; ++ny)
    for (std::int32_t nx = x - kIsolation; nx <= x + kIsolation; ++nx)
      if ((nx != x || ny != y) && s.row(ny)[nx] >= v) return false;
  return true;
}

// sigma^2 of the smoothed spot at (x, y), or 0.
double smoothed_width(const Image& s, std::int32_t x, std::int32_t y) {
  auto at = [&](std::int32_t dx, std::int32_t dy) { return s.row(y + dy)[x + dx]; };
  double w = 0.5 * (log_width(at(-1, 0), at(0, 0), at(1, 0), 1) + log_width(at(0, -1), at(0, 0), at(0, 1), 1));
  if (w > 4.0)  // wide spots: the neighbours two pixels away see more of the curvature
    w = 0.5 * (log_width(at(-2, 0), at(0, 0), at(2, 0), 2) + log_width(at(0, -2), at(0, 0), at(0, 2), 2));
  return w;
}

}  // namespace

void collect_spot_widths(const Image& remainder, double noise, std::vector<double>& widths) {
  const std::vector<float> kernel = gaussian_kernel(kSmoothing);
  double norm = 0.0;  // the smoothed noise over the noise
  for (const float k : kernel) norm += static_cast<double>(k) * k;
  Image s, scratch;
  convolve(remainder, kernel, s, scratch);
  const double bright = kBright * noise * norm;
  std::vector<std::pair<float, double>> spots;
  for (std::int32_t y = kIsolation; y < s.height - kIsolation; ++y)
    for (std::int32_t x = kIsolation; x < s.width - kIsolation; ++x) {
      if (!(s.row(y)[x] > bright) || !isolated_maximum(s, x, y)) continue;
      const double w = smoothed_width(s, x, y) - kSmoothing * kSmoothing - 1.0 / 12.0;
      if (w > 0.0 && std::isfinite(w)) spots.emplace_back(s.row(y)[x], w);
    }
  std::sort(spots.begin(), spots.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < std::min(spots.size(), kMostSpots); ++i) widths.push_back(spots[i].second);
}

double diameter_from_widths(std::vector<double>& widths) {
  if (widths.empty()) return 0.0;
  const auto mid = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
  std::nth_element(widths.begin(), mid, widths.end());
  return 2.0 * std::sqrt(2.0 * *mid);
}

}  // namespace trajid::detection
