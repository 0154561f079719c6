#pragma once
// What the detector measures on the first frames when it is not told: the noise and the
// particle diameter.
//
// The diameter of a spot is twice its radius of gyration: 2 sqrt 2 sigma for a Gaussian
// spot of width sigma. It is found from the bright, isolated maxima of the remainder
// smoothed by a Gaussian of sigma 1: the logarithm of a Gaussian is a parabola, so the
// curvature of the log of the smoothed values through a maximum and its neighbours
// (one pixel away, or two for wide spots) gives the smoothed width, from which the
// smoothing and the pixel's own width (1/12 pixel^2) are taken away. The median over
// the spots is taken.
#include <vector>

#include "detection/image.h"

namespace trajid::detection {

// Adds sigma^2 of every bright isolated spot of the remainder (background taken away)
// whose noise is noise.
void collect_spot_widths(const Image& remainder, double noise, std::vector<double>& widths);

// The diameter from the widths collected (reordered); 0 when there are none.
double diameter_from_widths(std::vector<double>& widths);

}  // namespace trajid::detection
