#include "motion/fit_error.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "motion/percentile.h"

namespace trajid {

namespace {

constexpr double kLargestPowerSum = 30.0;  // decimal exponent
// A length is judged from this many stretches at least.
constexpr std::int64_t kFewestStretches = 30;

// Polynomials of degree 0 to kMostCoefficients - 1 orthonormal over the points 0..n-1
// (column k: entries k * n to k * n + n - 1), and for each count of coefficients m the
// sum of the squared first differences of the first m columns.
struct OrthonormalBasis {
  std::vector<double> q;
  std::array<double, kMostCoefficients + 1> differences{};
};

OrthonormalBasis orthonormal_basis(std::size_t n) {
  OrthonormalBasis b;
  b.q.assign(n * kMostCoefficients, 0.0);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kMostCoefficients); ++k) {
    double* col = &b.q[k * n];
    for (std::size_t i = 0; i < n; ++i)
      col[i] = std::pow(2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0, static_cast<double>(k));
    for (int pass = 0; pass < 2; ++pass)  // Gram-Schmidt, twice for accuracy
      for (std::size_t j = 0; j < k; ++j) {
        const double* prev = &b.q[j * n];
        double dot = 0.0;
        for (std::size_t i = 0; i < n; ++i) dot += col[i] * prev[i];
        for (std::size_t i = 0; i < n; ++i) col[i] -= dot * prev[i];
      }
    double norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) norm += col[i] * col[i];
    norm = std::sqrt(norm);
    double diff = 0.0;
    for (std::size_t i = 0; i < n; ++i) col[i] /= norm;
    for (std::size_t i = 1; i < n; ++i) diff += (col[i] - col[i - 1]) * (col[i] - col[i - 1]);
    b.differences[k + 1] = b.differences[k] + diff;
  }
  return b;
}

// The expected relative error of the fitted speeds of one stretch of n points fitted with
// each count of coefficients (entry m - kFewestCoefficients): the residuals' first
// differences hold 2 sigma^2 per point and coordinate times the residuals' share of the
// differences; the noise of a fitted step along the path is sigma^2 times the fit's share.
void stretch_errors(const FollowedPaths& p, std::size_t from, std::size_t n, const OrthonormalBasis& b, double noise,
                    std::vector<std::vector<double>>& errors) {
  std::vector<double> rx(p.x.begin() + static_cast<std::ptrdiff_t>(from),
                         p.x.begin() + static_cast<std::ptrdiff_t>(from + n));
  std::vector<double> ry(p.y.begin() + static_cast<std::ptrdiff_t>(from),
                         p.y.begin() + static_cast<std::ptrdiff_t>(from + n));
  double path = 0.0;
  for (std::size_t i = 1; i < n; ++i) path += std::hypot(rx[i] - rx[i - 1], ry[i] - ry[i - 1]);
  const double step = path / static_cast<double>(n - 1);
  if (!(step > 0.0)) return;
  const double steps = static_cast<double>(n - 1), variance = noise * noise;
  for (int m = 1; m <= kMostCoefficients; ++m) {
    const double* col = &b.q[static_cast<std::size_t>(m - 1) * n];
    double ax = 0.0, ay = 0.0;
    for (std::size_t i = 0; i < n; ++i) ax += col[i] * rx[i], ay += col[i] * ry[i];
    for (std::size_t i = 0; i < n; ++i) rx[i] -= ax * col[i], ry[i] -= ay * col[i];
    if (m < kFewestCoefficients) continue;
    double d2 = 0.0;
    for (std::size_t i = 1; i < n; ++i) d2 += std::pow(rx[i] - rx[i - 1], 2) + std::pow(ry[i] - ry[i - 1], 2);
    const double fitted = b.differences[static_cast<std::size_t>(m)];
    const double bias2 = std::max(0.0, (d2 - 2.0 * variance * (2.0 * steps - fitted)) / steps);
    errors[static_cast<std::size_t>(m - kFewestCoefficients)].push_back(std::sqrt(bias2 + variance * fitted / steps) /
                                                                        step);
  }
}

}  // namespace

bool fit_in_float(std::int64_t n, int m) {
  return static_cast<double>(2 * m - 1) * std::log10(static_cast<double>(std::max<std::int64_t>(n, 2))) <=
         kLargestPowerSum;
}

std::vector<FitErrorEstimate> fit_errors(const FollowedPaths& p, double noise) {
  std::vector<FitErrorEstimate> out;
  for (const std::int32_t n : kFitLengths) {
    const OrthonormalBasis b = orthonormal_basis(static_cast<std::size_t>(n));
    std::vector<std::vector<double>> errors(kMostCoefficients - kFewestCoefficients + 1);
    std::int64_t stretches = 0;
    for (std::size_t k = 0; k < p.count(); ++k)
      for (std::size_t from = p.begin[k]; from + static_cast<std::size_t>(n) <= p.begin[k + 1];
           from += static_cast<std::size_t>(n), ++stretches)
        stretch_errors(p, from, static_cast<std::size_t>(n), b, noise, errors);
    if (stretches < kFewestStretches) break;
    for (std::size_t j = 0; j < errors.size(); ++j) {
      std::vector<double>& e = errors[j];
      if (e.empty() || !fit_in_float(n, static_cast<int>(j) + kFewestCoefficients)) continue;
      out.push_back({n, static_cast<std::int32_t>(j) + kFewestCoefficients, upper_median(e), stretches});
    }
  }
  return out;
}

}  // namespace trajid
