// What the motion layer measures on positions: the prediction of the next position and
// the departure from it, percentiles, the positions' noise, the position a polynomial
// through the points before predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "motion/descendant_cosine.h"
#include "motion/next_position.h"
#include "motion/percentile.h"
#include "motion/position_noise.h"
#include "motion/position_prediction.h"

namespace trajid::test {
namespace {

// The imaginary centroids of the search are 2 p1 - p0 rounded once to 32 bits. In these
// cases p1 + (p1 - p0) rounds twice and ends one unit away.
TEST(NextPosition, PredictionRoundsOnceInFloatsAndNotAtAllInDoubles) {
  const struct {
    Point p0, p1;
  } cases[] = {{{224.897476f, 965.929199f}, {487.798187f, 252.534927f}},
               {{344.766602f, 1053.67847f}, {102.080894f, 452.966644f}},
               {{-0.1f, 3.0e7f}, {0.3f, -3.0e7f}}};
  for (const auto& c : cases) {
    const Point next = predict_next(c.p0, c.p1);
    const Position exact = predict_next_exact(c.p0, c.p1);
    EXPECT_EQ(exact.x, 2.0 * static_cast<double>(c.p1.x) - static_cast<double>(c.p0.x));
    EXPECT_EQ(exact.y, 2.0 * static_cast<double>(c.p1.y) - static_cast<double>(c.p0.y));
    EXPECT_EQ(next.x, static_cast<float>(exact.x));
    EXPECT_EQ(next.y, static_cast<float>(exact.y));
  }
  volatile float step = 487.798187f - 224.897476f;  // as p1 + (p1 - p0) would round
  EXPECT_NE(predict_next({224.897476f, 0.0f}, {487.798187f, 0.0f}).x, 487.798187f + step);
}

TEST(NextPosition, DepartureIsTheDistanceFromThePrediction) {
  const Point p0{10.0f, 20.0f}, p1{13.0f, 24.0f};  // predicts (16, 28)
  const struct {
    Point p;
    double distance;
  } cases[] = {{{16.0f, 28.0f}, 0.0}, {{19.0f, 32.0f}, 5.0}, {{16.0f, 27.5f}, 0.5}, {{10.0f, 20.0f}, 10.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(departure(p0, p1, c.p), c.distance);
    EXPECT_EQ(departure_squared(p0, p1, c.p), c.distance * c.distance);
  }
  // backwards in time: p1, p0 predict the point before p0
  EXPECT_EQ(departure(p1, p0, {7.0f, 16.0f}), 0.0);
}

// The law of cosines on the three distances, with a distance too small to divide by
// taken as 1e-4.
TEST(DescendantCosine, AngleAtTheFirstPointFromTheThreeDistances) {
  const struct {
    float d01, d0c, d1c, cosine;
  } cases[] = {{3.0f, 4.0f, 5.0f, 0.0f},   // right angle
               {1.0f, 2.0f, 1.0f, 1.0f},   // straight on
               {1.0f, 1.0f, 2.0f, -1.0f},  // straight back
               {2.0f, 2.0f, 2.0f, 0.5f},   // 60 degrees
               {0.0f, 0.0f, 0.0f, 0.5f}};  // all three on one point: three sides of 1e-4, not 0 / 0
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(descendant_cosine(c.d01, c.d0c, c.d1c), c.cosine) << c.d01 << " " << c.d0c << " " << c.d1c;
}

TEST(Percentile, NearestRankOfSortedSamplesAndRanksOfUnsortedOnes) {
  const std::vector<float> sorted{1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  const struct {
    double p;
    float value;
  } cases[] = {{0.0, 1.0f}, {12.4, 1.0f}, {12.5, 2.0f}, {37.5, 3.0f}, {50.0, 3.0f}, {99.0, 5.0f}, {100.0, 5.0f}};
  for (const auto& c : cases) EXPECT_EQ(percentile(sorted, c.p), c.value) << c.p;
  EXPECT_EQ(percentile({}, 50.0), 0.0f);

  std::vector<double> v{9, 3, 7, 1, 5, 8, 2, 6, 4, 10};
  EXPECT_EQ(upper_median(v), 6.0);                 // rank 5 of 10
  EXPECT_EQ(quantile_rounded_down(v, 0.95), 9.0);  // rank 8.55 -> 8
  EXPECT_EQ(quantile_rounded_down(v, 1.0), 10.0);
  EXPECT_EQ(select_rank(v, 0), 1.0);
  std::vector<double> one{4.0};
  EXPECT_EQ(upper_median(one), 4.0);
}

// Frames 1..n of a bending, speeding path with Gaussian noise of sd in x and in y.
std::vector<TrackSample> noisy_path(int n, double sd, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sd);
  std::vector<TrackSample> s;
  for (int f = 1; f <= n; ++f) {
    const double t = f;
    s.push_back({f, 100.0 + 3.0 * t + 0.01 * t * t + noise(random), 200.0 - 2.0 * t + noise(random), true});
  }
  return s;
}

TEST(PositionNoise, ThirdDifferencesOfMeasuredRunsGiveTheNoise) {
  for (const double sd : {0.05, 0.3}) {
    SCOPED_TRACE(sd);
    std::vector<TrackSample> s = noisy_path(600, sd, 3);
    EXPECT_NEAR(measured_position_noise(s), sd, 0.1 * sd);
    // bridging points and jumps to other particles: runs across them are left out, a few
    // jumps do not move the median
    for (std::size_t i = 10; i < s.size(); i += 25) s[i].measured = false, s[i].x += 50.0;
    for (std::size_t i = 17; i < s.size(); i += 60) s[i].x += 30.0;
    EXPECT_NEAR(measured_position_noise(s), sd, 0.15 * sd);
  }
  // a parabola has no third differences; fewer than eight runs of four measure nothing
  std::vector<TrackSample> parabola = noisy_path(20, 0.0, 3);
  EXPECT_LT(measured_position_noise(parabola), 1e-12);
  std::vector<TrackSample> few = noisy_path(11, 0.5, 3);  // eight runs
  EXPECT_GT(measured_position_noise(few), 0.0);
  few.pop_back();
  EXPECT_EQ(measured_position_noise(few), 0.0);
  std::vector<TrackSample> gaps;  // every fourth frame missed: no four successive frames
  for (const TrackSample& p : noisy_path(80, 0.5, 3))
    if (p.frame % 4 != 0) gaps.push_back(p);
  EXPECT_EQ(measured_position_noise(gaps), 0.0);
  ThirdDifferences none;
  EXPECT_EQ(none.noise(), 0.0);
}

// Points of the path x = 5 + 2t - 0.5t^2 + 0.01t^3, y = -x, at the frames given.
std::vector<TrackSample> cubic_points(std::initializer_list<std::int64_t> frames, int degree) {
  std::vector<TrackSample> s;
  for (const std::int64_t f : frames) {
    const double t = static_cast<double>(f);
    double x = 5.0 + 2.0 * t;
    if (degree >= 2) x -= 0.5 * t * t;
    if (degree >= 3) x += 0.01 * t * t * t;
    s.push_back({f, x, -x, true});
  }
  return s;
}

TEST(PositionPrediction, PolynomialThroughThePointsBeforeIsExactOnItsOwnDegree) {
  const struct {
    int degree;
    std::initializer_list<std::int64_t> frames;
    std::int64_t at;
    double gain;                                  // 0: not checked
  } cases[] = {{1, {9, 10}, 11, std::sqrt(5.0)},  // 2 p1 - p0
               {2, {1, 2, 3, 5, 8}, 9, 0.0},
               {3, {-4, -3, -2, -1, 0, 1}, 2, 0.0},
               {3, {2, 4, 6, 8}, 1, 0.0}};  // backwards, across gaps
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degree);
    const std::vector<TrackSample> points = cubic_points(c.frames, c.degree);
    const PositionPrediction p = predict_position(points, c.at, c.degree);
    const double truth = cubic_points({c.at}, c.degree)[0].x;
    ASSERT_TRUE(p.valid);
    EXPECT_NEAR(p.x, truth, 1e-9 * std::fabs(truth) + 1e-9);
    EXPECT_NEAR(p.y, -truth, 1e-9 * std::fabs(truth) + 1e-9);
    if (c.gain > 0.0) {
      EXPECT_NEAR(p.gain, c.gain, 1e-12);
    }
  }
  // a bridging point weighs nothing; too few measured points or the same frame twice: no prediction
  std::vector<TrackSample> points = cubic_points({1, 2, 3}, 2);
  points[1].measured = false;
  points[1].x = 1e6;
  EXPECT_NEAR(predict_position(points, 4, 1).x, cubic_points({1, 3}, 2)[1].x * 1.5 - cubic_points({1}, 2)[0].x * 0.5,
              1e-9);
  EXPECT_FALSE(predict_position(points, 4, 2).valid);
  EXPECT_FALSE(predict_position(cubic_points({3, 3, 3}, 1), 4, 1).valid);
  EXPECT_FALSE(predict_position(cubic_points({1, 2, 3, 4, 5}, 1), 6, 4).valid);
}

}  // namespace
}  // namespace trajid::test
