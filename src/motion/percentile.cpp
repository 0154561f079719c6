/*
 * Returns the nearest-rank percentile of sorted samples; for example, p 90 of 5 samples picks rank
 * lround(3.6) = 4, the last one.
 */
#include "motion/percentile.h"

#include <cmath>

namespace trajid {

float percentile(const std::vector<float>& sorted, double p) {
  if (sorted.empty()) return 0.0f;
  const double pos = p / 100.0 * static_cast<double>(sorted.size() - 1);
  return sorted[static_cast<std::size_t>(std::lround(pos))];
}

}  // namespace trajid
