// The single-step tests of the identification: search levels, the first-descendant test,
// the descendant search area and the direction criteria.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tracking/direction_criteria.h"
#include "tracking/dsa_test.h"
#include "tracking/progenitor_scan.h"
#include "tracking/search_schedule.h"
#include "tracking_harness.h"

namespace trajid {
namespace {

std::vector<float> levels(float min_v, float max_v, float increments, float exponent) {
  Params p;
  p.min_search_velocity = min_v;
  p.max_search_velocity = max_v;
  p.no_increments = increments;
  p.exp_search = exponent;
  std::vector<float> out;
  SearchLevel l;
  if (!first_search_level(p, l)) return out;
  do {
    out.push_back(l.Vsearch);
    if (out.size() > 100) break;
  } while (next_search_level(p, l));
  return out;
}

TEST(SearchSchedule, LevelsRiseFromMinimumToMaximum) {
  const auto linear = levels(0.1f, 1.0f, 4.0f, 1.0f);
  ASSERT_EQ(linear.size(), 4u);
  EXPECT_FLOAT_EQ(linear[1], 0.4f);
  EXPECT_FLOAT_EQ(linear[2], 0.7f);
  EXPECT_EQ(linear[3], 1.0f);  // reached exactly at the last level
  const auto squared = levels(0.1f, 1.0f, 4.0f, 2.0f);
  ASSERT_EQ(squared.size(), 4u);
  EXPECT_FLOAT_EQ(squared[1], 0.2f);
  EXPECT_FLOAT_EQ(squared[2], 0.5f);
  EXPECT_EQ(levels(0.1f, 1.0f, 1.0f, 1.0f), std::vector<float>{0.1f});  // one increment: one level
  EXPECT_TRUE(levels(1.0f, 0.5f, 4.0f, 1.0f).empty());                  // maximum below minimum
}

TEST(SearchSchedule, LevelValuesEnlargementsAndReduction) {
  test::TrackingHarness h;
  Params& p = h.par();
  p.min_search_velocity = 0.1f;
  p.max_search_velocity = 1.1f;
  p.min_traj_length_start = 5;
  p.min_traj_length_end = 20;
  p.max_traj_length_start = 100;
  p.max_traj_length_end = 100;
  p.exp_decay_base = 10.0f;
  p.search_angle_start = 0.5f;
  p.search_angle_end = 0.1f;
  p.Acc_min_start = p.Acc_min_end = 0.2f;
  p.Acc_max_start = p.Acc_max_end = 0.5f;
  p.particle_diameter = 50e-6f;
  p.reduction_in_search_parameters_at_max_conc = 0.5f;
  h.open_files();
  h.load({{1, 1, 1}}, 3);

  SearchLevel l;
  l.Vsearch = 0.6f;  // halfway: level_fraction 0.5
  prepare_frame(h.par(), h.out(kSearchLevels), l);
  EXPECT_EQ(l.min_length_real_traj, 12);  // 12.5 truncated
  EXPECT_NEAR(l.decay_weight, 0.31623f, 1e-5f);
  EXPECT_NEAR(l.level_search_angle, 0.22649f, 1e-5f);
  EXPECT_FLOAT_EQ(l.r_max, 6.0f);
  // acos(d / V * dt) is near pi/2, above the level angle: enlarged by 1.25;
  // q = d / (dt * 2 * V) = 0.0417: below both bounds, no enlargement
  EXPECT_FLOAT_EQ(l.search_angle, 1.25f * l.level_search_angle);
  EXPECT_EQ(l.Acc_min, 0.2f);
  EXPECT_EQ(l.Acc_max, 0.5f);

  l.Vsearch = 0.1f;  // q = 0.25: Acc_min 0.2 is enlarged, Acc_max 0.5 is not
  prepare_frame(h.par(), h.out(kSearchLevels), l);
  EXPECT_FLOAT_EQ(l.Acc_min, 0.25f);
  EXPECT_EQ(l.Acc_max, 0.5f);
  EXPECT_FLOAT_EQ(l.search_angle, 1.25f * 0.5f);

  // the reduction starts from the values before enlargement
  h.data().coverage.Relative_Particle_Concentration(2) = 0.2f;
  h.data().coverage.Relative_Particle_Concentration(3) = 1.0f;
  reduce_for_concentration(h.par(), h.data().coverage, l, 2);
  EXPECT_FLOAT_EQ(l.search_angle, 0.4f * 0.5f);
  EXPECT_FLOAT_EQ(l.Acc_min, 0.4f * 0.2f);
  reduce_for_concentration(h.par(), h.data().coverage, l, 3);
  EXPECT_EQ(l.search_angle, 0.0f);
  EXPECT_EQ(l.Acc_max, 0.0f);
  reduce_for_concentration(h.par(), h.data().coverage, l, 7);  // beyond the area table: concentration 0
  EXPECT_FLOAT_EQ(l.search_angle, 0.5f * 0.5f);

  // the trace rows show the values before enlargement, each row ending in three blanks
  EXPECT_EQ(h.output("debugging/search_parameters_afo_search_velocity.txt"),
            "   0.60000               10.00000      0.22649          0.20000      0.50000   \n"
            "   0.10000               10.00000      0.50000          0.20000      0.50000   \n");
}

TEST(SearchSchedule, EnlargementTestsTheSinglePrecisionRatio) {
  // q = d / (dt * 2 * V) in 32-bit floats equals the bounds exactly (in double precision
  // it lies above them): neither bound is enlarged
  test::TrackingHarness h;
  Params& p = h.par();
  p.particle_diameter = 4e-5f;
  p.time_between_frames = 5e-4f;
  p.min_search_velocity = 0.100002f;
  p.max_search_velocity = 1.0f;
  p.exp_decay_base = 10.0f;
  p.Acc_min_start = p.Acc_min_end = 0.399991959f;
  p.Acc_max_start = p.Acc_max_end = 0.399991959f;
  SearchLevel l;
  ASSERT_TRUE(first_search_level(p, l));
  prepare_frame(h.par(), h.out(kSearchLevels), l);
  EXPECT_EQ(l.Acc_min, 0.399991959f);
  EXPECT_EQ(l.Acc_max, 0.399991959f);
}

TEST(SearchSchedule, NeverEndingScheduleIsRecognised) {
  Params p;
  p.min_search_velocity = 0.1f;
  p.max_search_velocity = 1.0f;
  p.no_increments = 4.0f;
  p.exp_search = 1.0f;
  EXPECT_TRUE(search_schedule_ends(p));
  p.exp_search = 1e-12f;  // every velocity after the first rounds to the maximum
  EXPECT_FALSE(search_schedule_ends(p));
}

TEST(SearchSchedule, TruncationNeverOverflows) {
  EXPECT_EQ(truncate_to_int32(12.99f), 12);
  EXPECT_EQ(truncate_to_int32(-12.99f), -12);
  EXPECT_EQ(truncate_to_int32(std::nanf("")), 0);
  EXPECT_EQ(truncate_to_int32(1e20f), INT32_MAX);
  EXPECT_EQ(truncate_to_int32(-INFINITY), INT32_MIN);

  // Lengths whose start and end lie further apart than a 32-bit integer reaches: the
  // difference is the true one (a wrapped difference would give the opposite ends).
  test::TrackingHarness h;
  Params& p = h.par();
  p.min_search_velocity = 0.1f;
  p.max_search_velocity = 1.1f;
  p.min_traj_length_start = INT32_MIN;
  p.min_traj_length_end = INT32_MAX;
  p.max_traj_length_start = INT32_MAX;
  p.max_traj_length_end = INT32_MIN;
  SearchLevel l;
  l.Vsearch = 1.1f;  // level_fraction 1: the end values, as far as 32 bits reach
  prepare_frame(h.par(), h.out(kSearchLevels), l);
  EXPECT_EQ(l.min_length_real_traj, INT32_MAX);
  EXPECT_EQ(l.max_length_real_traj, INT32_MIN);
}

TEST(FirstDescendant, StrictRadiusAndCoincidence) {
  test::TrackingHarness h;
  h.load({{100, 100, 1}, {103, 104, 2}, {100, 100, 2}}, 3);
  h.set_level(6.0f, 0.5f, 0.5f, 0.3f, 3, 100);
  EXPECT_TRUE(PSA_test(h.search(), 1, 2));
  h.search().level.r_max = 5.0f;  // distance exactly 5
  EXPECT_FALSE(PSA_test(h.search(), 1, 2));
  h.search().level.r_max = 0.0f;  // only a centroid on the progenitor passes
  EXPECT_FALSE(PSA_test(h.search(), 1, 2));
  EXPECT_TRUE(PSA_test(h.search(), 1, 3));
  // with the criteria on, a 30-pixel step along x left of x = 305 is rejected
  h.par().use_additional_exogenous_criteria_for_real_trajs = "Yes";
  h.data().centroids.x(2) = 130.0f;
  h.data().centroids.y(2) = 100.0f;
  h.search().level.r_max = 50.0f;
  EXPECT_FALSE(PSA_test(h.search(), 1, 2));
}

TEST(FirstDescendant, SearchTraceOfTheFrames) {
  // Frame 1: progenitors 1 and 2; frame 2: 3 and the claimed 4, which is neither offered
  // nor a progenitor; frame 3 is empty, so the accepted pair grows no tree.
  test::TrackingHarness h;
  h.par().debugging = 1;
  h.par().min_search_velocity = 1.5f;  // r_max = 15 pixels
  h.par().max_search_velocity = 2.0f;
  h.open_files();
  h.load({{100, 100, 1}, {300, 300, 1}, {110, 100, 2}, {400, 400, 2}}, 2);
  h.data().status.status_centroid(4) = STATUS_IN_REAL_TRAJ;
  ASSERT_TRUE(first_search_level(h.par(), h.search().level));
  search_progenitors(h.search());
  const std::string header =
      "\n***************************************************************\n"
      "Going into search process for frame       %d with next Search Velocity =   1.500 mps\n"
      "first_centroid_in_frame =      %d and last_centroid_in_frame=      %d\n\n";
  auto frame_header = [&](int frame, int first, int last) {
    char text[400];
    std::snprintf(text, sizeof text, header.c_str(), frame, first, last);
    return std::string(text);
  };
  EXPECT_EQ(h.output("debugging/detailed_write_search_DSAs_for_tree_growing_process.txt"),
            frame_header(1, 1, 2) +
                "Going into desc search at frame=        1  for p =         1  to test if 1st_desc =        3 in "
                "frame     2 is in PSA\n"
                " p=       1 is 1st_Desc=       3 in PSA?  :   Distance p to 1st_Desc =   10.000000  r_max=   "
                "15.000000  answer=  y YES!\n"
                "p =         1     YES 1st_desc =        3 is in PSA!\n"
                " Go to Tree Growing Process and search frame        1 for a 2nd_Generation_Desc\n"
                "Going into desc search at frame=        1  for p =         2  to test if 1st_desc =        3 in "
                "frame     2 is in PSA\n"
                " p=       2 is 1st_Desc=       3 in PSA?  :   Distance p to 1st_Desc =  275.862274  r_max=   "
                "15.000000  answer=  n\n" +
                frame_header(2, 3, 4));
}

TEST(DescendantSearchArea, RingAngleAndSlowParticles) {
  test::TrackingHarness h;
  h.load({{0, 0, 1}}, 2);
  struct Case {
    float ccx, ccy, slow;
    const char* criteria;
    bool want;
    float ang_search = 0.3f;
    float acc_max = 0.5f;
  };
  // c0 = (0,0), c1 = (10,0), Acc_min = Acc_max = 0.5: ring 15 .. 25; ang_search 0.3 and
  // Acc_max 0.5 unless given
  const Case cases[] = {
      {20, 0, 0, "No ", true},   // straight ahead
      {20, 8, 0, "No ", false},   // angle 0.3805
      {25, 0, 0, "No ", false},   // on the outer ring
      {15, 0, 0, "No ", false},   // on the inner ring
      {12, 0, 3, "No ", true},   // 2 pixels from c1, outside the ring: a very slow particle
      {12, 0, 0, "No ", false},   // the rule switched off
      {20, 0, 0, "yes", true},   // criteria only for "Yes": dx = 10 left of 305 is fine anyway
      {20, 8, 3, "No ", false},
      // atan(0.1 / 15) = 0.0066666 is below the search angle, but the law of cosines in
      // 32-bit floats, summed left to right, gives 0.0066772
      {15, 0.1f, 0, "No ", false, 0.00667f},
      // ... and subtracts the third square last: at (15.4000006, 0.5) (d01^2 + d0c^2) - d1c^2 gives
      // an angle of 0.0324528, d01^2 + (d0c^2 - d1c^2) would give 0.0324565
      {15.4000006f, 0.5f, 0, "No ", true, 0.032455f},
      {20, 0, 0, "No ", false, 0.0f},  // straight ahead: angle exactly 0, not below 0
      {13, 4, 5, "No ", false},        // 5 pixels from c1, outside the ring: not closer than 5
      {13, 4, 5.0001f, "No ", true},
      // outer radius (2 + 0.18) * 10 in 32-bit floats is 21.8000011 (21.7999992 when the sum
      // is formed in double): the centroid at 21.8f = 21.7999992 lies inside
      {21.8f, 0, 0, "No ", true, 0.3f, 0.18f},
  };
  for (const Case& c : cases) {
    h.par().distance_to_detect_very_slow_particles = c.slow;
    h.par().use_additional_exogenous_criteria_for_real_trajs = c.criteria;
    const DsaInput in{1, 2, 3, {0, 0}, {10, 0}, {c.ccx, c.ccy}, 0.5f, c.acc_max, c.ang_search};
    EXPECT_EQ(search_DSA(h.par(), h.search().trace(), in), c.want) << c.ccx << "," << c.ccy << " slow " << c.slow;
  }
  // c1 on c0: no ring; only the slow-particle rule can accept
  h.par().distance_to_detect_very_slow_particles = 3.0f;
  EXPECT_TRUE(search_DSA(h.par(), h.search().trace(), {1, 2, 3, {5, 5}, {5, 5}, {6, 5}, 0.5f, 0.5f, 0.3f}));
  EXPECT_FALSE(search_DSA(h.par(), h.search().trace(), {1, 2, 3, {5, 5}, {5, 5}, {9, 5}, 0.5f, 0.5f, 0.3f}));
}

TEST(DescendantSearchArea, CriteriaSeeTheSlowParticleDistance) {
  test::TrackingHarness h;
  h.load({{0, 0, 1}}, 2);
  h.par().use_additional_exogenous_criteria_for_real_trajs = "Yes";
  h.par().distance_to_detect_very_slow_particles = 40.0f;
  // The step c1 = (300,0) -> cc = (315,20) is 25 pixels long. Rules 3 and 4 reject it and
  // rule 5 accepts it again only with a distance value below 25.
  // Accepted by the ring and angle test, the criteria are handed 0: accepted.
  EXPECT_TRUE(search_DSA(h.par(), h.search().trace(), {1, 2, 3, {285, 0}, {300, 0}, {315, 20}, 0.5f, 0.5f, 1.0f}));
  // Accepted as a very slow particle, they are handed the true distance: rejected.
  EXPECT_FALSE(search_DSA(h.par(), h.search().trace(), {1, 2, 3, {300, 0}, {300, 0}, {315, 20}, 0.5f, 0.5f, 1.0f}));
}

TEST(DescendantSearchArea, TraceLines) {
  test::TrackingHarness h;
  h.par().debugging = 1;
  h.open_files();
  h.load({{0, 0, 1}}, 2);
  h.par().use_additional_exogenous_criteria_for_real_trajs = "Yes";
  h.par().max_distance_between_cent_of_a_traj = 9.0f;
  search_DSA(h.par(), h.search().trace(), {12, 40, 77, {0, 0}, {10, 0}, {20, 0}, 0.5f, 0.5f, 0.3f});  // criteria turn y to n
  search_DSA(h.par(), h.search().trace(), {12, 40, 78, {0, 0}, {10, 0}, {30, 0}, 0.5f, 0.5f, 0.3f});  // outside the ring
  h.par().max_distance_between_cent_of_a_traj = 100.0f;
  search_DSA(h.par(), h.search().trace(), {12, 40, 79, {0, 0}, {10, 0}, {20, 1}, 0.5f, 0.5f, 0.3f});
  EXPECT_EQ(h.output("debugging/detailed_write_search_DSAs_for_tree_growing_process.txt"),
            "c0=      12 : c1=      40  cc=      77 : dist_0_to_cc=  20.000 : r_min=  15.000 r_max=  25.000 : "
            "ang_cand=   0.0000 ang_search=   0.3000\n"
            "c0=      12 : c1=      40  cc=      78 : dist_0_to_cc=  30.000 : r_min=   0.000 r_max=  25.000 : "
            "ang_cand=   0.0000 ang_search=   0.3000\n"
            "c0=      12 : c1=      40  cc=      79 : dist_0_to_cc=  20.025 : r_min=  15.000 r_max=  25.000 : "
            "ang_cand=   0.0500 ang_search=   0.3000 Found in DSA\n");
}

TEST(DirectionCriteria, Rules) {
  struct Case {
    bool in;
    float x1, xc, dy, dist, max;
    bool want;
  };
  const Case cases[] = {
      {false, 290, 300, 0, 10, 100, false},  // nothing to do with a rejected step
      {true, 290, 300, 0, 10, 100, true},  // rules 5 and 6 hold
      {true, 300, 310, 0, 10, 100, true},  // rule 4 rejects, rule 5 accepts again
      {true, 300, 310, 0, 30, 100, false},  // ... not with a distance of 30
      {true, 310, 340, 1, 0, 100, true},   // 1.9 degrees
      {true, 310, 340, -5, 0, 100, false},  // -9.5 degrees
      {true, 100, 126, 0, 0, 100, false},   // rule 2
      {true, 100, 94, 0, 0, 100, false},    // rule 1
      {true, 290, 284, 0, 0, 100, false},   // dx = -6: rules 5 and 6 need dx > -3
      {true, 280, 305, 0, 0, 100, true},   // x(cc) exactly 305: rules 3, 4 do not apply; dx = 25 is not > 25
      {true, 270, 305, 0, 0, 100, false},   // ... dx = 35 > 25: rule 2
      {true, 310, 335, 0, 0, 100, true},   // an advance of exactly 25 passes rule 4
      {true, 310, 360, 0, 0, 100, true},   // and of exactly 50
      {true, 290, 300, 0, 10, 9, false},    // rule 7 overrides rules 5 and 6
      {true, 100, 95, 0, 0, 100, true},    // dx exactly -5 is not < -5
      {true, 100, 103, 4, 0, 5, true},     // a step of exactly the maximum distance (3-4-5)
      // an angle that atan2 gives as exactly 5.0f degrees: not > 5
      {true, 310, 353, 3.76201248f, 0, 100, true},
  };
  for (const Case& c : cases) {
    bool answer = c.in;
    additional_exogenous_criteria(answer, {c.x1, 50.0f}, {c.xc, 50.0f + c.dy}, c.dist, c.max);
    EXPECT_EQ(answer, c.want) << c.x1 << " -> " << c.xc << " dy " << c.dy << " dist " << c.dist;
  }
}

}  // namespace
}  // namespace trajid
