// What the motion layer measures on positions: the prediction of the next position and
// the departure from it, percentiles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "motion/next_position.h"
#include "motion/percentile.h"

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

}  // namespace
}  // namespace trajid::test
