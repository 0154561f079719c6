#include "detection/filters.h"

#include <algorithm>
#include <cmath>

namespace trajid::detection {

namespace {

// Copies the row into pad with radius edge pixels repeated on either side.
void pad_row(const float* row, std::int32_t width, std::int32_t radius, std::vector<float>& pad) {
  pad.resize(static_cast<std::size_t>(width + 2 * radius));
  std::fill(pad.begin(), pad.begin() + radius, row[0]);
  std::copy(row, row + width, pad.begin() + radius);
  std::fill(pad.begin() + radius + width, pad.end(), row[width - 1]);
}

std::int32_t clamp_row(std::int32_t y, std::int32_t height) { return std::clamp(y, 0, height - 1); }

// The row filter of the separable filters: op(accumulator, value) over the 2r + 1 values
// around every pixel, along x into scratch, then along y into out.
// first(v, 0) starts the accumulator from the first value.
template <class First, class Op>
void separable(const Image& in, std::int32_t radius, Image& out, Image& scratch, First first, Op op) {
  scratch.resize(in.width, in.height);
  out.resize(in.width, in.height);
  std::vector<float> pad;
  for (std::int32_t y = 0; y < in.height; ++y) {
    pad_row(in.row(y), in.width, radius, pad);
    float* o = scratch.row(y);
    for (std::int32_t x = 0; x < in.width; ++x) o[x] = first(pad[static_cast<std::size_t>(x)]);
    for (std::int32_t j = 1; j <= 2 * radius; ++j) {
      const float* p = pad.data() + j;
      for (std::int32_t x = 0; x < in.width; ++x) o[x] = op(o[x], p[x], j);
    }
  }
  for (std::int32_t y = 0; y < in.height; ++y) {
    float* o = out.row(y);
    const float* p0 = scratch.row(clamp_row(y - radius, in.height));
    for (std::int32_t x = 0; x < in.width; ++x) o[x] = first(p0[x]);
    for (std::int32_t j = 1; j <= 2 * radius; ++j) {
      const float* p = scratch.row(clamp_row(y + j - radius, in.height));
      for (std::int32_t x = 0; x < in.width; ++x) o[x] = op(o[x], p[x], j);
    }
  }
}

}  // namespace

std::vector<float> gaussian_kernel(double sigma, double sigmas) {
  const auto radius = static_cast<std::int32_t>(std::ceil(sigmas * std::max(sigma, 0.1)));
  std::vector<float> k(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0.0;
  for (std::int32_t i = -radius; i <= radius; ++i) sum += std::exp(-0.5 * i * i / (sigma * sigma));
  for (std::int32_t i = -radius; i <= radius; ++i)
    k[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
  return k;
}

namespace {

// out[x] = sum over j of k[j] * rows[j][x] for x in [0, width), for a symmetric kernel
// (k[j] = k[taps - 1 - j], taps odd): the rows of equal weight are added before they are
// weighed. Blocks of kLanes values accumulate in registers over all the rows before they
// are stored.
// Built for the x86-64 baseline and for AVX2, the one the processor has is taken at run
// time (the same sums in the same order: the same results).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void weighted_rows(const float* const* rows, const float* k, std::int32_t taps, std::int32_t width, float* out) {
  constexpr std::int32_t kLanes = 16;
  const std::int32_t c = taps / 2;
  std::int32_t x = 0;
  for (; x + kLanes <= width; x += kLanes) {
    float acc[kLanes];
    for (std::int32_t t = 0; t < kLanes; ++t) acc[t] = k[c] * rows[c][x + t];
    for (std::int32_t j = 0; j < c; ++j) {
      const float* p = rows[j] + x;
      const float* q = rows[taps - 1 - j] + x;
      const float w = k[j];
      for (std::int32_t t = 0; t < kLanes; ++t) acc[t] += w * (p[t] + q[t]);
    }
    for (std::int32_t t = 0; t < kLanes; ++t) out[x + t] = acc[t];
  }
  for (; x < width; ++x) {
    float acc = k[c] * rows[c][x];
    for (std::int32_t j = 0; j < c; ++j) acc += k[j] * (rows[j][x] + rows[taps - 1 - j][x]);
    out[x] = acc;
  }
}

}  // namespace

void convolve(const Image& in, const std::vector<float>& kernel, Image& out, Image& scratch) {
  const auto radius = static_cast<std::int32_t>(kernel.size() / 2);
  const auto taps = static_cast<std::int32_t>(kernel.size());
  scratch.resize(in.width, in.height);
  out.resize(in.width, in.height);
  std::vector<float> pad;
  std::vector<const float*> rows(kernel.size());
  for (std::int32_t y = 0; y < in.height; ++y) {  // along x: the taps are shifted views of the padded row
    pad_row(in.row(y), in.width, radius, pad);
    for (std::int32_t j = 0; j < taps; ++j) rows[static_cast<std::size_t>(j)] = pad.data() + j;
    weighted_rows(rows.data(), kernel.data(), taps, in.width, scratch.row(y));
  }
  for (std::int32_t y = 0; y < in.height; ++y) {  // along y: the taps are the rows around
    for (std::int32_t j = 0; j < taps; ++j)
      rows[static_cast<std::size_t>(j)] = scratch.row(clamp_row(y + j - radius, in.height));
    weighted_rows(rows.data(), kernel.data(), taps, in.width, out.row(y));
  }
}

void minimum_filter(const Image& in, std::int32_t radius, Image& out, Image& scratch) {
  separable(
      in, radius, out, scratch, [](float v) { return v; },
      [](float acc, float v, std::int32_t) { return std::min(acc, v); });
}

void box_mean(const Image& in, std::int32_t radius, Image& out, Image& scratch) {
  const float n = static_cast<float>(2 * radius + 1);
  separable(
      in, radius, out, scratch, [](float v) { return v; }, [](float acc, float v, std::int32_t) { return acc + v; });
  const float scale = 1.0f / (n * n);
  for (float& v : out.pixels) v *= scale;
}

float sampled_median(const std::vector<float>& values, std::size_t step, std::vector<float>& work) {
  work.clear();
  for (std::size_t i = 0; i < values.size(); i += std::max<std::size_t>(step, 1)) work.push_back(values[i]);
  if (work.empty()) return 0.0f;
  const auto mid = work.begin() + static_cast<std::ptrdiff_t>(work.size() / 2);
  std::nth_element(work.begin(), mid, work.end());
  return *mid;
}

}  // namespace trajid::detection
