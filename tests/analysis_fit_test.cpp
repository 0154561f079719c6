/*
 * Tests polynomial_curve_fit and index_power on 1-based arrays. Small known fits check the mean,
 * an exact quadratic, interpolation and a least-squares line. Other tests show that the fit adds
 * into its output and ends the run beyond the reserved n or m. A further test requires bit-for-bit
 * agreement with literal_fit, a normal-equation solution built here, over random walks sharing one
 * FitWork. The last test covers fewer points than coefficients.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/poly_fit.h"
#include "common/fatal.h"

namespace trajid {
namespace {

// samples / fitted as the fit takes them: 1-based, entry 0 unused
std::vector<float> one_based(std::initializer_list<float> values) {
  // The leading 0 puts the first value at index 1.
  std::vector<float> v{0.0f};
  v.insert(v.end(), values);
  return v;
}

std::vector<float> fit(FitWork& w, const std::vector<float>& samples, std::int32_t m) {
  std::vector<float> fitted(samples.size(), 0.0f);
  // n is samples.size() - 1, since entry 0 is not a sample.
  polynomial_curve_fit(w, samples.data(), fitted.data(), static_cast<std::int32_t>(samples.size() - 1), m);
  return fitted;
}

TEST(PolynomialFit, KnownFits) {
  struct Case {
    const char* what;
    std::vector<float> samples;
    std::int32_t m;
    std::vector<float> expected;
    float tolerance;  // 0: exact
  };
  // Least-squares line case: y 1, 3, 2, 6 at t 1..4 have mean t 2.5 and mean y 3, so the slope is
  // 7 / 5 = 1.4 and the intercept is -0.5, giving 0.9, 2.3, 3.7, 5.1.
  const std::vector<Case> cases = {
      {"m = 1 gives the mean", one_based({3, 5, 4}), 1, one_based({4, 4, 4}), 0.0f},
      {"m = 3 reproduces t^2", one_based({1, 4, 9, 16, 25}), 3, one_based({1, 4, 9, 16, 25}), 0.0f},
      {"n = m = 3 interpolates", one_based({10, 20, 15}), 3, one_based({10, 20, 15}), 1e-4f},
      {"m = 2 is the least-squares line", one_based({1, 3, 2, 6}), 2, one_based({0.9f, 2.3f, 3.7f, 5.1f}), 1e-5f},
      {"m = 0 leaves fitted unchanged", one_based({7, 8, 9}), 0, one_based({0, 0, 0}), 0.0f},
  };
  FitWork w;
  // Room for n up to 10 and m up to 3, enough for every case.
  w.reserve(10, 3);
  for (const Case& c : cases) {
    const std::vector<float> got = fit(w, c.samples, c.m);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 1; i < got.size(); ++i) {
      if (c.tolerance == 0.0f)
        EXPECT_EQ(got[i], c.expected[i]) << c.what << ", point " << i;
      else
        EXPECT_NEAR(got[i], c.expected[i], c.tolerance) << c.what << ", point " << i;
    }
  }
}

TEST(PolynomialFit, AddsIntoTheFittedArray) {
  FitWork w;
  w.reserve(3, 1);
  const std::vector<float> samples = one_based({3, 5, 4});
  std::vector<float> fitted(4, 0.0f);
  polynomial_curve_fit(w, samples.data(), fitted.data(), 3, 1);
  // A second fit of the same samples adds again: the mean 4 twice gives 8 at each point.
  polynomial_curve_fit(w, samples.data(), fitted.data(), 3, 1);
  EXPECT_EQ(fitted, one_based({8, 8, 8}));
  // n <= 0 adds nothing
  polynomial_curve_fit(w, samples.data(), fitted.data(), 0, 1);
  EXPECT_EQ(fitted, one_based({8, 8, 8}));
}

TEST(PolynomialFit, BeyondTheReservedCapacityEndsTheRun) {
  FitWork w;
  w.reserve(3, 2);
  const std::vector<float> samples = one_based({1, 2, 3, 4});
  std::vector<float> fitted(5, 0.0f);
  // n 4 exceeds the reserved 3, and m 3 exceeds the reserved 2; each raises FatalError.
  EXPECT_THROW(polynomial_curve_fit(w, samples.data(), fitted.data(), 4, 2), FatalError);
  EXPECT_THROW(polynomial_curve_fit(w, samples.data(), fitted.data(), 3, 3), FatalError);
}

TEST(PolynomialFit, PowersAreRoundedOnceFromDouble) {
  EXPECT_EQ(index_power(5.0f, 0), 1.0f);
  EXPECT_EQ(index_power(5.0f, 1), 5.0f);
  // 7^18 = 1628413597910449 < 2^53 is exact in double; the float is its one rounding
  EXPECT_EQ(index_power(7.0f, 18), static_cast<float>(1628413597910449.0));
  // 3^35 = 50031545098999707 > 2^53: the last product rounds in double, then once more to float
  EXPECT_EQ(index_power(3.0f, 35), static_cast<float>(50031545098999707.0));
  // beyond the float range: infinite, with no undefined conversion
  EXPECT_EQ(index_power(50000.0f, 998), INFINITY);
  // 2^127 is the largest power of two a float holds; 2^128 overflows to infinity.
  EXPECT_EQ(index_power(2.0f, 127), 0x1p127f);
  EXPECT_EQ(index_power(2.0f, 128), INFINITY);
}

// The fit as first formulated: full basis and transposed basis, the augmented normal
// matrix decomposed with its right-hand side as one more column. The fit must give the
// same bits.
std::vector<float> literal_fit(const std::vector<float>& samples, std::int32_t m) {
  const auto n = static_cast<std::int32_t>(samples.size() - 1);
  // B(i,k) = i^(k-1) and its transpose are filled separately, each column-major through the
  // lambdas.
  std::vector<float> B(static_cast<std::size_t>(n * m)), BT(static_cast<std::size_t>(m * n));
  auto b = [&](int i, int k) -> float& { return B[static_cast<std::size_t>((k - 1) * n + (i - 1))]; };
  auto bt = [&](int k, int i) -> float& { return BT[static_cast<std::size_t>((i - 1) * m + (k - 1))]; };
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= m; ++k) b(i, k) = k == 1 ? 1.0f : index_power(static_cast<float>(i), k - 1);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= m; ++k) bt(k, i) = k == 1 ? 1.0f : index_power(static_cast<float>(i), k - 1);
  std::vector<float> Nm(static_cast<std::size_t>(m * (m + 1)), 0.0f);
  auto N = [&](int r, int c) -> float& { return Nm[static_cast<std::size_t>((c - 1) * m + (r - 1))]; };
  // N = BT·B is summed over i for each (k, j); the order of these float additions fixes the bits
  // compared.
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= m; ++k) N(k, j) = N(k, j) + bt(k, i) * b(i, j);
  std::vector<float> rhs(static_cast<std::size_t>(m + 1), 0.0f);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= m; ++k) rhs[static_cast<std::size_t>(k)] = rhs[static_cast<std::size_t>(k)] + bt(k, i) * samples[static_cast<std::size_t>(i)];
  // BT·samples becomes column m + 1, so the decomposition carries the right-hand side along.
  for (int k = 1; k <= m; ++k) N(k, m + 1) = rhs[static_cast<std::size_t>(k)];
  // The first row, right-hand column included, is divided by the pivot N(1,1).
  for (int c = 2; c <= m + 1; ++c) N(1, c) = N(1, c) / N(1, 1);
  // Column j below the diagonal loses its products with earlier columns; row j to the right loses
  // its own and is divided by N(j,j), with no check for a zero pivot.
  for (int j = 2; j <= m; ++j) {
    for (int i = j; i <= m; ++i) {
      float s = 0.0f;
      for (int k = 1; k < j; ++k) s = s + N(i, k) * N(k, j);
      N(i, j) = N(i, j) - s;
    }
    for (int c = j + 1; c <= m + 1; ++c) {
      float s = 0.0f;
      for (int k = 1; k < j; ++k) s = s + N(j, k) * N(k, c);
      N(j, c) = (N(j, c) - s) / N(j, j);
    }
  }
  std::vector<float> a(static_cast<std::size_t>(m + 1));
  // Back substitution on the unit upper triangle: a(m) is the last transformed right-hand side,
  // and each earlier coefficient subtracts the known ones.
  a[static_cast<std::size_t>(m)] = N(m, m + 1);
  for (int i = m - 1; i >= 1; --i) {
    float s = 0.0f;
    for (int k = i + 1; k <= m; ++k) s = s + N(i, k) * a[static_cast<std::size_t>(k)];
    a[static_cast<std::size_t>(i)] = N(i, m + 1) - s;
  }
  std::vector<float> fitted(samples.size(), 0.0f);
  for (int i = 1; i <= n; ++i) {
    // Starts from the value already in fitted, as polynomial_curve_fit adds into its array.
    float s = fitted[static_cast<std::size_t>(i)];
    for (int k = 1; k <= m; ++k) s = s + b(i, k) * a[static_cast<std::size_t>(k)];
    fitted[static_cast<std::size_t>(i)] = s;
  }
  return fitted;
}

bool same_bits(float a, float b) {
  // Equal bit patterns, or both NaN whatever their payloads; +0 and -0 count as different.
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

TEST(PolynomialFit, BitForBitTheLiteralMethod) {
  // One work store for every call, as in a run: x and y of one trajectory share (n, m),
  // later trajectories change n, and a shorter one reuses the basis rows already filled.
  FitWork w;
  // Reserved once for the largest n, 400, and m, 8.
  w.reserve(400, 8);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> step(-3.0f, 3.0f);
  struct Shape {
    std::int32_t n, m;
  };
  // Includes n below m (3 points, 5 to 8 coefficients), where both methods must agree even on NaN.
  for (const Shape s : {Shape{5, 1}, Shape{40, 2}, Shape{40, 3}, Shape{400, 3}, Shape{17, 4}, Shape{60, 7},
                        Shape{8, 5}, Shape{3, 5}, Shape{3, 7}, Shape{3, 8}}) {
    for (int coordinate = 0; coordinate < 2; ++coordinate) {
      std::vector<float> samples(static_cast<std::size_t>(s.n + 1), 0.0f);
      float pos = coordinate == 0 ? 120.5f : 333.25f;
      // A random walk from a fixed start, steps up to 3 either way; the fixed seed repeats the
      // samples each run.
      for (int i = 1; i <= s.n; ++i) samples[static_cast<std::size_t>(i)] = pos += step(rng);
      const std::vector<float> expected = literal_fit(samples, s.m);
      const std::vector<float> got = fit(w, samples, s.m);
      for (int i = 1; i <= s.n; ++i)
        ASSERT_TRUE(same_bits(got[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]))
            << "n=" << s.n << " m=" << s.m << " point " << i << ": " << got[static_cast<std::size_t>(i)] << " vs "
            << expected[static_cast<std::size_t>(i)];
    }
  }
}

TEST(PolynomialFit, FewerPointsThanCoefficientsGoOnWithoutACheck) {
  FitWork w;
  w.reserve(3, 8);
  // round-off pivots: the system is solved all the same, here back to the samples
  const std::vector<float> solved = fit(w, one_based({100, 104, 106}), 5);
  for (std::size_t i = 1; i < solved.size(); ++i) EXPECT_NEAR(solved[i], one_based({100, 104, 106})[i], 1e-3f);
  // an exact zero pivot: not a number everywhere, added as it comes
  for (float v : fit(w, one_based({100, 104, 106}), 8)) EXPECT_TRUE(v == 0.0f || std::isnan(v));
  // Point 1 must be NaN, so a result of all zeros does not pass.
  EXPECT_TRUE(std::isnan(fit(w, one_based({100, 104, 106}), 8)[1]));
}

}  // namespace
}  // namespace trajid
