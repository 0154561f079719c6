// Chains of centroids, the paths followed on beyond them, and the expected error of a
// fitted trajectory judged on such paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "motion/chain_search.h"
#include "motion/fit_error.h"
#include "motion/followed_paths.h"

namespace trajid::test {
namespace {

// Particles on a jittered lattice in a 400 x 400 field (no two paths alike), each moving
// by (3, 1) a frame over frames 1..12, and a pair 0.3 pixels apart moving side by side;
// ordered by frame, with the particle of each centroid.
struct Lattice {
  std::vector<float> x, y;
  std::vector<std::int32_t> frame, particle;
  CentroidColumns view() const { return {x, y, frame}; }
};

Lattice lattice(std::int32_t frames) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> jitter(-12.0f, 12.0f);
  std::vector<std::pair<float, float>> start;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      start.emplace_back(30.0f + 50.0f * i + jitter(random), 30.0f + 50.0f * j + jitter(random));
  start[24] = {200.0f, 200.0f};
  start.emplace_back(200.0f, 200.3f);  // beside particle 24
  Lattice l;
  for (std::int32_t f = 1; f <= frames; ++f)
    for (std::size_t p = 0; p < start.size(); ++p) {
      l.x.push_back(start[p].first + 3.0f * static_cast<float>(f));
      l.y.push_back(start[p].second + 1.0f * static_cast<float>(f));
      l.frame.push_back(f);
      l.particle.push_back(static_cast<std::int32_t>(p));
    }
  return l;
}

Params field() {
  Params par;
  par.x_pixels = par.y_pixels = 400.0f;
  return par;
}

TEST(ChainSearch, ClearChainsStayOnTheirParticleAndSideBySidePairsAreAmbiguous) {
  const Lattice l = lattice(12);
  const ChainMeasurement m = measure_chains(l.view(), field(), 100000);
  ASSERT_EQ(m.frames.lo, 1);
  ASSERT_EQ(m.frames.hi, 12);
  EXPECT_EQ(m.centroids_per_frame, 50.0f);
  EXPECT_EQ(m.tried, 8 * 50);  // every centroid of the frames with four after them
  EXPECT_EQ(m.ambiguous, 8 * 2);
  EXPECT_EQ(m.chains.size(), 8u * 48u);
  for (const Chain& ch : m.chains) {
    const std::int32_t p = l.particle[static_cast<std::size_t>(ch.ids[0])];
    EXPECT_TRUE(p != 24 && p != 49);  // not the side-by-side pair
    for (std::size_t k = 0; k < ch.ids.size(); ++k) {
      EXPECT_EQ(l.particle[static_cast<std::size_t>(ch.ids[k])], p);
      EXPECT_EQ(l.frame[static_cast<std::size_t>(ch.ids[k])],
                l.frame[static_cast<std::size_t>(ch.ids[0])] + static_cast<std::int32_t>(k));
    }
    EXPECT_NEAR(ch.step, std::sqrt(10.0f), 1e-4f);
    EXPECT_NEAR(ch.ratio, 2.0f, 1e-4f);
    EXPECT_LT(ch.kink, 1e-3f);
  }

  // followed on to the last frame, or as far as the longest path allows
  for (const std::int64_t longest : {100, 6}) {
    SCOPED_TRACE(longest);
    const FollowedPaths paths = follow_paths(l.view(), m, longest);
    ASSERT_GT(paths.count(), 0u);
    for (std::size_t k = 0; k < paths.count(); ++k) {
      const std::size_t first = paths.begin[k], n = paths.begin[k + 1] - first;
      std::size_t b = 0;  // the path's first centroid
      while (b < l.x.size() && !(l.x[b] == paths.x[first] && l.y[b] == paths.y[first])) ++b;
      ASSERT_LT(b, l.x.size());
      const std::int64_t to_last = 12 - l.frame[b] + 1;
      EXPECT_EQ(static_cast<std::int64_t>(n), std::min(longest, to_last));
      for (std::size_t i = 1; i < n; ++i) {
        EXPECT_NEAR(paths.x[first + i] - paths.x[first + i - 1], 3.0, 1e-4);
        EXPECT_NEAR(paths.y[first + i] - paths.y[first + i - 1], 1.0, 1e-4);
      }
    }
    EXPECT_LT(noise_of_paths(paths), 1e-3);
  }

  // frames out of order, or no centroids: nothing measured
  Lattice shuffled = l;
  std::swap(shuffled.frame.front(), shuffled.frame.back());
  EXPECT_LT(measure_chains(shuffled.view(), field(), 100000).frames.hi, 1);
  EXPECT_EQ(measure_position_noise(shuffled.view(), field()), 0.0);
  EXPECT_EQ(measure_position_noise(CentroidColumns{}, field()), 0.0);
}

// 60 paths of 64 points (pixels): x = 2t + bend t^2, y = 0.5t, with Gaussian noise.
FollowedPaths bent_paths(double bend, double noise) {
  std::mt19937 random(5);
  std::normal_distribution<double> jitter(0.0, noise > 0.0 ? noise : 1.0);
  FollowedPaths p;
  for (int k = 0; k < 60; ++k) {
    for (int i = 0; i < 64; ++i) {
      const double t = i;
      p.x.push_back(10.0 * k + 2.0 * t + bend * t * t + (noise > 0.0 ? jitter(random) : 0.0));
      p.y.push_back(0.5 * t + (noise > 0.0 ? jitter(random) : 0.0));
    }
    p.begin.push_back(p.x.size());
  }
  return p;
}

double expected(const std::vector<FitErrorEstimate>& errors, std::int32_t length, std::int32_t coefficients) {
  for (const FitErrorEstimate& e : errors)
    if (e.length == length && e.coefficients == coefficients) return e.expected;
  ADD_FAILURE() << "no estimate for " << length << " points, " << coefficients << " coefficients";
  return -1.0;
}

TEST(FitError, BiasOfTooFewCoefficientsAndNoiseOfTooMany) {
  // lengths up to 64 points (enough stretches of each), every count of coefficients
  const std::vector<FitErrorEstimate> straight = fit_errors(bent_paths(0.0, 0.0), 0.0);
  ASSERT_EQ(straight.size(), 7u * (kMostCoefficients - kFewestCoefficients + 1));
  EXPECT_EQ(straight.back().length, 64);
  EXPECT_EQ(straight.back().stretches, 60);
  for (const FitErrorEstimate& e : straight) EXPECT_LT(e.expected, 1e-9);

  // a bending path: a line misses the bend, a parabola follows it
  const std::vector<FitErrorEstimate> bent = fit_errors(bent_paths(0.02, 0.0), 0.0);
  EXPECT_GT(expected(bent, 32, 2), 0.05);
  EXPECT_LT(expected(bent, 32, 3), 1e-9);
  EXPECT_GT(expected(bent, 64, 2), expected(bent, 32, 2));

  // noise: each coefficient more lets more of it through, a longer trajectory less
  const std::vector<FitErrorEstimate> noisy = fit_errors(bent_paths(0.0, 0.2), 0.2);
  for (int m = kFewestCoefficients; m < kMostCoefficients; ++m)
    EXPECT_LT(expected(noisy, 32, m), expected(noisy, 32, m + 1)) << m;
  EXPECT_LT(expected(noisy, 64, 3), expected(noisy, 16, 3));

  // a recording too short for any length: none
  FollowedPaths few = bent_paths(0.0, 0.0);
  few.begin.resize(4);  // three paths: 24 stretches of the shortest length
  EXPECT_TRUE(fit_errors(few, 0.0).empty());
}

TEST(FitError, FitsTheSpeedReportSolvesInFloats) {
  const struct {
    std::int64_t n;
    int m;
    bool fits;
  } cases[] = {{64, 7, true}, {256, 6, true}, {256, 7, false}, {128, 8, false}, {1, 7, true}};
  for (const auto& c : cases) EXPECT_EQ(fit_in_float(c.n, c.m), c.fits) << c.n << " points, " << c.m;
}

}  // namespace
}  // namespace trajid::test
