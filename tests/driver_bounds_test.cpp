// Work and numbers bounded: a candidate tree that would need more imaginary centroids than
// the table holds stops the run in little time and memory with a message that says how to
// bound the tree.
#include <gtest/gtest.h>

#include <string>

#include "driver_scenario.h"

namespace trajid::test {
namespace {

// Crowded frames where no path is long enough to be stored: the tree is never ended by
// max_no_of_cand_traj_allowed and makes an imaginary centroid at every dead end.
struct ExplodingTree {
  std::string name;
  bool six_at_one_point;  // otherwise the recording
  recording::Options recording;
  std::string where;  // the tree and the centroid where it exploded, when known
};

void write_six_at_one_point(const RunDir& dir, int frames) {
  std::string list = "Label Area X Y Slice Frame\n";
  std::string area = "Slice Count\n";
  int label = 0;
  for (int f = 1; f <= frames; ++f) {
    for (int k = 0; k < 6; ++k) list += std::to_string(++label) + " 5 100 100 0 " + std::to_string(f) + "\n";
    area += std::to_string(f) + " 6 30 5 1\n";
  }
  dir.write_input(kListName, list);
  dir.write_input(kAreaName, area);
}

TEST(DriverBounds, ExplodingTreeStopsSoonInLittleMemory) {
  recording::Options crowded = small_recording(300, 60);
  crowded.width = 100;
  crowded.height = 100;
  const ExplodingTree cases[] = {
      {"six centroids at one point in each of 30 frames", true, small_recording(),
       "trajid: the candidate tree of progenitor centroid 1 of frame 1 (first descendant 7) would number more than "
       "100000 temporary imaginary centroids; the search exploded at centroid 179 of frame 30 (search velocity 0.05 "
       "m/s). "},
      {"300 particles in a 100 x 100 field", false, crowded, ""},
  };
  for (const ExplodingTree& c : cases) {
    Scenario s(c.recording);
    s.write();
    if (c.six_at_one_point) {
      test::ParamText par;
      par.window = "1 30";
      par.min_traj_length = "100 100";
      par.max_traj_length_levels = "200 200";
      s.write_parameter_text(par.text());
      write_six_at_one_point(s.dir, 30);
    } else {
      s.params.set("min_traj_length_start", "40");
      s.params.set("min_traj_length_end", "40");
      s.params.set("max_traj_length_start", "100");
      s.params.set("max_traj_length_end", "100");
      s.write_parameter_text(s.params.text());
    }
    const MeasuredRun m = run_trajid_exe_measured(s.dir.workdir());
    EXPECT_EQ(m.result.status, 1) << c.name;
    const std::string& err = m.result.err;
    EXPECT_NE(err.find("would number more than 100000 temporary imaginary centroids"), std::string::npos)
        << c.name << ": " << err;
    EXPECT_EQ(err.rfind(c.where, 0), 0u) << err;
    for (const char* cure : {"min_traj_length_start", "max_traj_length_end", "max_no_of_cand_traj_allowed",
                             "distance_to_detect_very_slow_particles"})
      EXPECT_NE(err.find(cure), std::string::npos) << c.name << ": " << cure;
    EXPECT_LT(m.processor_seconds, 10.0) << c.name;
    EXPECT_GT(m.peak_kb, 0) << c.name;
    EXPECT_LT(m.peak_kb, 200L * 1024) << c.name;
  }
}

}  // namespace
}  // namespace trajid::test

namespace trajid::test {
namespace {

// The last frame number a file can hold: paths reach it and the tree looks one frame past
// it; the run goes through (or, on a machine without room for the index of 2^31 frames,
// stops with the message naming what sized it).
TEST(DriverBounds, LastFrameNumber) {
  Scenario s;
  s.write();
  test::ParamText par;
  par.window = "2147483643 4";
  s.write_parameter_text(par.text());
  std::string list = "Label Area X Y Slice Frame\n";
  int label = 0;
  for (long long f = 2147483643; f <= 2147483647; ++f)
    for (const int y : {100, 300})
      list += std::to_string(++label) + " 5 " + std::to_string(100 + 4 * (f - 2147483643)) + " " +
              std::to_string(y) + " 0 " + std::to_string(f) + "\n";
  s.dir.write_input(kListName, list);
  s.dir.write_input(kAreaName, "Slice Count\n1 2 1 1 1\n2 2 1 1 1\n3 2 1 1 1\n4 2 1 1 1\n");
  const ProcessResult r = run_trajid_exe(s.dir.workdir(), "--csv points.csv");
  if (r.status == 1) {
    EXPECT_EQ(r.err.rfind("trajid: not enough memory for the table number_of_centroids_in_frame of 2147483647 "
                          "entries, sized by frame 2147483647, the last of the centroid list\n",
                          0),
              0u)
        << r.err;
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  // two trajectories of five points, the last in frame 2147483647
  EXPECT_EQ(lines_of(s.read(kAverageReport)).size(), 2u + 2u);
  EXPECT_NE(read_file(s.dir.workdir() + "/points.csv").find(",2147483647,"), std::string::npos);
}

}  // namespace
}  // namespace trajid::test
