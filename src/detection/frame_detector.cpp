#include "detection/frame_detector.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>

#include "detection/filters.h"

namespace trajid::detection {

namespace {

// The Gaussian window reaches this many sigmas; the refinement stops below kSettled.
constexpr double kWindowSigmas = 2.5;
constexpr double kSettled = 5e-3;
constexpr std::int32_t kMostSteps = 30;
// The smoothing kernel reaches this many sigmas (the rest of the Gaussian weighs 5 %).
constexpr double kSmoothingSigmas = 2.0;

// Weights exp(-(i + 0.5 - centre)^2 / (2 sigma^2)) for i in [first, last], by the
// recurrence g(d + 1) = g(d) q(d), q(d + 1) = q(d) r with q(d) = exp(-(2d + 1) / (2 sigma^2))
// and r = exp(-1 / sigma^2): three exponentials in place of one per weight.
// r is exp(-1 / sigma^2), the same for every window.
void window(double centre, double sigma, double r, std::int32_t first, std::int32_t last, std::vector<double>& w) {
  w.resize(static_cast<std::size_t>(last - first + 1));
  const double a = 1.0 / (2.0 * sigma * sigma);
  const double d0 = first + 0.5 - centre;
  double g = std::exp(-a * d0 * d0), q = std::exp(-a * (2.0 * d0 + 1.0));
  for (double& v : w) {
    v = g;
    g *= q;
    q *= r;
  }
}

// Near the edge the smoothing repeats the edge pixel, which averages fewer pixels and
// leaves more noise: the noise of the smoothed image at position i of n, over the
// noise inside.
std::vector<float> edge_noise(const std::vector<float>& kernel, std::int32_t n) {
  const auto radius = static_cast<std::int32_t>(kernel.size() / 2);
  double inside = 0.0;
  for (const float k : kernel) inside += static_cast<double>(k) * k;
  std::vector<float> factor(static_cast<std::size_t>(n), 1.0f);
  std::vector<double> weight;
  for (std::int32_t i = 0; i < n; ++i) {
    if (i >= radius && i < n - radius) continue;
    weight.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(kernel.size()); ++j)
      weight[static_cast<std::size_t>(std::clamp(i + j - radius, 0, n - 1))] += kernel[static_cast<std::size_t>(j)];
    double sum = 0.0;
    for (const double w : weight) sum += w * w;
    factor[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(sum / inside));
  }
  return factor;
}

}  // namespace

double DetectorSettings::spot_sigma() const { return diameter / (2.0 * std::sqrt(2.0)); }

std::vector<float> DetectorSettings::smoothing_kernel() const {
  return gaussian_kernel(spot_sigma(), kSmoothingSigmas);
}

FrameDetector::FrameDetector(const DetectorSettings& settings, const Image* background)
    : s_(settings), background_(background), kernel_(settings.smoothing_kernel()) {}

void FrameDetector::detect(Image& frame, std::vector<Particle>& out) {
  out.clear();
  subtract_background(frame);
  label_regions();
  peaks_.clear();
  find_maxima(peaks_);
  // In scan order of the peaks the refined positions are nearly in scan order too: an
  // insertion sort finishes it in about one pass.
  std::sort(peaks_.begin(), peaks_.end());
  for (const std::int64_t peak : peaks_) {
    Particle p = refine(peak);
    p.area = area(peak);
    auto at = out.end();
    while (at != out.begin() && (p.y < (at - 1)->y || (p.y == (at - 1)->y && p.x < (at - 1)->x))) --at;
    out.insert(at, p);
  }
}

void FrameDetector::subtract_background(Image& frame) {
  if (s_.invert)
    for (float& v : frame.pixels) v = -v;
  if (background_ != nullptr) {
    for (std::size_t i = 0; i < frame.size(); ++i) frame.pixels[i] -= background_->pixels[i];
    convolve(frame, kernel_, smoothed_, scratch_);
  } else {
    convolve(frame, kernel_, smoothed_, scratch_);
    const auto radius = static_cast<std::int32_t>(std::ceil(s_.diameter));
    spatial_background(smoothed_, radius, spatial_, scratch_, scratch2_);
    for (std::size_t i = 0; i < frame.size(); ++i) smoothed_.pixels[i] -= spatial_.pixels[i];
    const float offset = sampled_median(smoothed_.pixels, 7, work_);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      smoothed_.pixels[i] -= offset;
      frame.pixels[i] -= spatial_.pixels[i] + offset;
    }
  }
  remainder_ = &frame;
}

bool FrameDetector::local_maximum(std::int32_t x, std::int32_t y, float threshold) const {
  const Image& s = smoothed_;
  const float* row = s.row(y);
  const float v = row[x];
  if (!(v > threshold)) return false;
  // ties go to the first pixel in scan order
  const bool left = x > 0, right = x + 1 < s.width;
  if ((left && !(v > row[x - 1])) || (right && !(v >= row[x + 1]))) return false;
  if (y > 0) {
    const float* above = s.row(y - 1);
    if (!(v > above[x]) || (left && !(v > above[x - 1])) || (right && !(v > above[x + 1]))) return false;
  }
  if (y + 1 < s.height) {
    const float* below = s.row(y + 1);
    if (!(v >= below[x]) || (left && !(v >= below[x - 1])) || (right && !(v >= below[x + 1]))) return false;
  }
  return true;
}

void FrameDetector::find_maxima(std::vector<std::int64_t>& peaks) {
  const Image& s = smoothed_;
  const std::int32_t w = s.width, h = s.height;
  if (edge_x_.size() != static_cast<std::size_t>(w)) edge_x_ = edge_noise(kernel_, w);
  if (edge_y_.size() != static_cast<std::size_t>(h)) edge_y_ = edge_noise(kernel_, h);
  candidates_.clear();
  for (std::int32_t y = 0; y < h; ++y) {
    const float threshold = s_.threshold * edge_y_[static_cast<std::size_t>(y)];
    for (std::int32_t k = row_first_[static_cast<std::size_t>(y)]; k < row_first_[static_cast<std::size_t>(y) + 1];
         ++k) {
      const Run& run = runs_[static_cast<std::size_t>(k)];
      for (std::int32_t x = run.x0; x <= run.x1; ++x)
        if (local_maximum(x, y, threshold * edge_x_[static_cast<std::size_t>(x)]))
          candidates_.emplace_back(s.row(y)[x], static_cast<std::int64_t>(y) * w + x);
    }
  }
  std::sort(candidates_.begin(), candidates_.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  keep_separated(peaks);
}

// From the brightest down, a candidate closer than the separation to a peak already kept is
// dropped. The kept peaks are listed by square cells of the separation's side, so only
// the 3 x 3 cells around a candidate are looked at.
void FrameDetector::keep_separated(std::vector<std::int64_t>& peaks) {
  const std::int32_t w = smoothed_.width, h = smoothed_.height;
  const double r = s_.separation;
  const std::int32_t side = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(r)));
  const std::int32_t cw = (w + side - 1) / side, ch = (h + side - 1) / side;
  cell_first_.assign(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch), -1);
  cell_next_.clear();
  for (const auto& candidate : candidates_) {
    const std::int64_t index = candidate.second;
    const auto px = static_cast<std::int32_t>(index % w), py = static_cast<std::int32_t>(index / w);
    const std::int32_t cx = px / side, cy = py / side;
    bool near = false;
    for (std::int32_t y = std::max(0, cy - 1); y <= std::min(ch - 1, cy + 1) && !near; ++y)
      for (std::int32_t x = std::max(0, cx - 1); x <= std::min(cw - 1, cx + 1) && !near; ++x)
        for (std::int32_t k = cell_first_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) +
                                          static_cast<std::size_t>(x)];
             k >= 0 && !near; k = cell_next_[static_cast<std::size_t>(k)]) {
          const std::int64_t kept = peaks[static_cast<std::size_t>(k)];
          const auto dx = static_cast<std::int32_t>(kept % w) - px, dy = static_cast<std::int32_t>(kept / w) - py;
          near = static_cast<double>(dx * dx + dy * dy) < r * r;
        }
    if (near) continue;
    std::int32_t& first =
        cell_first_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(cx)];
    cell_next_.push_back(first);
    first = static_cast<std::int32_t>(peaks.size());
    peaks.push_back(index);
  }
}

namespace {

// The sum of the remainder over the disc of the diameter about (cx, cy).
double disc_mass(const Image& r, double cx, double cy, double diameter) {
  double mass = 0.0;
  const double radius = 0.5 * diameter;
  const auto x0 = std::max(0, static_cast<std::int32_t>(std::floor(cx - radius - 1.0)));
  const auto x1 = std::min(r.width - 1, static_cast<std::int32_t>(std::floor(cx + radius + 1.0)));
  const auto y0 = std::max(0, static_cast<std::int32_t>(std::floor(cy - radius - 1.0)));
  const auto y1 = std::min(r.height - 1, static_cast<std::int32_t>(std::floor(cy + radius + 1.0)));
  // a pixel's share of the disc: 1 up to radius - 0.5 from the centre, down to 0 at radius + 0.5
  const double inner = std::max(0.0, radius - 0.5), outer = radius + 0.5;
  for (std::int32_t y = y0; y <= y1; ++y)
    for (std::int32_t x = x0; x <= x1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d2 = dx * dx + dy * dy;
      if (d2 >= outer * outer) continue;
      mass += (d2 <= inner * inner ? 1.0 : std::clamp(outer - std::sqrt(d2), 0.0, 1.0)) * r.row(y)[x];
    }
  return mass;
}

}  // namespace

Particle FrameDetector::refine(std::int64_t peak) const {
  const Image& r = *remainder_;
  const double sigma = s_.spot_sigma(), reach = std::max(1.5, kWindowSigmas * sigma);
  const double gain = 2.0 + 1.0 / (12.0 * sigma * sigma), ratio = std::exp(-1.0 / (sigma * sigma));
  Particle p;
  p.x = static_cast<double>(peak % r.width) + 0.5;
  p.y = static_cast<double>(peak / r.width) + 0.5;
  std::vector<double>& wx = wx_;
  std::vector<double>& wy = wy_;
  for (std::int32_t step = 0; step < kMostSteps; ++step) {
    // Near an edge the window is cut the same on both sides, so that it stays symmetric
    // about its centre and a whole spot is still found where it is.
    const double rx = std::clamp(std::min(p.x, r.width - p.x), 1.0, reach);
    const double ry = std::clamp(std::min(p.y, r.height - p.y), 1.0, reach);
    const auto x0 = std::max(0, static_cast<std::int32_t>(std::floor(p.x - rx)));
    const auto x1 = std::min(r.width - 1, static_cast<std::int32_t>(std::floor(p.x + rx)));
    const auto y0 = std::max(0, static_cast<std::int32_t>(std::floor(p.y - ry)));
    const auto y1 = std::min(r.height - 1, static_cast<std::int32_t>(std::floor(p.y + ry)));
    window(p.x, sigma, ratio, x0, x1, wx);
    window(p.y, sigma, ratio, y0, y1, wy);
    // along x the weights and the weights times the offset, in float: a row's few terms
    // add up well within the precision wanted, and the rows are added in double
    const std::size_t nx = wx.size();
    fx_.resize(nx);
    fdx_.resize(nx);
    for (std::size_t k = 0; k < nx; ++k) {
      fx_[k] = static_cast<float>(wx[k]);
      fdx_[k] = static_cast<float>(wx[k] * (static_cast<double>(x0) + static_cast<double>(k) + 0.5 - p.x));
    }
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (std::int32_t y = y0; y <= y1; ++y) {
      const float* row = r.row(y) + x0;
      float rs = 0.0f, rx = 0.0f;
      for (std::size_t k = 0; k < nx; ++k) {
        rs += fx_[k] * row[k];
        rx += fdx_[k] * row[k];
      }
      const double wyv = wy[static_cast<std::size_t>(y - y0)];
      sum += wyv * rs;
      sx += wyv * rx;
      sy += wyv * rs * (y + 0.5 - p.y);
    }
    if (!(sum > 0.0)) break;
    // A Gaussian window of width sigma on a spot of width s moves its centroid the share
    // s^2 / (s^2 + sigma^2) of the way to the spot's centre; the spot seen through the
    // pixels has s^2 = sigma^2 + 1/12, so the move times 2 + 1 / (12 sigma^2) lands on it.
    const double dx = std::clamp(gain * sx / sum, -1.0, 1.0), dy = std::clamp(gain * sy / sum, -1.0, 1.0);
    p.x += dx;
    p.y += dy;
    if (std::fabs(dx) < kSettled && std::fabs(dy) < kSettled) break;
  }
  p.mass = disc_mass(r, p.x, p.y, s_.diameter);
  return p;
}

std::int32_t FrameDetector::find_root(std::int32_t run) {
  while (runs_[static_cast<std::size_t>(run)].parent != run) {
    Run& r = runs_[static_cast<std::size_t>(run)];
    r.parent = runs_[static_cast<std::size_t>(r.parent)].parent;  // path halving
    run = r.parent;
  }
  return run;
}

// The runs of one row above the threshold: the row's mask (one byte per pixel, padded with
// zeros to a whole word past the end) scanned a word of 8 pixels at a time.
void FrameDetector::row_runs(const float* row, std::int32_t width) {
  const float threshold = s_.threshold;
  mask_.resize(static_cast<std::size_t>(width) + 16);
  std::uint8_t* m = mask_.data();
  for (std::int32_t x = 0; x < width; ++x) m[x] = row[x] > threshold ? 1 : 0;
  std::fill(m + width, m + width + 16, std::uint8_t{0});
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  // the first pixel from x whose mask byte differs from `inside`, or the row's end
  auto next_change = [m, width](std::int32_t x, bool inside) {
    for (; x < width; x += 8) {
      std::uint64_t word;
      std::memcpy(&word, m + x, sizeof word);
      if (inside) word ^= kOnes;
      if (word != 0) {
        const int bits = std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word);
        return std::min(width, x + bits / 8);
      }
    }
    return width;
  };
  for (std::int32_t x = next_change(0, false); x < width; x = next_change(x, false)) {
    const std::int32_t x0 = x;
    x = next_change(x, true);  // the padding ends every run at the row's end
    const auto self = static_cast<std::int32_t>(runs_.size());
    runs_.push_back({x0, x - 1, self, x - x0});
  }
}

void FrameDetector::label_regions() {
  const Image& s = smoothed_;
  runs_.clear();
  row_first_.assign(static_cast<std::size_t>(s.height) + 1, 0);
  for (std::int32_t y = 0; y < s.height; ++y) {
    row_first_[static_cast<std::size_t>(y)] = static_cast<std::int32_t>(runs_.size());
    row_runs(s.row(y), s.width);
  }
  row_first_[static_cast<std::size_t>(s.height)] = static_cast<std::int32_t>(runs_.size());
  // Runs of successive rows that touch (8 neighbours) join one region.
  for (std::int32_t y = 1; y < s.height; ++y) {
    std::int32_t a = row_first_[static_cast<std::size_t>(y - 1)];
    const std::int32_t a_end = row_first_[static_cast<std::size_t>(y)];
    for (std::int32_t b = a_end; b < row_first_[static_cast<std::size_t>(y) + 1]; ++b) {
      const Run run = runs_[static_cast<std::size_t>(b)];
      while (a < a_end && runs_[static_cast<std::size_t>(a)].x1 < run.x0 - 1) ++a;
      for (std::int32_t k = a; k < a_end && runs_[static_cast<std::size_t>(k)].x0 <= run.x1 + 1; ++k) {
        const std::int32_t ra = find_root(k), rb = find_root(b);
        if (ra == rb) continue;
        runs_[static_cast<std::size_t>(rb)].parent = ra;
        runs_[static_cast<std::size_t>(ra)].size += runs_[static_cast<std::size_t>(rb)].size;
      }
    }
  }
}

std::int32_t FrameDetector::area(std::int64_t peak) {
  const auto x = static_cast<std::int32_t>(peak % smoothed_.width);
  const auto y = static_cast<std::int32_t>(peak / smoothed_.width);
  const auto first = runs_.begin() + row_first_[static_cast<std::size_t>(y)];
  const auto last = runs_.begin() + row_first_[static_cast<std::size_t>(y) + 1];
  const auto run = std::upper_bound(first, last, x, [](std::int32_t v, const Run& r) { return v < r.x0; });
  if (run == first || (run - 1)->x1 < x) return 0;  // below the threshold: no region
  return runs_[static_cast<std::size_t>(find_root(static_cast<std::int32_t>(run - 1 - runs_.begin())))].size;
}

}  // namespace trajid::detection
