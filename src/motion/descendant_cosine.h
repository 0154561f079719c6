#pragma once
// The angle at a point between the step to the next point and the step to the one after,
// as the descendant search area test measures it.
#include <cmath>

namespace trajid {

// The cosine of the angle at c0 between c0->c1 and c0->cc from the distances c0-c1,
// c0-cc and c1-cc (the law of cosines): a distance below 1e-5 counts as 1e-4. Rounding
// can carry it just past 1 or -1.
inline float descendant_cosine(float d01, float d0c, float d1c) {
  const auto guarded = [](float side) { return std::fabs(side) < 1e-5f ? 1e-4f : side; };
  d01 = guarded(d01);
  d0c = guarded(d0c);
  d1c = guarded(d1c);
  return (d01 * d01 + d0c * d0c - d1c * d1c) / (2.0f * d0c * d01);
}

}  // namespace trajid
