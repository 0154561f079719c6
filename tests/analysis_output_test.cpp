/*
 * Checks the exact text the trajectory analysis writes for trajectories entered by hand: the
 * per-point speed and angle report, the raw data, both average reports, the track files and their
 * colours, the class track files sorted by length and speed, and the speed statistics. Each test
 * builds a fresh AnalysisRun and enters trajectories through accept or analyze. It then runs the
 * later phases in the run's order (track headers, the analysis of each trajectory, statistics,
 * class tracks, closing lines) and compares whole files or fixed column ranges. Several tests set
 * traj_average_speed directly after accept, so that the class and statistics phases see chosen
 * speeds without any fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "analysis/statistics.h"
#include "analysis_harness.h"

namespace trajid {
namespace {

using test::AnalysisRun;
using test::Point;

// The lines write_track_headers puts at the top of every track file; a file holding only this and
// kTrackEnd has no track in it.
const std::string kTrackHeader =
    "MTrackJ 1.4.1 Data File\n"
    "Displaying true true true 1 2 0 3 90 10 0 0 0 2 1 0 1 false true true false\n"
    "Assembly 1  6628F2\n"
    "Cluster 1  6628F2\n";
const std::string kTrackEnd = "End of MTrackJ Data File\n";

// All ten track files; the class tests loop over every one, so each file must hold exactly the
// tracks its class admits and no others.
constexpr FileId kTrackFiles[] = {kTrackReal,      kTrackFitted,    kTrackHalfMean, kTrackLenLt10, kTrackLenGt10,
                                  kTrackLenGt20,   kTrackLongAndFast, kTrackVelLt90,  kTrackVelLt80, kTrackVelLt50};

TEST(TrajectoryAnalysis, RowsAveragesAndTracksOfOneTrajectory) {
  // (100,200) -> (103,204) -> (106,208) from frame 5: a straight line, which the fit with
  // two coefficients reproduces exactly; 5 pixels per frame at 1e-4 m per pixel and 1 ms.
  AnalysisRun a(2);
  // The headers must come before the analysis, or the track files would not begin with
  // kTrackHeader.
  a.write_track_headers();
  a.analyze({{100, 200}, {103, 204}, {106, 208}}, 5);

  // Columns are frame (5 to 7), trajectory, point index, centroid number (1 to 3, as accept
  // numbers them), x, y, speed, angle in degrees, Vx, Vy. Speed is 5 px × 1e-4 m / 0.001 s = 0.5
  // m/s, and the angle is atan(4/3) = 53.13010. The last point gets no velocity columns.
  EXPECT_EQ(a.text(kSpeedAngleReport),
            "     5         1     1          1    100.00    200.00     0.50000    53.13010     0.30000     0.40000\n"
            "     6         1     2          2    103.00    204.00     0.50000    53.13010     0.30000     0.40000\n"
            "     7         1     3          3    106.00    208.00\n");
  // Trajectory, point, frame, centroid, x, y, speed, angle; the last row ends after y with an
  // empty field.
  EXPECT_EQ(a.text(kRawData),
            "      1,        1,        5,         1,     100.0,     200.0,         0.5000000,        53.1301041\n"
            "      1,        2,        6,         2,     103.0,     204.0,         0.5000000,        53.1301041\n"
            "      1,        3,        7,         3,     106.0,     208.0,\n");
  // One line per trajectory: its number, first frame, average speed and average angle. The fitted
  // and plain averages agree here because the fit reproduces the line.
  EXPECT_EQ(a.text(kFittedAverageReport), "      1            5               0.50000                53.13010\n");
  EXPECT_EQ(a.text(kAverageReport), "      1            5               0.50000                53.13010\n");
  // The stored average angle is in radians (atan), while the reports print degrees.
  EXPECT_EQ(a.averages().traj_average_speed(1), 0.5f);
  EXPECT_FLOAT_EQ(a.averages().traj_average_angle(1), std::atan(4.0f / 3.0f));

  // y counts from the other edge of the 480-pixel frame; 0.5 m/s is 0A5397 on the fixed
  // scale and 08C9E8 on the real scale from 0 to 2 m/s
  const std::string points =
      "Point        1  100.0  280.0 1.0       5 1.0\n"
      "Point        2  103.0  276.0 1.0       6 1.0\n"
      "Point        3  106.0  272.0 1.0       7 1.0\n";
  EXPECT_EQ(a.text(kTrackFitted), kTrackHeader + "Track        1   0A5397\n" + points);
  EXPECT_EQ(a.text(kTrackReal), kTrackHeader + "Track        1   08C9E8\n" + points);
  // colour() keeps the colour of the last track written, here the real one; a later track whose
  // speed has no colour falls back on it.
  EXPECT_EQ(a.colour(), "08C9E8");
}

// Only the velocity columns are compared, cut at fixed offsets: from 56 in the report, from 61 in
// the raw data and from 54 in the average reports.
TEST(TrajectoryAnalysis, AngleGuards) {
  struct Case {
    const char* what;
    std::vector<Point> points;
    std::string segment;  // speed, angle, Vx, Vy of the first row of the report
    std::string raw;      // speed and angle of the first raw-data row
    std::string fitted_average_angle, average_angle;
  };
  // Worked numbers for the first case: dx = 0 is replaced by 0.01 px for the angle, giving atan(2
  // / 0.01) = 89.71352 per point and atan(4 / 0.01) = 89.85676 for the first-to-last average. Vx
  // shows 0.01 px × 1e-4 m / 1e-3 s = 0.00100. The speed stays 2 px → 0.2000000 and does not
  // include the 0.01.
  const std::vector<Case> cases = {
      {"motion along +y: dx' = 0.01", {{100, 100}, {100, 102}, {100, 104}},
       "  0.20000    89.71352     0.00100     0.20000", "         0.2000000,        89.7135239", "    89.85676",
       "    89.85676"},
      {"motion along -y", {{100, 104}, {100, 102}, {100, 100}}, "  0.20000   -89.71352     0.00100    -0.20000",
       "         0.2000000,       -89.7135239", "   -89.85676", "   -89.85676"},
      {"motion towards -x: the angle of the same line towards +x, Vx > 0",
       {{106, 100}, {103, 101}, {100, 102}},
       "  0.31623   -18.43495     0.30000    -0.10000", "         0.3162278,       -18.4349480", "   -18.43495",
       "   -18.43495"},
      {"dx = -0.005: +0.01 for the angle, the speed keeps -0.005",
       {{100.0f, 100}, {99.995f, 100}, {99.99f, 100}},
       "  0.00050     0.00000     0.00050     0.00000", "         0.0005005,         0.0000000", "   -44.97204",
       "   -44.99388"},
      {"same first and last y over 100 pixels: arctan(0.01 / 100)", {{100, 50}, {150, 50}, {200, 50}},
       "  5.00000     0.00000     5.00000     0.00000", "         4.9999995,         0.0000000", "     0.00573",
       "     0.00573"},
      {"|dx| < 0.01 and dy = -20 over the trajectory: arctan(-2000)", {{300, 100}, {300, 90}, {300, 80}},
       "  1.00000   -89.94270     0.00100    -1.00000", "         1.0000000,       -89.9427032", "   -89.97135",
       "   -89.97135"},
      {"horizontal towards -x: near 0 like towards +x", {{200, 50}, {150, 50}, {100, 50}},
       "  5.00000    -0.00000     5.00000    -0.00000", "         4.9999995,        -0.0000000", "    -0.00573",
       "    -0.00573"},
  };
  for (const Case& c : cases) {
    // A fresh run for each case, so centroid numbers and every output file start over.
    AnalysisRun a(2);
    a.analyze(c.points, 1);
    const std::vector<std::string> report = a.lines(kSpeedAngleReport);
    const std::vector<std::string> raw = a.lines(kRawData);
    // The sizes are checked with ASSERT first, so that indexing report[0] and raw[0] cannot run
    // past the end.
    ASSERT_EQ(report.size(), 3u) << c.what;
    ASSERT_EQ(raw.size(), 3u) << c.what;
    EXPECT_EQ(report[0].substr(56), c.segment) << c.what;
    EXPECT_EQ(raw[0].substr(61), c.raw) << c.what;
    EXPECT_EQ(a.text(kFittedAverageReport).substr(54), c.fitted_average_angle + "\n") << c.what;
    EXPECT_EQ(a.text(kAverageReport).substr(54), c.average_angle + "\n") << c.what;
  }
}

TEST(TrajectoryAnalysis, SingularFitWritesNotANumber) {
  // 3 points and 8 coefficients: a zero pivot makes every fitted position not a number
  AnalysisRun a(8);
  a.write_track_headers();
  a.analyze({{100, 200}, {104, 203}, {106, 208}}, 1);
  // Every fitted value is printed as NaN, both positions and velocities; the integer columns
  // before them are unaffected.
  EXPECT_EQ(a.text(kSpeedAngleReport),
            "     1         1     1          1       NaN       NaN         NaN         NaN         NaN         NaN\n"
            "     2         1     2          2       NaN       NaN         NaN         NaN         NaN         NaN\n"
            "     3         1     3          3       NaN       NaN\n");
  EXPECT_EQ(a.lines(kRawData).at(0),
            "      1,        1,        1,         1,     100.0,     200.0,               NaN,               NaN");
  EXPECT_EQ(a.text(kFittedAverageReport), "      1            1                   NaN                     NaN\n");
  // The plain averages come from the raw points, so they survive the failed fit. The speed is the
  // mean of the two segment speeds, (0.5 + 0.53852) / 2 = 0.51926, where 0.53852 comes from √(2² +
  // 5²) = 5.385 px. The angle is atan(8 / 6) from the first to the last point.
  EXPECT_EQ(a.text(kAverageReport), "      1            1               0.51926                53.13010\n");
  // a not-a-number speed matches no colour: the first track of the run keeps the initial
  // colour, a later one the colour of the track written before it (here the real track)
  EXPECT_EQ(a.lines(kTrackFitted).at(4), "Track        1   6628F2");
  EXPECT_EQ(a.lines(kTrackReal).at(4), "Track        1   08C9E8");
  a.analyze({{100, 300}, {103, 305}, {104, 309}}, 2);
  // Index 8 is the second Track line: 4 header lines, then trajectory 1's Track line and its 3
  // points.
  EXPECT_EQ(a.lines(kTrackFitted).at(8), "Track        2   08C9E8");
}

TEST(TrajectoryAnalysis, ThousandPointsOverflowThePointField) {
  std::vector<Point> points;
  for (int i = 0; i < 1001; ++i) points.push_back({10.0f + 0.25f * static_cast<float>(i), 20.0f});
  // max_length 1001 lets the store hold all 1001 points, at 0.25 px per frame.
  AnalysisRun a(2, 1001);
  a.analyze(points, 1);
  const std::vector<std::string> report = a.lines(kSpeedAngleReport);
  const std::vector<std::string> raw = a.lines(kRawData);
  ASSERT_EQ(report.size(), 1001u);
  ASSERT_EQ(raw.size(), 1001u);
  EXPECT_EQ(report.at(998).substr(0, 30), "   999         1   999        ");
  // From point 1000 on, the point-index field overflows its width and prints asterisks; the frame
  // field still fits 1000.
  EXPECT_EQ(report.at(999).substr(0, 30), "  1000         1   ***       1");
  EXPECT_EQ(report.at(1000).substr(0, 30), "  1001         1   ***       1");
  // The raw data's wider field keeps the full point number.
  EXPECT_EQ(raw.at(999).substr(0, 18), "      1,     1000,");
}

TEST(TrajectoryAnalysis, ImaginaryPointsAreReadByTheirNumber) {
  AnalysisRun a(2);
  a.analyze({{100, 100}, {102, 100}, {104, 100, true}, {106, 100}}, 3);
  const std::vector<std::string> raw = a.lines(kRawData);
  ASSERT_EQ(raw.size(), 4u);
  // The imaginary point gets number -1, the first value below the imaginary counter. Its position
  // is the one stored in permanent_imaginary at frame 3 + 2 = 5, so the analysis reads it by its
  // negative number and not from the centroid table.
  EXPECT_EQ(raw.at(2).substr(0, 61), "      1,        3,        5,        -1,     104.0,     100.0,");
  EXPECT_EQ(a.lines(kSpeedAngleReport).at(2).substr(0, 53),
            "     5         1     3         -1    104.00    100.00");
  // y is flipped in the track file: 480 − 100 = 380.
  EXPECT_EQ(a.lines(kTrackReal).at(3), "Point        3  104.0  380.0 1.0       5 1.0");
}

// The expected lists encode the class bounds. Length 10 falls in neither LenLt10 nor LenGt10, and
// length 20 is not in LenGt20. Of the two 3001-point trajectories, only the one at 0.2 m/s enters
// LongAndFast; the one at 0.15 m/s does not. A speed equal to a bound (1.8, 1.6, 1.0) is not below
// it.
TEST(ClassFiles, LengthAndSpeedClasses) {
  AnalysisRun a;
  struct Traj {
    std::int32_t n;
    float v;
    std::vector<FileId> files;
  };
  // classes with coloring_speed_high = 2: below 1.8, 1.6 and 1.0 m/s
  const std::vector<Traj> trajs = {
      {25, 0.9f, {kTrackLenGt10, kTrackLenGt20, kTrackVelLt90, kTrackVelLt80, kTrackVelLt50}},
      {10, 1.7f, {kTrackVelLt90}},
      {5, 1.9f, {kTrackLenLt10}},
      {3001, 0.2f, {kTrackLenGt10, kTrackLenGt20, kTrackLongAndFast, kTrackVelLt90, kTrackVelLt80, kTrackVelLt50}},
      {3001, 0.15f, {kTrackLenGt10, kTrackLenGt20, kTrackVelLt90, kTrackVelLt80, kTrackVelLt50}},
      {21, 1.0f, {kTrackLenGt10, kTrackLenGt20, kTrackVelLt90, kTrackVelLt80}},
      {20, 1.6f, {kTrackLenGt10, kTrackVelLt90}},
      {11, 1.8f, {kTrackLenGt10}},
  };
  // The constructor allocated rows of 200 points. MAX_TRAJ_LENGTH and real_traj are both widened
  // to 3001 columns over the 50 trajectory rows before any 3001-point trajectory is entered.
  a.par().MAX_TRAJ_LENGTH = 3001;
  a.reals().real_traj.allocate("real_traj", 1, 50, 1, 3001);
  for (const Traj& t : trajs) {
    // Positions do not matter here, only the length and the speed set just after accept.
    const std::int32_t k = a.accept(std::vector<Point>(static_cast<std::size_t>(t.n), Point{1, 1}), 1);
    a.averages().traj_average_speed(k) = t.v;
  }
  a.write_class_tracks();
  for (FileId id : kTrackFiles) {
    std::string tracks;
    for (const std::string& line : a.lines(id))
      if (line.rfind("Track ", 0) == 0) tracks += line.substr(6, 8) + " ";
    std::string expected;
    for (std::size_t k = 0; k < trajs.size(); ++k)
      for (FileId f : trajs[k].files)
        if (f == id) expected += "       " + std::to_string(k + 1) + " ";
    EXPECT_EQ(tracks, expected) << "file #" << static_cast<int>(id);
  }
  // class palette: 0.9 m/s is 45 % of the scale (02FA47), 1.0 m/s 50 % (02FF35)
  EXPECT_EQ(a.lines(kTrackLenGt10).at(0), "Track        1   02FA47");
  // Trajectory 7 (20 points) is the last in VelLt90, and its points are numbered within the
  // trajectory.
  EXPECT_EQ(a.lines(kTrackVelLt90).back().substr(0, 14), "Point       20");
  EXPECT_EQ(a.lines(kTrackLenGt10).at(0).substr(0, 14), "Track        1");
  EXPECT_EQ(a.lines(kTrackLenGt10).back().substr(0, 14), "Point       11");
  const std::vector<std::string> gt10 = a.lines(kTrackLenGt10);
  // The last track's Track line sits 12 lines from the end, followed by its 11 point lines.
  EXPECT_EQ(gt10.at(gt10.size() - 12), "Track        8   FC6B30");  // 1.8 m/s: 90 % of the scale
}

TEST(ClassFiles, TrackWithoutSpeedTakesTheColourBefore) {
  // a speed that is not a number has no colour: the track takes the one before it; the
  // first track the analysis' colour after its last track
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> speeds;
    std::vector<std::string> colours;
  };
  const std::vector<Case> cases = {
      {{nan, nan, 0.9f, nan}, {"ABCDEF", "ABCDEF", "02FA47", "02FA47"}},
      {{0.9f, nan, 1.0f, nan}, {"02FA47", "02FA47", "02FF35", "02FF35"}},
  };
  for (const Case& c : cases) {
    AnalysisRun a;
    for (const float v : c.speeds) {
      const std::int32_t k = a.accept({{1, 1}, {2, 2}, {3, 3}}, 1);
      a.averages().traj_average_speed(k) = v;
    }
    // Stands in for the colour the analysis left after its last track; the leading tracks without
    // a speed fall back on it.
    a.colour() = "ABCDEF";
    a.write_class_tracks();
    std::vector<std::string> colours;
    for (const std::string& line : a.lines(kTrackLenLt10))
      if (line.rfind("Track ", 0) == 0) colours.push_back(line.substr(17));
    EXPECT_EQ(colours, c.colours) << c.speeds.front();
  }
}

TEST(ClassFiles, SpeedClassBoundsAreExclusive) {
  // coloring_speed_high 1.8: a speed equal to 0.9, 0.8 or 0.5 times 1.8 in 32-bit floats
  // is not below that share
  AnalysisRun a;
  // Raising coloring_speed_low moves none of the speed classes: the cases show their bounds scale
  // from coloring_speed_high alone. Only the palette uses the low value.
  a.par().coloring_speed_low = 0.5f;
  a.par().coloring_speed_high = 1.8f;
  struct Traj {
    float v;
    std::vector<FileId> files;
  };
  const std::vector<Traj> trajs = {
      {0.9f * 1.8f, {}},
      {std::nextafter(0.9f * 1.8f, 0.0f), {kTrackVelLt90}},
      {0.8f * 1.8f, {kTrackVelLt90}},
      {0.5f * 1.8f, {kTrackVelLt90, kTrackVelLt80}},
      {0.597499967f, {kTrackVelLt90, kTrackVelLt80, kTrackVelLt50}},
  };
  for (const Traj& t : trajs) {
    const std::int32_t k = a.accept({{1, 1}, {2, 2}, {3, 3}}, 1);
    a.averages().traj_average_speed(k) = t.v;
  }
  a.write_class_tracks();
  for (FileId id : {kTrackVelLt90, kTrackVelLt80, kTrackVelLt50}) {
    std::string tracks;
    for (const std::string& line : a.lines(id))
      if (line.rfind("Track ", 0) == 0) tracks += line.substr(6, 8) + " ";
    std::string expected;
    for (std::size_t k = 0; k < trajs.size(); ++k)
      for (FileId f : trajs[k].files)
        if (f == id) expected += "       " + std::to_string(k + 1) + " ";
    EXPECT_EQ(tracks, expected) << "file #" << static_cast<int>(id);
  }
  // the class palette scaled from 0.5 to 1.8: range 2
  EXPECT_EQ(a.lines(kTrackVelLt50).at(0), "Track        5   8B7EFF");
}

TEST(ClassFiles, SwitchedOffWritesNoTrack) {
  AnalysisRun a;
  // Lowercase "y" does not switch the class files on; only "Y", as set in the constructor, does.
  a.par().velocity_class_files = "y";
  const std::int32_t k = a.accept({{1, 1}, {2, 2}, {3, 3}}, 1);
  a.averages().traj_average_speed(k) = 0.3f;
  a.write_track_headers();
  a.write_class_tracks();
  a.close_track_files();
  for (FileId id : kTrackFiles) EXPECT_EQ(a.text(id), kTrackHeader + kTrackEnd) << static_cast<int>(id);
}

// With no trajectories, the minimum keeps its start of 100, the maximum its start of 0, and the
// trajectory and frame stay 0. The mean is NaN, and halfway is 100 + 0.5 × (0 − 100) = 50.
TEST(SpeedStatistics, RunWithoutTrajectories) {
  AnalysisRun a;
  a.write_track_headers();
  a.speed_statistics();
  a.write_class_tracks();
  a.close_track_files();
  const std::string lines =
      "\n"
      "Minimum speed found =   100.0000 mps for traj no =       0 in frame =       0\n"
      "Maximum speed found =     0.000 mps for traj no =       0 in frame =       0\n"
      "\n"
      "Mean speed =       NaN mps : halfway between min and max =   50.000\n";
  EXPECT_EQ(a.console_text(), lines);
  // The console and the recorded-screen file receive the same text.
  EXPECT_EQ(a.text(kRecordedScreen), lines);
  for (FileId id : kTrackFiles) EXPECT_EQ(a.text(id), kTrackHeader + kTrackEnd) << static_cast<int>(id);
}

// Ties keep the earlier trajectory (0.75 at 2 and 3 reports 2; 0.25 at 4 and 5 reports 4). NaN is
// passed over by the minimum and maximum but makes the mean NaN. A single speed of 150 never goes
// below the starting minimum of 100, so the minimum stays at trajectory 0 and halfway is 125.
TEST(SpeedStatistics, EarlierTrajectoryWinsTiesAndNotANumberSpoilsOnlyTheMean) {
  struct Case {
    std::vector<float> speeds;
    std::string lines;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {{0.5f, 0.75f, 0.75f, 0.25f, 0.25f},
       "\n"
       "Minimum speed found =     0.2500 mps for traj no =       4 in frame =       4\n"
       "Maximum speed found =     0.750 mps for traj no =       2 in frame =       2\n"
       "\n"
       "Mean speed =     0.500 mps : halfway between min and max =    0.500\n"},
      {{nan, 0.5f},
       "\n"
       "Minimum speed found =     0.5000 mps for traj no =       2 in frame =       2\n"
       "Maximum speed found =     0.500 mps for traj no =       2 in frame =       2\n"
       "\n"
       "Mean speed =       NaN mps : halfway between min and max =    0.500\n"},
      // halfway is min + 0.5 * (max - min), 3.32749987, where (min + max) / 2 gives the
      // 3.3275001 of the mean
      {{1.73800933f, 4.91699076f},
       "\n"
       "Minimum speed found =     1.7380 mps for traj no =       1 in frame =       1\n"
       "Maximum speed found =     4.917 mps for traj no =       2 in frame =       2\n"
       "\n"
       "Mean speed =     3.328 mps : halfway between min and max =    3.327\n"},
      {{150.0f},
       "\n"
       "Minimum speed found =   100.0000 mps for traj no =       0 in frame =       0\n"
       "Maximum speed found =   150.000 mps for traj no =       1 in frame =       1\n"
       "\n"
       "Mean speed =   150.000 mps : halfway between min and max =  125.000\n"},
  };
  for (const Case& c : cases) {
    AnalysisRun a;
    std::int32_t frame = 1;
    for (float v : c.speeds) {
      // Each trajectory starts one frame later, so the "in frame" field shows whose first frame is
      // reported.
      const std::int32_t k = a.accept({{1, 1}, {2, 2}, {3, 3}}, frame++);
      a.averages().traj_average_speed(k) = v;
    }
    a.speed_statistics();
    EXPECT_EQ(a.console_text(), c.lines);
    EXPECT_EQ(a.text(kRecordedScreen), c.lines);
  }
}

}  // namespace
}  // namespace trajid
