#include "detection/noise.h"

#include <cmath>
#include <vector>

#include "detection/filters.h"

namespace trajid::detection {

double robust_noise(const Image& residual) {
  // Every pixel up to a million; beyond, a regular sample of about a million.
  const std::size_t step = residual.size() / 1000000 + 1;
  std::vector<float> work;
  const float median = sampled_median(residual.pixels, step, work);
  std::vector<float> deviation;
  deviation.reserve(work.size());
  for (std::size_t i = 0; i < residual.size(); i += step) deviation.push_back(std::fabs(residual.pixels[i] - median));
  return 1.4826 * static_cast<double>(sampled_median(deviation, 1, work));
}

}  // namespace trajid::detection
