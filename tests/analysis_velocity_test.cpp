// The local velocity and acceleration of the points of a trajectory, and the flow field
// gathered from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/flow_field.h"
#include "analysis/local_velocity.h"
#include "analysis/trajectory_velocities.h"
#include "common/out_file.h"
#include "data/params.h"
#include "test_support.h"

namespace trajid::test {
namespace {

// Frames first..last of the path x(t), y(t) (t = frame), all measured.
std::vector<TrackSample> path(std::int64_t first, std::int64_t last, double (*x)(double), double (*y)(double)) {
  std::vector<TrackSample> s;
  for (std::int64_t f = first; f <= last; ++f)
    s.push_back({f, x(static_cast<double>(f)), y(static_cast<double>(f)), true});
  return s;
}

double parabola_x(double t) { return 3.0 + 2.5 * t - 0.15 * t * t; }
double parabola_y(double t) { return 400.0 - 1.25 * t + 0.05 * t * t; }

TEST(LocalVelocity, ExactOnLinesAndParabolasAtEveryPointIncludingTheEnds) {
  for (const std::int32_t window : {3, 5, 11, 21}) {
    SCOPED_TRACE(window);
    std::vector<TrackSample> s = path(7, 36, parabola_x, parabola_y);
    // a bridging point far off the path changes nothing: it weighs nothing (a window of
    // three frames about it would hold too few points for a parabola)
    if (window > 3) {
      s[12].measured = false;
      s[12].x += 50.0;
      s[12].y -= 80.0;
    }
    std::vector<LocalEstimate> e;
    estimate_local_motion(s, window, e);
    ASSERT_EQ(e.size(), s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto t = static_cast<double>(s[i].frame);
      ASSERT_TRUE(e[i].has_velocity && e[i].has_acceleration) << i;
      EXPECT_NEAR(e[i].u, 2.5 - 0.3 * t, 1e-9) << i;
      EXPECT_NEAR(e[i].v, -1.25 + 0.1 * t, 1e-9) << i;
      EXPECT_NEAR(e[i].ax, -0.3, 1e-9) << i;
      EXPECT_NEAR(e[i].ay, 0.1, 1e-9) << i;
    }
  }
}

TEST(LocalVelocity, SignsFollowTheMotionInEveryDirection) {
  const struct { double dx, dy; } directions[] = {{3.0, 0.0}, {-3.0, 0.0}, {0.0, 3.0}, {0.0, -3.0}, {-2.0, 1.5}};
  for (const auto& d : directions) {
    std::vector<TrackSample> s;
    for (std::int64_t f = 1; f <= 12; ++f)
      s.push_back({f, 300.0 + d.dx * static_cast<double>(f) + (f % 2 ? 0.1 : -0.1),
                   200.0 + d.dy * static_cast<double>(f), true});
    std::vector<LocalEstimate> e;
    estimate_local_motion(s, kDefaultVelocityWindow, e);
    for (const LocalEstimate& p : e) {
      ASSERT_TRUE(p.has_velocity);
      EXPECT_NEAR(p.u, d.dx, 0.15);
      EXPECT_NEAR(p.v, d.dy, 0.15);
    }
  }
}

TEST(LocalVelocity, ShortTrajectoriesGetWhatTheirMeasuredPointsAllow) {
  std::vector<LocalEstimate> e;
  // one measured point and a bridging one: nothing
  estimate_local_motion({{5, 10.0, 10.0, true}, {6, 12.0, 10.0, false}}, 5, e);
  EXPECT_FALSE(e[0].has_velocity || e[1].has_velocity);
  // two measured points about a gap: the line through them, also at the gap; no acceleration
  estimate_local_motion({{5, 10.0, 10.0, true}, {6, 0.0, 0.0, false}, {7, 14.0, 8.0, true}}, 5, e);
  for (const LocalEstimate& p : e) {
    EXPECT_TRUE(p.has_velocity);
    EXPECT_FALSE(p.has_acceleration);
    EXPECT_NEAR(p.u, 2.0, 1e-12);
    EXPECT_NEAR(p.v, -1.0, 1e-12);
  }
  // four points: a line; five: a parabola
  estimate_local_motion(path(1, 4, parabola_x, parabola_y), 11, e);
  EXPECT_FALSE(e[0].has_acceleration);
  estimate_local_motion(path(1, 5, parabola_x, parabola_y), 11, e);
  EXPECT_TRUE(e[0].has_acceleration);
  EXPECT_NEAR(e[0].u, 2.5 - 0.3, 1e-9);
}

// Noise of 0.1 pixels on a slow straight path and on a circle: the straight path gets
// the wider windows (a narrow one would get the sign of a slow particle wrong now and
// then), the circle keeps the narrow one (a wide one would cut its bends).
TEST(LocalVelocity, WiderWindowsOnlyWhereThePathAllows) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<TrackSample> line, circle;
  for (std::int64_t f = 1; f <= 200; ++f) {
    const auto t = static_cast<double>(f);
    line.push_back({f, 100.0 + 0.05 * t + noise(rng), 50.0 + noise(rng), true});
    circle.push_back(
        {f, 300.0 + 100.0 * std::cos(0.05 * t) + noise(rng), 200.0 + 100.0 * std::sin(0.05 * t) + noise(rng), true});
  }
  std::vector<LocalEstimate> e;
  estimate_local_motion(line, kDefaultVelocityWindow, e);
  // the narrow window alone has a velocity noise of about 0.011 pixels a frame
  int close = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_GT(e[i].u, 0.0) << i;
    close += std::fabs(e[i].u - 0.05) < 0.003 && std::fabs(e[i].v) < 0.003;
  }
  EXPECT_GT(close, 150);  // about 10 with the narrow window alone
  estimate_local_motion(circle, kDefaultVelocityWindow, e);
  for (std::size_t i = 10; i + 10 < e.size(); ++i) {
    const double t = static_cast<double>(circle[i].frame);
    EXPECT_NEAR(e[i].u, -5.0 * std::sin(0.05 * t), 0.07) << i;
    EXPECT_NEAR(e[i].v, 5.0 * std::cos(0.05 * t), 0.07) << i;
  }
}

TEST(LocalVelocity, WindowFollowsTheNoise) {
  EXPECT_EQ(suggested_velocity_window(0.1), kDefaultVelocityWindow);
  EXPECT_LT(suggested_velocity_window(0.02), kDefaultVelocityWindow);
  EXPECT_GT(suggested_velocity_window(0.5), kDefaultVelocityWindow);
  EXPECT_EQ(suggested_velocity_window(0.0), kMinVelocityWindow);
  EXPECT_EQ(suggested_velocity_window(std::nan("")), kMinVelocityWindow);
  for (double noise : {0.01, 0.05, 0.3, 2.0, 1e9}) EXPECT_EQ(suggested_velocity_window(noise) % 2, 1) << noise;
}

// A field of 10 x 8 cells of 10 pixels at 1e-4 m per pixel.
Params field_params() {
  Params par;
  par.x_pixels = 100.0f;
  par.y_pixels = 80.0f;
  par.pixel_size = 1e-4f;
  par.time_between_frames = 1e-3f;
  par.number_of_frames_to_analyze = 10;
  return par;
}

// Fills every cell but the one holding (55, 35) with samples of the field at spread-out
// positions; that cell gets fewer than the minimum.
template <class F>
void fill(FlowField& field, F velocity) {
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 10; ++i) {
      const int n = i == 5 && j == 3 ? 4 : 6;
      for (int k = 0; k < n; ++k) {
        const double off = 1.5 * (k - 0.5 * (n - 1));  // about the centre
        const double x = 10.0 * i + 5.0 + off, y = 10.0 * j + 5.0 - off;
        double u = 0.0, v = 0.0;
        velocity(x, y, u, v);
        field.add(x, y, u, v);
      }
    }
}

TEST(FlowField, UniformFlowAndSolidBodyRotationGiveTheirVorticityAndDivergence) {
  const Params par = field_params();
  TrajectoryVelocities none(par, 0);
  const double omega = 3.0;  // 1/s
  const struct {
    const char* name;
    double vorticity;
    void (*velocity)(double, double, double&, double&);
  } flows[] = {
      {"uniform", 0.0, [](double, double, double& u, double& v) { u = 0.4, v = -0.3; }},
      {"rotation", 2.0 * omega,
       [](double x, double y, double& u, double& v) {  // about (50, 40) px, in m/s
         u = -3.0 * (y - 40.0) * 1e-4, v = 3.0 * (x - 50.0) * 1e-4;
       }},
  };
  for (const auto& flow : flows) {
    SCOPED_TRACE(flow.name);
    FlowField field(par, 0, 10.0, 5, none);
    fill(field, flow.velocity);
    ASSERT_EQ(field.columns(), 10);
    ASSERT_EQ(field.rows(), 8);
    const std::vector<FieldCell> cells = field.cells();
    int with_derivatives = 0;
    for (const FieldCell& c : cells) {
      const auto i = static_cast<int>(c.x_px / 10.0), j = static_cast<int>(c.y_px / 10.0);
      const bool thin = i == 5 && j == 3;
      const bool next_to_thin = (i == 5 && (j == 2 || j == 4)) || (j == 3 && (i == 4 || i == 6));
      const bool edge = i == 0 || j == 0 || i == 9 || j == 7;
      EXPECT_EQ(c.count, thin ? 4 : 6);
      EXPECT_EQ(c.has_mean, !thin);
      EXPECT_EQ(c.has_vorticity, !thin && !next_to_thin && !edge) << c.x_px << ' ' << c.y_px;
      if (c.has_mean) {
        double u = 0.0, v = 0.0;
        flow.velocity(c.x_px, c.y_px, u, v);  // linear fields: the mean is the centre's value
        EXPECT_NEAR(c.u, u, 1e-12);
        EXPECT_NEAR(c.v, v, 1e-12);
      }
      if (!c.has_vorticity) continue;
      ++with_derivatives;
      EXPECT_NEAR(c.vorticity, flow.vorticity, 1e-6);  // the pixel size is a float
      EXPECT_NEAR(c.divergence, 0.0, 1e-9);
    }
    EXPECT_EQ(with_derivatives, 6 * 8 - 1 - 4);
  }
}

TEST(FlowField, TableHasACellPerRowWithEmptyFieldsWhereValuesAreMissing) {
  const Params par = field_params();
  TrajectoryVelocities none(par, 0);
  FlowField field(par, 0, 50.0, 2, none);  // 2 x 2 cells
  field.add(10.0, 10.0, 1.0, -2.0);
  field.add(20.0, 30.0, 3.0, 2.0);
  field.add(60.0, 70.0, 1.0, 1.0);
  field.add(-1.0, 10.0, 9.0, 9.0);   // outside: left out
  field.add(100.0, 10.0, 9.0, 9.0);  // on the far edge: outside
  RunDir dir;
  const std::string path = dir.workdir() + "/field.csv";
  OutFile out;
  ASSERT_TRUE(out.open(path, path));
  field.write_table(out);
  out.close();
  EXPECT_EQ(read_file(path),
            "x_px,y_px,count,u_mps,v_mps,u_std_mps,v_std_mps,vorticity_per_s,divergence_per_s\n"
            "25,25,2,2,0,1.4142135,2.828427,,\n"
            "75,25,0,,,,,,\n"
            "25,75,0,,,,,,\n"
            "75,75,1,,,,,,\n");
}

TEST(FlowField, DefaultCellIsTheMeanParticleSpacing) {
  Params par = field_params();                   // 8000 px^2, 10 frames
  EXPECT_EQ(default_field_cell(par, 50), 40.0);  // 5 per frame: 1600 px^2 each
  EXPECT_EQ(default_field_cell(par, 0), 1.0);
  TrajectoryVelocities none(par, 0);
  EXPECT_EQ(FlowField(par, 50, 0.0, 0, none).cell(), 40.0);
  // a cell too small for the grid's limit is widened
  par.x_pixels = par.y_pixels = 1e5f;
  const FlowField wide(par, 0, 1.0, 0, none);
  const std::int64_t cells = std::int64_t{wide.columns()} * wide.rows();
  EXPECT_GT(cells, kMaxFieldCells / 4);
  EXPECT_LE(cells, kMaxFieldCells);
}

}  // namespace
}  // namespace trajid::test
