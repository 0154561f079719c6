#pragma once
// Least-squares polynomial fit of a trajectory coordinate against the point index.
#include <cstdint>

#include "common/table.h"

namespace trajid {

// Work storage of the fit, sized once from the longest trajectory and the number of
// coefficients and reused by every call: a call allocates nothing.
struct FitWork {
  std::int32_t max_points = 0;
  std::int32_t max_coefficients = 0;

  // basis(r) for r = (i-1)*max_coefficients + k holds t_i^k (k = 0..max_coefficients-1),
  // the 32-bit rounding of the power of the point index i. A row depends on i alone, so
  // rows are filled once, when a call first reaches them.
  Table<float> basis;
  std::int32_t basis_rows = 0;

  // Normal matrix of the last (n, m), column-major with leading dimension m, after the
  // in-place Crout decomposition. The x and y fits of a trajectory share n and m, so the
  // second one only substitutes its right-hand side.
  Table<float> normal;
  std::int32_t factored_n = -1;
  std::int32_t factored_m = -1;

  Table<float> rhs;           // right-hand side, forward-substituted in place; 1..m
  Table<float> coefficients;  // 1..m

  // Positions of the trajectory being analysed and their fitted values, points 1..n
  // (entry 0 unused, so that &fit_x(0) is the 1-based array the fit takes).
  Table<float> fit_x, fit_y, traj_x_fitted, traj_y_fitted;

  void reserve(std::int32_t points, std::int32_t coefficient_count);
};

// The integer power t^p (p >= 0) formed in double by repeated squaring from the lowest bit
// of p and rounded once to 32 bits; t^0 = 1.
float index_power(float t, std::int32_t p);

// Adds the value of the fitted polynomial (m coefficients, degree m-1, in t_i = i) to
// fitted[i] for i = 1..n. samples and fitted are 1-based (entry 0 unused). m <= 0 or
// n <= 0 leaves fitted unchanged; n < m gives a singular system whose non-finite
// values are added as they come.
void polynomial_curve_fit(FitWork& work, const float* samples, float* fitted, std::int32_t n, std::int32_t m);

}  // namespace trajid
