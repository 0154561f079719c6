// The local velocity and acceleration of the points of a trajectory, and the flow field
// gathered from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis/flow_field.h"
#include "analysis/local_velocity.h"
#include "motion/path_extension.h"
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

// Noisy paths (0.1 pixels) of three kinds. The straight, slow one gets wide windows (a
// narrow one would get the sign of a slow particle wrong now and then); the circle and a
// speed that swings every 40 frames keep windows that follow them, the ends included; the
// noisier the positions, the wider the windows.
struct NoisyPath {
  const char* name;
  double (*x)(double);
  double (*y)(double);
  double (*u)(double);
  double (*v)(double);
  double tolerance;  // RMS error over the points, ends included, pixels a frame
};

double slow_x(double t) { return 100.0 + 0.05 * t; }
double slow_y(double) { return 50.0; }
double slow_u(double) { return 0.05; }
double zero(double) { return 0.0; }
double circle_x(double t) { return 300.0 + 100.0 * std::cos(0.05 * t); }
double circle_y(double t) { return 200.0 + 100.0 * std::sin(0.05 * t); }
double circle_u(double t) { return -5.0 * std::sin(0.05 * t); }
double circle_v(double t) { return 5.0 * std::cos(0.05 * t); }
// speed 5 + 3 sin(2 pi t / 40) along +x
constexpr double kSwing = 6.283185307179586 / 40.0;
double swing_x(double t) { return 20.0 + 5.0 * t - 3.0 / kSwing * std::cos(kSwing * t); }
double swing_u(double t) { return 5.0 + 3.0 * std::sin(kSwing * t); }

std::vector<TrackSample> noisy(const NoisyPath& p, double sd, unsigned seed, std::int64_t frames = 200) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, sd);
  std::vector<TrackSample> s;
  for (std::int64_t f = 1; f <= frames; ++f) {
    const auto t = static_cast<double>(f);
    s.push_back({f, p.x(t) + noise(rng), p.y(t) + noise(rng), true});
  }
  return s;
}

std::int32_t median_window(const std::vector<LocalEstimate>& e) {
  std::vector<std::int32_t> w;
  for (const LocalEstimate& p : e) w.push_back(p.window);
  std::nth_element(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), w.end());
  return w[w.size() / 2];
}

TEST(LocalVelocity, WindowsChosenFromTheNoiseFollowThePath) {
  const NoisyPath paths[] = {{"slow line", slow_x, slow_y, slow_u, zero, 0.008},
                             {"circle", circle_x, circle_y, circle_u, circle_v, 0.035},
                             {"swinging speed", swing_x, slow_y, swing_u, zero, 0.05}};
  for (const NoisyPath& p : paths) {
    SCOPED_TRACE(p.name);
    const std::vector<TrackSample> s = noisy(p, 0.1, 7);
    std::vector<LocalEstimate> chosen, fixed;
    estimate_local_motion(s, 0, chosen, 0.1);
    estimate_local_motion(s, kDefaultVelocityWindow, fixed);
    double squares = 0.0, squares_fixed = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto t = static_cast<double>(s[i].frame);
      ASSERT_TRUE(chosen[i].has_velocity) << i;
      EXPECT_GT(chosen[i].u * p.u(t) + chosen[i].v * p.v(t), 0.0) << i;  // never the wrong way
      squares += std::pow(chosen[i].u - p.u(t), 2) + std::pow(chosen[i].v - p.v(t), 2);
      squares_fixed += std::pow(fixed[i].u - p.u(t), 2) + std::pow(fixed[i].v - p.v(t), 2);
    }
    const double rms = std::sqrt(squares / static_cast<double>(s.size()));
    const double rms_fixed = std::sqrt(squares_fixed / static_cast<double>(s.size()));
    EXPECT_LT(rms, p.tolerance);
    EXPECT_LT(rms, 0.7 * rms_fixed);  // the fixed window of 11 frames does worse
  }
  // the straight path is differentiated over far more than 11 frames, the swinging speed
  // over fewer than the straight path; more noise, wider windows
  std::vector<LocalEstimate> line, swing, quiet, loud;
  estimate_local_motion(noisy(paths[0], 0.1, 3), 0, line, 0.1);
  estimate_local_motion(noisy(paths[2], 0.1, 3), 0, swing, 0.1);
  EXPECT_GE(median_window(line), 41);
  EXPECT_LT(median_window(swing), median_window(line));
  estimate_local_motion(noisy(paths[1], 0.02, 5), 0, quiet, 0.02);
  estimate_local_motion(noisy(paths[1], 0.5, 5), 0, loud, 0.5);
  EXPECT_LT(median_window(quiet), median_window(loud));
}

// A trajectory that jumps to another particle 40 pixels away and, later, links three
// centroids of clutter: the estimates on either side of the jump are those of the paths,
// the clutter between its breaks gets none.
TEST(LocalVelocity, LinksThePathDoesNotLeadToBreakTheEstimate) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::vector<TrackSample> s;
  for (std::int64_t f = 1; f <= 60; ++f) {
    const auto t = static_cast<double>(f);
    const double jump = f > 25 ? 40.0 : 0.0;
    s.push_back({f, 100.0 + 3.0 * t + jump + noise(rng), 200.0 - 1.0 * t + noise(rng), true});
  }
  const double clutter[][2] = {{500.0, 20.0}, {20.0, 400.0}, {300.0, 300.0}};
  for (std::size_t k = 0; k < 3; ++k) s[40 + k].x = clutter[k][0], s[40 + k].y = clutter[k][1];
  std::vector<LocalEstimate> e;
  estimate_local_motion(s, 0, e, 0.1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i >= 40 && i < 43) {
      EXPECT_FALSE(e[i].has_velocity) << i;
      continue;
    }
    ASSERT_TRUE(e[i].has_velocity) << i;
    EXPECT_NEAR(e[i].u, 3.0, 0.15) << i;
    EXPECT_NEAR(e[i].v, -1.0, 0.15) << i;
  }
}

// The centroids of a list ordered by frame, as the reader loads them.
struct Centroid {
  std::int32_t frame;
  float x, y;
};
CentroidTable centroid_table(const std::vector<Centroid>& list) {
  CentroidTable t;
  const auto n = static_cast<std::int64_t>(list.size());
  t.x.allocate("x", 0, n), t.y.allocate("y", 0, n);
  t.frame_of_centroid.allocate("frame", 0, n), t.centroid_label.allocate("label", 0, n);
  for (std::int64_t c = 1; c <= n; ++c) {
    const Centroid& p = list[static_cast<std::size_t>(c - 1)];
    t.x(c) = p.x, t.y(c) = p.y, t.frame_of_centroid(c) = p.frame, t.centroid_label(c) = static_cast<std::int32_t>(c);
  }
  t.total_no_centroids = static_cast<std::int32_t>(n);
  return t;
}

// A particle swinging across frames 1..80; the trajectory holds frames 31..50 of it. The
// path is followed on through the other frames' centroids as far as one centroid lies where
// it leads: backwards past a neighbour 3 pixels off the path, forwards up to frame 62, where
// a second centroid lies beside the particle, and never further than 20 frames.
TEST(PathExtension, FollowsThePathBeyondTheEndsWhileOneCentroidIsWhereItLeads) {
  const NoisyPath swing{"swinging speed", swing_x, slow_y, swing_u, zero, 0.0};
  const std::vector<TrackSample> particle = noisy(swing, 0.1, 13, 80);
  std::vector<Centroid> list;
  for (const TrackSample& p : particle) {
    list.push_back({static_cast<std::int32_t>(p.frame), static_cast<float>(p.x), static_cast<float>(p.y)});
    if (p.frame == 25) list.push_back({25, static_cast<float>(p.x), static_cast<float>(p.y + 3.0)});
    if (p.frame == 62) list.push_back({62, static_cast<float>(p.x), static_cast<float>(p.y + 0.15)});
  }
  const CentroidTable table = centroid_table(list);
  const PathExtension extension(table);
  std::vector<TrackSample> trajectory(particle.begin() + 30, particle.begin() + 50), before, after;
  extension.extend(trajectory, 0.1, before, after);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(PathExtension::kExtensionFrames));
  EXPECT_EQ(before.front().frame, 11);
  EXPECT_EQ(before.back().frame, 30);
  ASSERT_EQ(after.size(), 11u);  // frames 51..61
  EXPECT_EQ(after.back().frame, 61);
  for (const TrackSample& p : after) EXPECT_DOUBLE_EQ(static_cast<float>(p.x), static_cast<float>(particle[static_cast<std::size_t>(p.frame - 1)].x));
  // the end points' estimates are then measured on both sides
  std::vector<TrackSample> joined = before;
  joined.insert(joined.end(), trajectory.begin(), trajectory.end());
  joined.insert(joined.end(), after.begin(), after.end());
  std::vector<LocalEstimate> alone, across;
  estimate_local_motion(trajectory, 0, alone, 0.1);
  estimate_local_motion(joined, 0, across, 0.1);
  const double t_first = 31.0;
  EXPECT_LT(std::fabs(across[before.size()].u - swing_u(t_first)), std::fabs(alone[0].u - swing_u(t_first)));
  // without the noise, or from a bridging end, nothing is followed
  extension.extend(trajectory, 0.0, before, after);
  EXPECT_TRUE(before.empty() && after.empty());
  trajectory.back().measured = false;
  extension.extend(trajectory, 0.1, before, after);
  EXPECT_TRUE(after.empty());
  EXPECT_FALSE(before.empty());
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
