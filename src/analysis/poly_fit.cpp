#include "analysis/poly_fit.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "common/fatal.h"

namespace trajid {

namespace {

// The 32-bit rounding of a double (to nearest, ties to even), also for magnitudes beyond
// the float range, where a plain conversion is not defined: from the midpoint between the
// largest float and 2^128 on the result is infinite.
float round_to_float(double v) {
  if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) {
    const double midpoint = 0x1.ffffffp127;
    const float big = std::fabs(v) >= midpoint ? HUGE_VALF : FLT_MAX;
    return v < 0.0 ? -big : big;
  }
  return static_cast<float>(v);
}

// Rows 1..n of the basis: t_i^0 .. t_i^(M-1) for t_i = i.
void fill_basis_rows(FitWork& w, std::int32_t n) {
  if (n <= w.basis_rows) return;
  const std::int64_t M = w.max_coefficients;
  float* b = &w.basis(0);
  for (std::int32_t i = w.basis_rows + 1; i <= n; ++i) {
    float* row = b + (static_cast<std::int64_t>(i) - 1) * M;
    const float t = static_cast<float>(i);
    row[0] = 1.0f;
    for (std::int32_t k = 1; k < M; ++k) row[k] = index_power(t, k);
  }
  w.basis_rows = n;
}

// Normal matrix of points 1..n and m coefficients, then its Crout decomposition in place
// (no pivoting, no scaling): the lower factor with its diagonal on and below the diagonal,
// the unit upper factor above it. Column-major, N(k, j) = N[(j-1)*m + (k-1)].
void factor_normal_matrix(FitWork& w, std::int32_t n, std::int32_t m) {
  const std::int64_t M = w.max_coefficients;
  const float* b = &w.basis(0);
  float* N = &w.normal(0);
  auto at = [N, m](std::int32_t k, std::int32_t j) -> float& {
    return N[static_cast<std::int64_t>(j - 1) * m + (k - 1)];
  };

  for (std::int64_t e = 0; e < static_cast<std::int64_t>(m) * m; ++e) N[e] = 0.0f;
  // N(k, j) is the sum over increasing i of t_i^(k-1) * t_i^(j-1); the products are the same
  // for (k, j) and (j, k), so the upper triangle is summed and mirrored.
  for (std::int32_t i = 1; i <= n; ++i) {
    const float* row = b + (static_cast<std::int64_t>(i) - 1) * M;
    for (std::int32_t j = 0; j < m; ++j) {
      const float bj = row[j];
      float* col = N + static_cast<std::int64_t>(j) * m;
      for (std::int32_t k = 0; k <= j; ++k) col[k] = col[k] + row[k] * bj;
    }
  }
  for (std::int32_t j = 1; j <= m; ++j)
    for (std::int32_t k = 1; k < j; ++k) at(j, k) = at(k, j);

  for (std::int32_t c = 2; c <= m; ++c) at(1, c) = at(1, c) / at(1, 1);
  for (std::int32_t j = 2; j <= m; ++j) {
    for (std::int32_t i = j; i <= m; ++i) {
      float s = 0.0f;
      for (std::int32_t k = 1; k < j; ++k) s = s + at(i, k) * at(k, j);
      at(i, j) = at(i, j) - s;
    }
    for (std::int32_t c = j + 1; c <= m; ++c) {
      float s = 0.0f;
      for (std::int32_t k = 1; k < j; ++k) s = s + at(j, k) * at(k, c);
      at(j, c) = (at(j, c) - s) / at(j, j);
    }
  }
  w.factored_n = n;
  w.factored_m = m;
}

}  // namespace

float index_power(float t, std::int32_t p) {
  if (p <= 0) return 1.0f;
  double base = static_cast<double>(t);
  double result = 1.0;
  for (std::uint32_t bits = static_cast<std::uint32_t>(p); bits != 0;) {
    if (bits & 1u) result = result * base;
    bits >>= 1;
    if (bits != 0) base = base * base;
  }
  return round_to_float(result);
}

void FitWork::reserve(std::int32_t points, std::int32_t coefficient_count) {
  max_points = points > 0 ? points : 0;
  max_coefficients = coefficient_count > 0 ? coefficient_count : 0;
  const std::int64_t P = max_points, M = max_coefficients;
  // Filled on demand (basis rows) or written before they are read: left uninitialised so
  // that a large capacity costs no time until a trajectory needs it.
  const std::string by_points = "MAX_TRAJ_LENGTH = " + std::to_string(points);
  const std::string by_order = "order_of_polynomial_for_curve_fitting_trajectories = " + std::to_string(coefficient_count);
  basis.allocate("basis of the trajectory fit", 0, P * M - 1, false, by_points + " and " + by_order);
  normal.allocate("normal matrix of the trajectory fit", 0, M * M - 1, false, by_order);
  rhs.allocate("right-hand side of the trajectory fit", 1, M, false, by_order);
  coefficients.allocate("coefficients of the trajectory fit", 1, M, false, by_order);
  fit_x.allocate("fit_x", 0, P, false, by_points);
  fit_y.allocate("fit_y", 0, P, false, by_points);
  traj_x_fitted.allocate("traj_x_fitted", 0, P, false, by_points);
  traj_y_fitted.allocate("traj_y_fitted", 0, P, false, by_points);
  basis_rows = 0;
  factored_n = -1;
  factored_m = -1;
}

void polynomial_curve_fit(FitWork& w, const float* samples, float* fitted, std::int32_t n, std::int32_t m) {
  if (n <= 0 || m <= 0) return;
  if (n > w.max_points || m > w.max_coefficients)
    fatal("trajectory fit of " + std::to_string(n) + " points with " + std::to_string(m) +
          " coefficients exceeds the reserved " + std::to_string(w.max_points) + " points and " +
          std::to_string(w.max_coefficients) + " coefficients");

  fill_basis_rows(w, n);
  if (w.factored_n != n || w.factored_m != m) factor_normal_matrix(w, n, m);

  const std::int64_t M = w.max_coefficients;
  const float* b = &w.basis(0);
  const float* N = &w.normal(0);
  auto at = [N, m](std::int32_t k, std::int32_t j) { return N[static_cast<std::int64_t>(j - 1) * m + (k - 1)]; };
  float* y = &w.rhs(1);           // y[k-1] holds b(k), then the substituted column
  float* a = &w.coefficients(1);  // a[k-1] holds a(k)

  // right-hand side: b(k) = sum over increasing i of t_i^(k-1) * samples(i)
  for (std::int32_t k = 0; k < m; ++k) y[k] = 0.0f;
  for (std::int32_t i = 1; i <= n; ++i) {
    const float* row = b + (static_cast<std::int64_t>(i) - 1) * M;
    const float v = samples[i];
    for (std::int32_t k = 0; k < m; ++k) y[k] = y[k] + row[k] * v;
  }

  // forward substitution: the augmented column of the decomposition
  y[0] = y[0] / at(1, 1);
  for (std::int32_t j = 2; j <= m; ++j) {
    float s = 0.0f;
    for (std::int32_t k = 1; k < j; ++k) s = s + at(j, k) * y[k - 1];
    y[j - 1] = (y[j - 1] - s) / at(j, j);
  }
  // back substitution with the unit upper factor
  a[m - 1] = y[m - 1];
  for (std::int32_t i = m - 1; i >= 1; --i) {
    float s = 0.0f;
    for (std::int32_t k = i + 1; k <= m; ++k) s = s + at(i, k) * a[k - 1];
    a[i - 1] = y[i - 1] - s;
  }

  for (std::int32_t i = 1; i <= n; ++i) {
    const float* row = b + (static_cast<std::int64_t>(i) - 1) * M;
    float s = fitted[i];
    for (std::int32_t k = 0; k < m; ++k) s = s + row[k] * a[k];
    fitted[i] = s;
  }
}

}  // namespace trajid
