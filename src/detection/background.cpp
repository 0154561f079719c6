#include "detection/background.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/interrupt.h"
#include "detection/filters.h"
#include "detection/noise.h"

namespace trajid::detection {

namespace {

// The comparators of Batcher's odd-even merge sort of n values (n a power of 2): applied in
// order, each putting the smaller value first, they sort any n values.
std::vector<std::pair<std::int32_t, std::int32_t>> sorting_network(std::int32_t n) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::int32_t p = 1; p < n; p *= 2)
    for (std::int32_t k = p; k >= 1; k /= 2)
      for (std::int32_t j = k % p; j + k < n; j += 2 * k)
        for (std::int32_t i = 0; i < std::min(k, n - j - k); ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) pairs.emplace_back(i + j, i + j + k);
  return pairs;
}

// The per-pixel median of the frames, a block of pixels at a time: the values of a pixel
// are sorted by the network, every comparator applied to the whole block at once (which
// the compiler vectorises); missing values are +infinity and sort last.
void median_of(const std::vector<Image>& frames, Image& out) {
  constexpr std::size_t kBlock = 256;
  const auto n = static_cast<std::int32_t>(frames.size());
  std::int32_t padded = 1;
  while (padded < n) padded *= 2;
  const auto network = sorting_network(padded);
  std::vector<float> v(static_cast<std::size_t>(padded) * kBlock);
  for (std::size_t p0 = 0; p0 < out.size(); p0 += kBlock) {
    const std::size_t count = std::min(kBlock, out.size() - p0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(padded); ++i)
      for (std::size_t j = 0; j < kBlock; ++j)
        v[i * kBlock + j] = i < frames.size() && j < count ? frames[i].pixels[p0 + j] : INFINITY;
    for (const auto& [a, b] : network) {
      float* lo = v.data() + static_cast<std::size_t>(a) * kBlock;
      float* hi = v.data() + static_cast<std::size_t>(b) * kBlock;
      for (std::size_t j = 0; j < kBlock; ++j) {
        const float x = lo[j], y = hi[j];
        lo[j] = std::min(x, y);
        hi[j] = std::max(x, y);
      }
    }
    const std::size_t mid = static_cast<std::size_t>(n / 2) * kBlock;
    for (std::size_t j = 0; j < count; ++j)
      out.pixels[p0 + j] = n % 2 == 1 ? v[mid + j] : 0.5f * (v[mid - kBlock + j] + v[mid + j]);
  }
}

}  // namespace

std::int32_t spread_frame(std::int32_t i, std::int32_t taken, std::int32_t frames) {
  return taken <= 1 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(i) * (frames - 1) / (taken - 1));
}

Image stack_median(ImageSource& source, const std::function<void(Image&)>& prepare, std::vector<Image>& taken) {
  const std::int32_t n = std::min(source.frames(), kMedianFrames);
  taken.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    check_interrupt();
    Image& frame = taken[static_cast<std::size_t>(i)];
    source.read(spread_frame(i, n, source.frames()), frame);
    prepare(frame);
  }
  Image median;
  median.resize(source.width(), source.height());
  median_of(taken, median);
  return median;
}

Image stack_background(ImageSource& source, const std::function<void(Image&)>& prepare) {
  std::vector<Image> taken;
  const Image median = stack_median(source, prepare, taken);
  // The noise of a frame about the median (which holds that frame too, so a little less).
  Image residual = taken.front();
  for (std::size_t p = 0; p < residual.size(); ++p) residual.pixels[p] -= median.pixels[p];
  const auto clip = static_cast<float>(kBackgroundClip * robust_noise(residual));
  const std::int32_t frames = source.frames(), n = std::min(frames, kBackgroundFrames);
  std::vector<float> sum(median.size(), 0.0f), count(median.size(), 0.0f);
  Image read;
  std::size_t next_taken = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    check_interrupt();
    const std::int32_t index = spread_frame(i, n, frames);
    const Image* frame = &read;
    // the median's frames are among these when there are enough frames, and kept
    if (next_taken < taken.size() &&
        spread_frame(static_cast<std::int32_t>(next_taken), static_cast<std::int32_t>(taken.size()), frames) == index)
      frame = &taken[next_taken++];
    else {
      source.read(index, read);
      prepare(read);
    }
    for (std::size_t p = 0; p < sum.size(); ++p) {
      const float v = frame->pixels[p];
      const bool near = std::fabs(v - median.pixels[p]) <= clip;
      sum[p] += near ? v : 0.0f;
      count[p] += near ? 1.0f : 0.0f;
    }
  }
  Image background = median;
  for (std::size_t p = 0; p < sum.size(); ++p)
    if (count[p] > 0.0f) background.pixels[p] = sum[p] / count[p];
  return background;
}

void spatial_background(const Image& smoothed, std::int32_t radius, Image& out, Image& scratch, Image& scratch2) {
  minimum_filter(smoothed, radius, scratch2, scratch);
  box_mean(scratch2, radius, out, scratch);
}

}  // namespace trajid::detection
