#include "analysis/poly_fit.h"

namespace trajid {

void FitWork::reserve(std::int32_t points, std::int32_t coefficients) {
  (void)points;
  (void)coefficients;
}

void polynomial_curve_fit(FitWork& work, const float* samples, float* fitted, std::int32_t n, std::int32_t m) {
  (void)work;
  (void)samples;
  (void)fitted;
  (void)n;
  (void)m;
}

}  // namespace trajid
