/*
 * Turns a frame into grey RGB bytes, stretched between two percentiles of a sorted copy of its
 * pixels, then draws over each detection with finite coordinates a ring of pixels whose centres
 * lie within half a pixel of the radius, and marks its centre pixel; write_preview passes these
 * bytes to write_png_rgb.
 */
#include "detection/preview.h"

#include <algorithm>
#include <cmath>

#include "detection/png_file.h"

namespace trajid::detection {

namespace {

constexpr unsigned char kRing[3] = {255, 40, 40};
constexpr unsigned char kCentre[3] = {255, 230, 0};

void paint(std::vector<unsigned char>& rgb, const Image& frame, std::int32_t x, std::int32_t y,
           const unsigned char* c) {
  // Pixels outside the frame are skipped, so rings at the border are clipped rather than spilling
  // into the next row.
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(x)) * 3;
  std::copy(c, c + 3, rgb.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::vector<unsigned char> preview_pixels(const Image& frame, const std::vector<Particle>& particles, double diameter) {
  std::vector<float> sorted(frame.pixels);
  std::sort(sorted.begin(), sorted.end());
  // With 1000 pixels the bounds are sorted[5] and sorted[994]; an empty frame takes 0 and 1.
  const float lo = sorted.empty() ? 0.0f : sorted[sorted.size() / 200];
  const float hi = sorted.empty() ? 1.0f : sorted[sorted.size() - 1 - sorted.size() / 200];
  // A flat frame, where hi equals lo, gets scale 0 and comes out black.
  const float scale = hi > lo ? 255.0f / (hi - lo) : 0.0f;
  std::vector<unsigned char> rgb(frame.size() * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const float v = std::clamp((frame.pixels[i] - lo) * scale, 0.0f, 255.0f);
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<unsigned char>(v);
  }
  const double radius = 0.5 * diameter + 1.0;
  for (const Particle& p : particles) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const auto x0 = static_cast<std::int32_t>(std::floor(p.x - radius - 1.0));
    const auto y0 = static_cast<std::int32_t>(std::floor(p.y - radius - 1.0));
    const auto reach = static_cast<std::int32_t>(std::ceil(2.0 * radius + 2.0));
    // A pixel belongs to the ring when its centre (x + 0.5, y + 0.5) lies less than half a pixel
    // from the radius: for diameter 7 the radius is 4.5, so centres between 4 and 5 pixels away
    // are painted.
    for (std::int32_t y = y0; y <= y0 + reach; ++y)
      for (std::int32_t x = x0; x <= x0 + reach; ++x)
        if (std::fabs(std::hypot(x + 0.5 - p.x, y + 0.5 - p.y) - radius) < 0.5) paint(rgb, frame, x, y, kRing);
    // The centre is painted after the ring, so it shows even where the ring would cover it.
    paint(rgb, frame, static_cast<std::int32_t>(std::floor(p.x)), static_cast<std::int32_t>(std::floor(p.y)), kCentre);
  }
  return rgb;
}

void write_preview(const std::string& path, const Image& frame, const std::vector<Particle>& particles,
                   double diameter) {
  write_png_rgb(path, frame.width, frame.height, preview_pixels(frame, particles, diameter));
}

}  // namespace trajid::detection
