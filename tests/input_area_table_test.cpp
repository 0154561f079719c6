#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "input/area_table.h"
#include "input_test_support.h"

namespace trajid {
namespace {

using test::InputPhases;
using test::lines_of;

// An area table with one data line per count; Slice runs from first_slice.
std::string area_text(const std::vector<int>& counts, int first_slice = 1) {
  std::string t = "Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n";
  for (std::size_t k = 0; k < counts.size(); ++k)
    t += std::to_string(first_slice + static_cast<int>(k)) + "\t" + std::to_string(counts[k]) + "\t100.5\t10.25\t1.5\n";
  return t;
}

// The solids area fraction column of the concentration report.
std::vector<std::string> reported_fractions(const std::string& report) {
  std::vector<std::string> out;
  const auto rows = lines_of(report);
  for (std::size_t r = 2; r < rows.size(); ++r) {
    std::istringstream ss(rows[r]);
    std::string frame, relative, fraction;
    ss >> frame >> relative >> fraction;
    out.push_back(fraction);
  }
  return out;
}

TEST(AreaTable, ConcentrationAndSmoothingOfSixFrames) {
  const std::vector<int> counts = {10, 20, 40, 20, 10, 10};
  InputPhases p(6);
  p.allocate();
  p.area_table(area_text(counts));
  p.read_area_table();

  const Coverage& st = p.data().coverage;
  const float relative[] = {0.25f, 0.5f, 1.0f, 0.5f, 0.25f, 0.25f};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(st.covered_area(k), static_cast<float>(counts[static_cast<std::size_t>(k - 1)]) * 2.0f);
    EXPECT_EQ(st.Relative_Particle_Concentration(k), relative[k - 1]) << "frame " << k;
  }
  // Frame 4 is smoothed with the already smoothed frame 3 (0.3, not 0.6): 0.24.
  EXPECT_EQ(p.output(kConcentrationReport),
            "Frame        Relative_Particle_Concentration     solids_area_fraction\n"
            "                          (%)                                        \n"
            "     1                  25.0000                               0.15000\n"
            "     2                  50.0000                               0.30000\n"
            "     3                 100.0000                               0.30000\n"
            "     4                  50.0000                               0.24000\n"
            "     5                  25.0000                               0.15000\n"
            "     6                  25.0000                               0.15000\n");
  EXPECT_EQ(p.console(), " \n Begin reading the centroid file;\n");
  // debugging off: no echo rows
  EXPECT_EQ(p.output(kCoverageEcho), "");
  EXPECT_EQ(p.output(kAreaTableEcho), "");
}

TEST(AreaTable, SmoothingDependsOnTheNumberOfFrames) {
  struct Case {
    std::vector<int> counts;
    std::vector<std::string> fractions;
  };
  const Case cases[] = {
      // fewer than five frames: nothing is smoothed
      {{10, 20, 40, 20}, {"0.15000", "0.30000", "0.60000", "0.30000"}},
      // five frames: only frame 3, with frame 5 standing in for frames 4 and 5
      {{10, 20, 40, 30, 10}, {"0.15000", "0.30000", "0.27000", "0.45000", "0.15000"}},
      // a frame without particles has no coverage
      {{0, 40, 0}, {"0.00000", "0.60000", "0.00000"}},
      // Uneven counts, fractions that are not binary: frames 4, 5 and 6 lie within a few
      // units in the last place of a rounding boundary of the report, so that they show the
      // order of the sums (left to right), the division by 5 of both means and the single
      // precision factor 0.6.
      {{541, 50, 951, 82, 960, 201, 264},
       {"0.33813", "0.03125", "0.32300", "0.22623", "0.29584", "0.12563", "0.16500"}},
      // The sum of five frames from left to right: grouping two of the terms of frame 3 or 4
      // moves them by a unit in the last place, which frame 5 reports as 0.25939.
      {{986, 703, 367, 261, 890, 374, 13},
       {"0.60000", "0.42779", "0.39030", "0.34922", "0.25938", "0.22759", "0.00791"}},
  };
  for (const Case& c : cases) {
    InputPhases p(static_cast<std::int32_t>(c.counts.size()));
    p.allocate();
    p.area_table(area_text(c.counts));
    p.read_area_table();
    EXPECT_EQ(reported_fractions(p.output(kConcentrationReport)), c.fractions) << "frames " << c.counts.size();
  }
}

TEST(AreaTable, EchoRowsFollowTheLinesNotTheSliceColumn) {
  InputPhases p(2, /*debugging=*/1);
  p.allocate();
  // Slice values from 101; a third data line beyond the analysed frames is not read.
  p.area_table(area_text({10, 20, 999}, 101));
  p.read_area_table();
  EXPECT_EQ(p.data().coverage.covered_area(1), 20.0f);
  EXPECT_EQ(p.data().coverage.covered_area(2), 40.0f);
  // Slice, Count, particle image area, covered area, total pixels, covered / total * 60
  EXPECT_EQ(p.output(kCoverageEcho),
            "     101" "   " "   10" "   " "    " "     2.00000" "    " "    20.00000" "    " " 10000.00000"
            "    " "     0.12000\n"
            "     102" "   " "   20" "   " "    " "     2.00000" "    " "    40.00000" "    " " 10000.00000"
            "    " "     0.24000\n");
  // Slice, Count, Total Area, Average Size, Area Fraction as read
  EXPECT_EQ(p.output(kAreaTableEcho),
            "     101" "   " "   10" "   " "    " "   100.50000" "    " "    10.25000" "    " "     1.50000\n"
            "     102" "   " "   20" "   " "    " "   100.50000" "    " "    10.25000" "    " "     1.50000\n");
}

TEST(AreaTable, NoFrameWithParticlesWarnsAndContinues) {
  InputPhases p(2);
  p.allocate();
  p.area_table(area_text({0, 0}));
  const std::string err_path = p.dir.root() + "/stderr.txt";
  std::FILE* saved = stderr;
  stderr = std::fopen(err_path.c_str(), "wb");
  p.read_area_table();
  std::fclose(stderr);
  stderr = saved;

  const auto warning = lines_of(test::read_file(err_path));
  ASSERT_EQ(warning.size(), 1u);
  EXPECT_NE(warning[0].find("warning"), std::string::npos);
  EXPECT_NE(warning[0].find("area_of_frame_covered_by_particles.txt"), std::string::npos);
  EXPECT_TRUE(std::isnan(p.data().coverage.Relative_Particle_Concentration(1)));
  EXPECT_TRUE(std::isnan(p.data().coverage.solids_area_fraction(2)));
  EXPECT_EQ(lines_of(p.output(kConcentrationReport)).size(), 4u);
}

TEST(AreaTable, ReadErrorsEndTheRun) {
  struct Case {
    std::string area;
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {area_text({1, 2}), {"area_of_frame_covered_by_particles.txt", "2 data lines", "3 frames"}},
      {area_text({1, 2}) + "\n", {"area_of_frame_covered_by_particles.txt", "2 data lines", "3 frames"}},
      {area_text({1, 2}) + "3 4 5.0\n", {"area_of_frame_covered_by_particles.txt", "line 4 holds only 3 values"}},
      // a short line takes its last value from the next line, and the table comes out a
      // line short: the short line is named, not a missing one
      {area_text({1}) + "2 1 1 1\n" + "3 1 1 1 1\n", {"area_of_frame_covered_by_particles.txt: line 3 holds only 4 values"}},
      {area_text({1}) + "2 x 1 1 1\n3 1 1 1 1\n", {"area_of_frame_covered_by_particles.txt", "line 3", "\"x\""}},
      {"", {"area_of_frame_covered_by_particles.txt", "empty"}},
  };
  for (const Case& c : cases) {
    test::ParamText par;
    par.window = "1 3";
    test::WholeRun run(par, "Label Area X Y Slice Frame\n1 0 1 1 0 1\n", c.area);
    EXPECT_EQ(run.result.status, 1) << c.area;
    for (const std::string& part : c.message)
      EXPECT_NE(run.result.err.find(part), std::string::npos) << "missing \"" << part << "\" in " << run.result.err;
    EXPECT_EQ(run.result.out.find("Counting total_no_centroids"), std::string::npos);
  }
}

}  // namespace
}  // namespace trajid
