#pragma once
// Least-squares polynomial fit of a trajectory coordinate against the point index.
#include <cstdint>
#include <vector>

namespace trajid {

// Work storage of the fit, sized once for the longest trajectory and the number of
// coefficients, and reused by every call.
struct FitWork {
  std::int32_t max_points = 0;
  std::int32_t max_coefficients = 0;
  std::vector<float> basis;   // point-major: basis[(i-1)*m + (k-1)] = t_i^(k-1)
  std::vector<float> normal;  // m rows by m+1 columns, column-major
  std::vector<float> rhs;
  std::vector<float> coefficients;
  // positions of the trajectory being analysed and their fitted values, 1-based
  std::vector<float> fit_x, fit_y, traj_x_fitted, traj_y_fitted;

  void reserve(std::int32_t points, std::int32_t coefficients);
};

// Adds the value of the fitted polynomial (m coefficients, degree m-1) at t_i = i to
// fitted[i] for i = 1..n. samples and fitted are 1-based (entry 0 unused).
void polynomial_curve_fit(FitWork& work, const float* samples, float* fitted, std::int32_t n, std::int32_t m);

}  // namespace trajid
