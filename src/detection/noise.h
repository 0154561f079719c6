#pragma once
// The noise of a background-subtracted frame, measured robustly: 1.4826 times the median
// absolute deviation from the median, which the particles (a small share of the pixels)
// barely move. For Gaussian noise it is the standard deviation.
#include "detection/image.h"

namespace trajid::detection {

double robust_noise(const Image& residual);

}  // namespace trajid::detection
