#pragma once
// The image filters of the detector, each separable and run row by row so that the
// compiler can vectorise the inner loops. Pixels beyond the edge repeat the edge pixel.
#include <cstdint>
#include <vector>

#include "detection/image.h"

namespace trajid::detection {

// A normalised Gaussian of the given sigma (pixels), cut at sigmas sigma: 2r + 1 weights.
std::vector<float> gaussian_kernel(double sigma, double sigmas = 3.0);

// out = in smoothed by the kernel (symmetric, an odd count of weights) along x, then along
// y (out and scratch resized).
void convolve(const Image& in, const std::vector<float>& kernel, Image& out, Image& scratch);

// out = the smallest value of in within radius pixels along x and along y (a square).
void minimum_filter(const Image& in, std::int32_t radius, Image& out, Image& scratch);

// out = the mean of in over the square of side 2 radius + 1.
void box_mean(const Image& in, std::int32_t radius, Image& out, Image& scratch);

// The median of every step-th value (the values are copied into work).
float sampled_median(const std::vector<float>& values, std::size_t step, std::vector<float>& work);

}  // namespace trajid::detection
