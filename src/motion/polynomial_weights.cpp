/*
 * Turns a least-squares polynomial fit into per-point weights through the normal equations. The
 * power sums of the scaled times form the normal matrix. solve then finds the one column of its
 * inverse that belongs to the wanted power. Because the matrix is symmetric, evaluating that
 * column as a polynomial at each time gives each point's weight. The weights are then scaled for
 * the derivative and the time unit. solve works on its own copy of the matrix.
 */
#include "motion/polynomial_weights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace trajid {

namespace {

using Matrix = std::array<std::array<double, kMostPolynomialDegree + 2>, kMostPolynomialDegree + 1>;

// Solves the n x n system in a (column n: right-hand side) by elimination with partial
// pivoting into z; false when singular.
bool solve(Matrix a, int n, std::array<double, kMostPolynomialDegree + 1>& z) {
  // The largest entry sets the scale of the singularity test, so the test holds whatever size the
  // sums have.
  double scale = 0.0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) scale = std::max(scale, std::fabs(a[r][c]));
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // A pivot below 1e-12 of that scale, or a NaN, counts as singular.
    if (!(std::fabs(a[pivot][c]) > 1e-12 * scale)) return false;
    // Whole rows are swapped, including the right-hand column.
    std::swap(a[c], a[pivot]);
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      // k runs up to n so that the right-hand column is eliminated with the rest.
      for (int k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  // Back substitution runs from the last row up; each z[r] needs the z values after it.
  for (int r = n - 1; r >= 0; --r) {
    double v = a[r][n];
    for (int k = r + 1; k < n; ++k) v -= a[r][k] * z[static_cast<std::size_t>(k)];
    z[static_cast<std::size_t>(r)] = v / a[r][r];
  }
  return true;
}

}  // namespace

void polynomial_weights(std::span<const double> taus, double scale, int degree, int derivative, PolynomialWeights& f) {
  f.valid = false;
  // The weights are sized to the times and zero-filled even when the result is invalid.
  f.weights.assign(taus.size(), 0.0);
  const int n = degree + 1;
  if (degree < 0 || degree > kMostPolynomialDegree || derivative < 0 || derivative > 2) return;
  // Fewer points than coefficients would leave the normal matrix singular, so such input is
  // rejected up front.
  if (static_cast<int>(taus.size()) < n || derivative > degree) return;
  std::array<double, 2 * kMostPolynomialDegree + 1> sums{};
  for (const double tau : taus) {
    double p = 1.0;
    // sums[k] is the sum of (tau / scale)^k for k up to 2 x degree; a cubic needs powers 0 to 6.
    for (int k = 0; k <= 2 * degree; ++k, p *= tau / scale) sums[static_cast<std::size_t>(k)] += p;
  }
  // the row of the inverse that gives the coefficient of the derivative's power
  Matrix a{};
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) a[r][c] = sums[static_cast<std::size_t>(r + c)];
    a[r][n] = r == derivative ? 1.0 : 0.0;
  }
  std::array<double, kMostPolynomialDegree + 1> z{};
  if (!solve(a, n, z)) return;
  // the derivative is derivative! times its coefficient, per scale^derivative
  const double factor = (derivative == 2 ? 2.0 : 1.0) / std::pow(scale, derivative);
  double squares = 0.0;
  for (std::size_t j = 0; j < taus.size(); ++j) {
    double p = 1.0, w = 0.0;
    for (int m = 0; m < n; ++m, p *= taus[j] / scale) w += z[static_cast<std::size_t>(m)] * p;
    f.weights[j] = w * factor;
    squares += f.weights[j] * f.weights[j];
  }
  // With independent noise of the same size at each point, the result's standard deviation is the
  // root of the sum of the squared weights, in units of that noise.
  f.noise_gain = std::sqrt(squares);
  f.valid = std::isfinite(f.noise_gain);
}

}  // namespace trajid
