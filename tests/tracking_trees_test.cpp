// Candidate trees, the choice of real trajectories and the claim of their centroids.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tracking/progenitor_scan.h"
#include "tracking/selection.h"
#include "tracking/tree_growing.h"
#include "tracking_harness.h"

namespace trajid {
namespace {

using test::C;
using test::TrackingHarness;
using V = std::vector<int>;

// Grows the tree of (p, first_desc) from scan frame 1 with a ring of 15 to 25 pixels for
// a 10-pixel step and a search angle of 0.3.
void grow(TrackingHarness& h, int p, int first_desc, int min_len = 3, int max_len = 100) {
  h.set_level(15.0f, 0.5f, 0.5f, 0.3f, min_len, max_len);
  h.search().scan_frame = 1;
  grow_tree(h.search(), p, first_desc);
}

TEST(CandidateTree, EndsAtOnceWhenTheThirdFrameIsEmpty) {
  TrackingHarness h;
  h.load({{100, 100, 1}, {110, 100, 2}, {130, 100, 4}}, 4);
  grow(h, 1, 2, 2);
  EXPECT_EQ(h.candidates().cand_traj_count, 0);
}

TEST(CandidateTree, TwoPointCandidateWithoutImaginaryCentroid) {
  for (int min_len : {2, 3}) {
    TrackingHarness h;
    h.load({{100, 100, 1}, {110, 100, 2}, {300, 300, 3}}, 3);
    grow(h, 1, 2, min_len);
    ASSERT_EQ(h.candidates().cand_traj_count, min_len <= 2 ? 1 : 0);
    if (min_len == 2) {
      EXPECT_EQ(h.candidate(1), (V{1, 2}));
    }
    EXPECT_EQ(h.candidates().temporary_imaginary.x.size(), 1u);  // none was made
  }
}

TEST(CandidateTree, PathEndsWhereItsImaginaryCentroidLeavesTheField) {
  // Straight paths of 10-pixel steps on the 640 x 480 field. Where the imaginary centroid
  // of frame 5 stays inside, it bridges the path to the centroid of frame 6 in line.
  struct Case {
    const char* what;
    std::vector<C> centroids;
    V candidate;
  };
  const Case cases[] = {
      {"along x: the next point would be at x = 650 > 640",
       {{610, 100, 1}, {620, 100, 2}, {630, 100, 3}, {640, 100, 4}, {100, 400, 5}},
       {1, 2, 3, 4}},
      {"along y: y = 485 > 480 is outside, though below the 640 pixels of the width",
       {{300, 445, 1}, {300, 455, 2}, {300, 465, 3}, {300, 475, 4}, {300, 495, 6}},
       {1, 2, 3, 4}},
      {"along x: x = 510 > 480 is inside, below the 640 pixels of the width",
       {{470, 100, 1}, {480, 100, 2}, {490, 100, 3}, {500, 100, 4}, {520, 100, 6}},
       {1, 2, 3, 4, -1, 5}},
      {"along x: the next point at x = 640 lies on the edge, inside",
       {{600, 100, 1}, {610, 100, 2}, {620, 100, 3}, {630, 100, 4}, {650, 100, 6}},
       {1, 2, 3, 4, -1, 5}},
  };
  for (const Case& c : cases) {
    TrackingHarness h;
    h.load(c.centroids, 6);
    grow(h, 1, 2);
    ASSERT_EQ(h.candidates().cand_traj_count, 1) << c.what;
    EXPECT_EQ(h.candidate(1), c.candidate) << c.what;
  }
}

TEST(CandidateTree, ImaginaryCentroidThatFindsNothingIsDropped) {
  TrackingHarness h;
  h.load({{100, 100, 1}, {110, 100, 2}, {120, 100, 3}, {130, 100, 4}, {500, 400, 5}, {500, 400, 6}}, 6);
  grow(h, 1, 2);
  ASSERT_EQ(h.candidates().cand_traj_count, 1);
  EXPECT_EQ(h.candidate(1), (V{1, 2, 3, 4}));
}

TEST(CandidateTree, GapBridgedByAnImaginaryCentroidWithTrace) {
  TrackingHarness h;
  h.par().debugging = 1;
  h.open_files();
  h.load({{100, 100, 1}, {110, 100, 2}, {120, 100, 3}, {140, 100, 5}}, 5);
  grow(h, 1, 2);
  ASSERT_EQ(h.candidates().cand_traj_count, 1);
  EXPECT_EQ(h.candidate(1), (V{1, 2, 3, -1, 4}));
  EXPECT_EQ(h.candidates().imag_counter, -1);
  EXPECT_EQ(h.output("debugging/detailed_write_search_DSAs_for_tree_growing_process.txt"),
            "     tree growing: c0=       1  c1=       2  cc=       3:    direction=   1  status_centroid(cc)=  10\n"
            "c0=       1 : c1=       2  cc=       3 : dist_0_to_cc=  20.000 : r_min=  15.000 r_max=  25.000 : "
            "ang_cand=   0.0000 ang_search=   0.3000 Found in DSA\n"
            "After setup for next search time along candidate trajectory:  tt=    4   t=    4    c0=    2    c1=    3"
            "    cc=    0\n"
            "     tree growing: c0=       3  c1=      -1  cc=       4:    direction=  -2  status_centroid(cc)=  10\n"
            "c0=       3 : c1=      -1  cc=       4 : dist_0_to_cc=  20.000 : r_min=  15.000 r_max=  25.000 : "
            "ang_cand=   0.0000 ang_search=   0.3000 Found in DSA\n"
            "After setup for next search time along candidate trajectory:  tt=    6   t=    6    c0=   -1    c1=    4"
            "    cc=    0\n");
  EXPECT_EQ(h.output("debugging/detailed_write_imag_cent_out_of_FOV.txt"),
            "Add ci=      -1 at    0.00000 S\n"
            "Add ci=      -2 at    0.00000 S\n");
}

TEST(CandidateTree, AfterAStoredBranchTheNextCentroidOfTheFrameIsTried) {
  // Frame 3 holds two descendants of (p, d) with consecutive numbers. The first, a, ends
  // its branch at once: nothing follows in frame 4 and its imaginary centroid (643, 100)
  // leaves the field, so (p, d, a) is stored from position 4. The path then steps back to
  // frame 3 and goes on with b, whose branch continues to c.
  TrackingHarness h;
  h.load({{605, 100, 1}, {615, 100, 2}, {629, 100, 3}, {625, 103, 3}, {635, 106, 4}}, 5);
  grow(h, 1, 2);
  ASSERT_EQ(h.candidates().cand_traj_count, 2);
  EXPECT_EQ(h.candidate(1), (V{1, 2, 3}));
  EXPECT_EQ(h.candidate(2), (V{1, 2, 4, 5}));
}

TEST(CandidateTree, SteppingBackOverAnImaginaryCentroidSkipsItsFrame) {
  // The gap of frame 4 is bridged; frame 4 holds only the far centroid 4, which the
  // debugging run offers (it offers whole frames). After the path is stored, the steps
  // back lead from b over the imaginary centroid straight to frame 3: frame 4 is not
  // searched again, so centroid 4 is offered once.
  TrackingHarness h;
  h.par().debugging = 1;
  h.open_files();
  h.load({{100, 100, 1}, {110, 100, 2}, {120, 100, 3}, {400, 400, 4}, {140, 100, 5}}, 7);
  grow(h, 1, 2);
  ASSERT_EQ(h.candidates().cand_traj_count, 1);
  EXPECT_EQ(h.candidate(1), (V{1, 2, 3, -1, 5}));
  int offers_of_4 = 0;
  for (const std::string& line :
       test::lines_of(h.output("debugging/detailed_write_search_DSAs_for_tree_growing_process.txt")))
    if (line.rfind("     tree growing:", 0) == 0 && line.find("cc=       4:") != std::string::npos) ++offers_of_4;
  EXPECT_EQ(offers_of_4, 1);
}

TEST(CandidateTree, LevelMaximumLengthClosesThePath) {
  // five points in a row with max_length_real_traj = 5; the point at position 5 is not added
  {
    TrackingHarness h;  // imaginary centroid at x = 644, outside: (p, d, a, b)
    h.load({{596, 100, 1}, {608, 100, 2}, {620, 100, 3}, {632, 100, 4}, {644, 100, 5}}, 5);
    h.set_level(15.0f, 0.5f, 0.5f, 0.3f, 3, 5);
    h.search().scan_frame = 1;
    grow_tree(h.search(), 1, 2);
    ASSERT_EQ(h.candidates().cand_traj_count, 1);
    EXPECT_EQ(h.candidate(1), (V{1, 2, 3, 4}));
  }
  {
    TrackingHarness h;  // imaginary centroid inside: the terminal point stores (p, d, a)
    h.load({{100, 100, 1}, {110, 100, 2}, {120, 100, 3}, {130, 100, 4}, {140, 100, 5}}, 5);
    grow(h, 1, 2, 3, 5);
    ASSERT_EQ(h.candidates().cand_traj_count, 1);
    EXPECT_EQ(h.candidate(1), (V{1, 2, 3}));
  }
  {
    TrackingHarness h;  // a level maximum below the first searched position is traced
    h.par().debugging = 1;
    h.open_files();
    h.load({{100, 100, 1}, {110, 100, 2}, {120, 100, 3}}, 3);
    grow(h, 1, 2, 2, 2);
    ASSERT_EQ(h.candidates().cand_traj_count, 1);
    EXPECT_EQ(h.candidate(1), (V{1, 2}));
    const std::string trace = h.output("debugging/detailed_write_search_DSAs_for_tree_growing_process.txt");
    EXPECT_NE(trace.find(" Found in DSA\n"
                         "Candidate trajectory length    3 exceeds max_length_real_traj=   2 so go to 211\n"),
              std::string::npos)
        << trace;
  }
}

// Parameters of one search level at 1.5 m/s: r_max = 15 pixels, search angle 0.3 enlarged to
// 0.375, Acc_min = Acc_max = 0.5, trajectories of 3 to 100 points.
Params& one_level(TrackingHarness& h) {
  Params& p = h.par();
  p.min_search_velocity = 1.5f;
  p.max_search_velocity = 2.0f;
  p.search_angle_start = p.search_angle_end = 0.3f;
  p.Acc_min_start = p.Acc_min_end = 0.5f;
  p.Acc_max_start = p.Acc_max_end = 0.5f;
  p.exp_decay_base = 10.0f;
  p.min_traj_length_start = p.min_traj_length_end = 3;
  p.max_traj_length_start = p.max_traj_length_end = 100;
  return p;
}

// p with two first descendants, each the start of a path across a one-frame gap.
const std::vector<C> kTwoGapPaths = {
    {100, 100, 1},                // 1 p
    {110, 100, 2}, {100, 110, 2}, // 2, 3: first descendants
    {120, 100, 3}, {100, 120, 3}, // 4, 5
    {140, 100, 5}, {100, 140, 5}, // 6, 7 after the empty frame 4
};

TEST(CandidateTree, CandidateLimitPerProgenitor) {
  TrackingHarness h;
  h.par().max_no_of_cand_traj_allowed = 0;
  h.load(kTwoGapPaths, 5);
  grow(h, 1, 2);
  grow(h, 1, 3);
  ASSERT_EQ(h.candidates().cand_traj_count, 1);  // the first complete branch of the first tree
  EXPECT_EQ(h.candidate(1), (V{1, 2, 4, -1, 6}));
}

TEST(RealTrajectory, KeepsTheImaginaryPointOfItsOwnTree) {
  // Both trees bridge the gap with an imaginary centroid of the same temporary number; the
  // first tree's candidate wins the tie and must keep its own point (130, 100), not the
  // second tree's (100, 130).
  TrackingHarness h;
  Params& p = one_level(h);
  h.load(kTwoGapPaths, 5);
  h.candidates().imag_counter = -1;  // as after an earlier tree
  ASSERT_TRUE(first_search_level(p, h.search().level));
  search_progenitors(h.search());
  ASSERT_EQ(h.reals().traj_no, 1);
  EXPECT_EQ(h.real(1), (V{1, 2, 4, -1, 6}));
  const RealTrajectoryStore& st = h.reals();
  EXPECT_EQ(st.x(-1), 130.0f);
  EXPECT_EQ(st.y(-1), 100.0f);
  EXPECT_EQ(st.frame(-1), 4);
  EXPECT_EQ(st.permanent_imaginary.status[1], STATUS_IMAGINARY);
  const CentroidStatus& status = h.data().status;
  for (int c : {1, 2, 4, 6}) EXPECT_EQ(status.status_centroid(c), STATUS_IN_REAL_TRAJ) << c;
  for (int c : {3, 5, 7}) EXPECT_EQ(status.status_centroid(c), STATUS_FREE) << c;
}

TEST(RealTrajectory, EachImaginaryPointKeepsItsOwnPosition) {
  // one particle along x with gaps in frames 4 and 7, bridged at x = 130 and x = 160
  TrackingHarness h;
  Params& p = one_level(h);
  h.load({{100, 100, 1}, {110, 100, 2}, {120, 100, 3}, {140, 100, 5}, {150, 100, 6}, {170, 100, 8}}, 8);
  ASSERT_TRUE(first_search_level(p, h.search().level));
  search_progenitors(h.search());
  ASSERT_EQ(h.reals().traj_no, 1);
  EXPECT_EQ(h.real(1), (V{1, 2, 3, -1, 4, 5, -2, 6}));
  const RealTrajectoryStore& st = h.reals();
  EXPECT_EQ(st.x(-1), 130.0f);
  EXPECT_EQ(st.frame(-1), 4);
  EXPECT_EQ(st.x(-2), 160.0f);
  EXPECT_EQ(st.frame(-2), 7);
  EXPECT_EQ(st.y(-2), 100.0f);
}

TEST(RealTrajectory, CandidateLimitHoldsForEachProgenitorAlone) {
  // three particles far apart, each straight along x through frames 1 to 4: the limit of
  // candidates is counted afresh for every progenitor, so each particle gives a trajectory
  for (const std::int32_t allowed : {0, 1}) {
    TrackingHarness h;
    Params& p = one_level(h);
    p.max_no_of_cand_traj_allowed = allowed;
    std::vector<C> centroids;
    for (int frame = 1; frame <= 4; ++frame)
      for (const float y : {100.0f, 200.0f, 300.0f})
        centroids.push_back({100.0f + 10.0f * static_cast<float>(frame), y, frame});
    h.load(centroids, 4);
    ASSERT_TRUE(first_search_level(p, h.search().level));
    search_progenitors(h.search());
    EXPECT_EQ(h.reals().traj_no, 3) << "max_no_of_cand_traj_allowed " << allowed;
    EXPECT_EQ(h.real(1), (V{1, 4, 7, 10}));
    EXPECT_EQ(h.real(2), (V{2, 5, 8, 11}));
    EXPECT_EQ(h.real(3), (V{3, 6, 9, 12}));
  }
}

TEST(RealTrajectory, StartsInTheLastFrameOfTheWindow) {
  // Frames 3 to 5 are searched (starting_frame 3, two frames to analyse). A particle seen
  // in frames 5, 6 and 7 starts its trajectory in the last frame of the window; the lone
  // centroid of frame 2 lies before the window.
  TrackingHarness h;
  Params& p = one_level(h);
  h.open_files();
  h.load({{400, 400, 2}, {200, 200, 3}, {100, 100, 5}, {110, 100, 6}, {120, 100, 7}}, 7);
  p.starting_frame = 3;
  p.number_of_frames_to_analyze = 2;  // the index still reaches frame 7, as the list's last frame
  ASSERT_TRUE(first_search_level(p, h.search().level));
  search_progenitors(h.search());
  EXPECT_EQ(h.reals().traj_no, 1);
  EXPECT_EQ(h.real(1), (V{3, 4, 5}));
  // one progress line for each searched frame that holds centroids (times left out)
  std::vector<std::string> progress;
  for (const std::string& line : test::lines_of(h.output("recorded_screen_out.txt")))
    progress.push_back(line.substr(0, line.find("  time=")));
  EXPECT_EQ(progress,
            (std::vector<std::string>{"      3  Vs=  1.5000  tr=      0", "      5  Vs=  1.5000  tr=      0"}));
}

TEST(RealTrajectory, ClaimedCentroidsAreNotOfferedAgain) {
  TrackingHarness h;
  Params& p = one_level(h);
  // two progenitors of frame 1 share the continuation d, a, b
  h.load({{100, 100, 1}, {100, 103, 1}, {110, 100, 2}, {120, 100, 3}, {130, 100, 4}}, 4);
  ASSERT_TRUE(first_search_level(p, h.search().level));
  search_progenitors(h.search());
  ASSERT_EQ(h.reals().traj_no, 1);
  EXPECT_EQ(h.real(1), (V{1, 3, 4, 5}));
  EXPECT_EQ(h.data().status.status_centroid(2), STATUS_FREE);
}

TEST(RealTrajectory, LongestCandidateFirstStoredOnTies) {
  TrackingHarness h;
  h.load({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, 7);
  const CentroidStatus& st = h.data().status;
  auto set_candidates = [&](std::vector<V> cands) { h.set_candidates(cands); };
  set_candidates({{1, 2}});  // two points make no real trajectory
  select_real_trajectory(h.search());
  EXPECT_EQ(h.reals().traj_no, 0);
  EXPECT_EQ(st.status_centroid(1), STATUS_FREE);

  set_candidates({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7}, {1, 7, 6, 5, 4, 3, 2}});
  select_real_trajectory(h.search());
  ASSERT_EQ(h.reals().traj_no, 1);
  EXPECT_EQ(h.real(1), (V{1, 2, 3, 4, 5, 6, 7}));
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(st.status_centroid(c), STATUS_IN_REAL_TRAJ);
}

TEST(RealTrajectory, CapacityLimitsStopTheRun) {
  TrackingHarness h;
  h.par().TOTAL_NUMBER_REAL_TRAJS = 1;
  h.load({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, 4);
  auto offer = [&](V c) {
    h.set_candidates({c});
    select_real_trajectory(h.search());
  };
  offer({1, 2, 3});
  try {
    offer({2, 3, 4});
    FAIL() << "expected a stop";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("TOTAL_NUMBER_REAL_TRAJS"), std::string::npos) << e.what();
  }
}

TEST(RealTrajectory, CandidatesHoldTenPointsMoreThanATrajectory) {
  // MAX_TRAJ_LENGTH = 3: a candidate of 13 points is stored, one of 14 is not; the 13
  // points are too many for a real trajectory
  TrackingHarness h;
  h.par().MAX_TRAJ_LENGTH = 3;
  std::vector<C> centroids;
  V path;
  for (int f = 1; f <= 14; ++f) {
    centroids.push_back({static_cast<float>(f), 1.0f, f});
    path.push_back(f);
  }
  h.load(centroids, 14);
  auto stop_message = [&](const std::function<void()>& step) -> std::string {
    try {
      step();
    } catch (const FatalError& e) {
      return e.what();
    }
    return "no stop";
  };
  const V thirteen(path.begin(), path.end() - 1);
  EXPECT_EQ(stop_message([&] { h.set_candidates({path}); }),
            "a candidate trajectory of 14 points exceeds MAX_TRAJ_LENGTH + 10 = 13; raise MAX_TRAJ_LENGTH");
  EXPECT_EQ(stop_message([&] { h.set_candidates({thirteen}); }), "no stop");
  EXPECT_EQ(h.candidate(1), thirteen);
  EXPECT_EQ(stop_message([&] { select_real_trajectory(h.search()); }),
            "a real trajectory of 13 points exceeds MAX_TRAJ_LENGTH = 3; raise MAX_TRAJ_LENGTH");
}

}  // namespace
}  // namespace trajid
