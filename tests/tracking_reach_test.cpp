// The indexed scan offers a test only the centroids inside the test's reach. Every
// centroid the exact test accepts must lie inside it: a change to a test that widens what
// it accepts without widening its reach fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "tracking/dsa_test.h"
#include "tracking/progenitor_scan.h"
#include "tracking_harness.h"

namespace trajid {
namespace {

using test::C;
using test::TrackingHarness;

float uniform(std::mt19937& rng, float lo, float hi) {
  return lo + (hi - lo) * static_cast<float>(rng() % 100000u) / 100000.0f;
}

// Centroids of one frame scattered around (100, 100), some on a grid so that points
// exactly on a circle of the tests occur.
std::vector<C> scattered(std::mt19937& rng, int frame, int n) {
  std::vector<C> out;
  for (int i = 0; i < n; ++i) out.push_back({uniform(rng, 60.0f, 140.0f), uniform(rng, 60.0f, 140.0f), frame});
  for (int gx = 0; gx <= 8; ++gx)
    for (int gy = 0; gy <= 8; ++gy) out.push_back({80.0f + 5.0f * gx, 80.0f + 5.0f * gy, frame});
  return out;
}

bool offered(const std::vector<std::int32_t>& list, std::int32_t c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

bool offered(const std::vector<Offer>& list, std::int32_t c) {
  return std::any_of(list.begin(), list.end(), [c](const Offer& o) { return o.number == c; });
}

TEST(SearchReach, EveryCentroidTheDsaTestAcceptsIsOffered) {
  std::mt19937 rng(7);
  TrackingHarness h;
  const std::vector<C> frame = scattered(rng, 1, 150);
  h.load(frame, 1);
  const auto n = static_cast<std::int32_t>(frame.size());
  const CentroidTable& ct = h.data().centroids;
  std::vector<std::int32_t> list;
  std::vector<Offer> offers;
  int accepted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Params& par = h.par();
    par.use_additional_exogenous_criteria_for_real_trajs = trial % 3 == 0 ? "Yes" : "No ";
    par.max_distance_between_cent_of_a_traj = uniform(rng, 5.0f, 60.0f);
    par.distance_to_detect_very_slow_particles = trial % 2 == 0 ? 0.0f : uniform(rng, 0.0f, 8.0f);
    const Point p0{uniform(rng, 70.0f, 130.0f), uniform(rng, 70.0f, 130.0f)};
    // steps of every length down to none; every fifth trial the step and p0 lie on the
    // grid of centroids, which puts centroids on the edges of the search area
    const float step = trial % 7 == 0 ? uniform(rng, 0.0f, 0.01f) : 15.0f;
    Point p1{p0.x + uniform(rng, -step, step), p0.y + uniform(rng, -step, step)};
    Point from = p0;
    if (trial % 5 == 0) {
      from = {80.0f + 5.0f * static_cast<float>(rng() % 9), 80.0f + 5.0f * static_cast<float>(rng() % 9)};
      p1 = {from.x + 5.0f * static_cast<float>(rng() % 3) - 5.0f, from.y + 5.0f * static_cast<float>(rng() % 3)};
    }
    // Acc_min beyond 2 leaves no inner radius; search angles from none to a half turn
    const float acc_min = uniform(rng, 0.0f, 2.5f), acc_max = uniform(rng, 0.0f, 1.0f);
    const float angles[] = {uniform(rng, 0.0f, 0.02f), uniform(rng, 0.05f, 1.6f), uniform(rng, 0.05f, 3.2f)};
    const float angle = angles[trial % 3];

    std::vector<Disc> discs{dsa_reach(from, p1, acc_min, acc_max, angle)};
    if (par.distance_to_detect_very_slow_particles > 0.0f)
      discs.push_back(slow_particle_reach(p1, par.distance_to_detect_very_slow_particles));
    h.search().scan.candidates(1, 1, discs, list);
    h.search().scan.offers(1, discs, offers);
    for (std::int32_t c = 1; c <= n; ++c) {
      const DsaInput in{0, 0, c, from, p1, ct.point(c), acc_min, acc_max, angle};
      if (!search_DSA(par, nullptr, in)) continue;
      ++accepted;
      EXPECT_TRUE(offered(list, c)) << "trial " << trial << ": centroid " << c << " accepted but not offered";
      EXPECT_TRUE(offered(offers, c)) << "trial " << trial << ": centroid " << c << " accepted but not offered";
    }
    // the tree grower takes the smallest passing number from the offers: each once
    for (std::size_t i = 0; i < offers.size(); ++i)
      for (std::size_t j = i + 1; j < offers.size(); ++j) ASSERT_NE(offers[i].number, offers[j].number);
  }
  EXPECT_GT(accepted, 1000);  // the cases do exercise the test
}

TEST(SearchReach, EveryFirstDescendantThePsaTestAcceptsIsOffered) {
  std::mt19937 rng(11);
  TrackingHarness h;
  std::vector<C> centroids = scattered(rng, 1, 30);
  const auto progenitors = static_cast<std::int32_t>(centroids.size());
  for (const C& c : scattered(rng, 2, 100)) centroids.push_back(c);
  centroids.push_back(centroids.front());  // a descendant on a progenitor
  centroids.back().frame = 2;
  h.load(centroids, 2);
  const auto n = static_cast<std::int32_t>(centroids.size());
  std::vector<std::int32_t> list;
  int accepted = 0;
  for (const char* criteria : {"No ", "Yes"}) {
    h.par().use_additional_exogenous_criteria_for_real_trajs = criteria;
    h.par().max_distance_between_cent_of_a_traj = 30.0f;
    for (const float r_max : {-1.0f, 0.0f, 5.0f, 12.5f, 40.0f}) {
      h.search().level.r_max = r_max;
      for (std::int32_t p = 1; p <= progenitors; ++p) {
        const Disc psa = psa_reach(h.data().centroids.point(p), r_max);
        h.search().scan.candidates(2, progenitors + 1, {&psa, 1}, list);
        for (std::int32_t d = progenitors + 1; d <= n; ++d) {
          if (!PSA_test(h.search(), p, d)) continue;
          ++accepted;
          EXPECT_TRUE(offered(list, d)) << "r_max " << r_max << ": p " << p << ", 1st_desc " << d;
        }
      }
    }
  }
  EXPECT_GT(accepted, 500);
}

// Claimed centroids and centroids without finite coordinates are offered by neither
// query; a disc without a finite bound offers the frame's free centroids.
TEST(SearchReach, ClaimedAndNonFiniteCentroidsAreNotOffered) {
  TrackingHarness h;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  h.load({{10.0f, 10.0f, 1}, {11.0f, 10.0f, 1}, {nan, 10.0f, 1}, {12.0f, 11.0f, 1}, {300.0f, 300.0f, 1}}, 1);
  Search& s = h.search();
  h.sink().hold(2);
  std::vector<std::int32_t> list;
  std::vector<Offer> offers;
  auto numbers = [&] {
    std::vector<std::int32_t> n;
    for (const Offer& o : offers) n.push_back(o.number);
    std::sort(n.begin(), n.end());
    return n;
  };
  const Disc near{{10.0f, 10.0f}, 5.0f};
  s.scan.candidates(1, 1, {&near, 1}, list);
  EXPECT_EQ(list, (std::vector<std::int32_t>{1, 4}));
  s.scan.candidates(1, 2, {&near, 1}, list);
  EXPECT_EQ(list, (std::vector<std::int32_t>{4}));
  s.scan.offers(1, {&near, 1}, offers);
  EXPECT_EQ(numbers(), (std::vector<std::int32_t>{1, 4}));
  const Disc unbounded{{nan, 0.0f}, 5.0f};
  s.scan.offers(1, {&unbounded, 1}, offers);
  EXPECT_EQ(numbers(), (std::vector<std::int32_t>{1, 3, 4, 5}));
  const Disc none{{10.0f, 10.0f}, -1.0f};
  s.scan.offers(1, {&none, 1}, offers);
  EXPECT_TRUE(offers.empty());
}

}  // namespace
}  // namespace trajid
