// The behaviour every linker shows, run end to end on small recordings with their truth:
// straight paths, a missed detection, crossing paths, particles entering and leaving, a
// dense moving lattice, clutter. Then what the refined linker adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "driver/run.h"
#include "test_support.h"
#include "common/fatal.h"
#include "tools/recording_generator.h"
#include "tracking/gap_closing.h"
#include "tracking_harness.h"
#include "tracking/linker.h"
#include "tracking/refined_linker.h"

namespace trajid {
namespace {

// A point of a trajectory as the consumers receive it: the centroid (negative: an
// imaginary point), its frame and its status in the store.
struct Received {
  std::int32_t centroid;
  std::int32_t frame;
};

class Capture : public RealTrajectoryConsumer {
 public:
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override {
    numbers.push_back(traj_no);
    std::vector<Received>& t = trajectories.emplace_back();
    for (std::int32_t k = 1; k <= reals.real_traj_length(traj_no); ++k) {
      const std::int32_t c = reals.real_traj(traj_no, k);
      t.push_back({c, reals.frame(c)});
      if (c < 0 && reals.permanent_imaginary.status.at(ImaginaryStore::row(c)) != STATUS_IMAGINARY)
        ++imaginary_not_marked;
    }
  }
  std::vector<std::int32_t> numbers;
  std::vector<std::vector<Received>> trajectories;
  int imaginary_not_marked = 0;
};

// How a run's trajectories match the truth of the recording.
struct Score {
  int links = 0, correct = 0, true_links = 0;
  int whole = 0, particles = 0;  // particles with at least three detections, and those found whole
  double precision() const { return links ? static_cast<double>(correct) / links : 0.0; }
  double recall() const { return true_links ? static_cast<double>(correct) / true_links : 0.0; }
};

Score score(const recording::Recording& rec, const Capture& run) {
  Score s;
  std::map<int, std::vector<int>> detections;  // particle: its centroid numbers
  for (std::size_t i = 0; i < rec.centroids.size(); ++i)
    if (rec.centroids[i].particle != 0) detections[rec.centroids[i].particle].push_back(static_cast<int>(i) + 1);
  std::set<std::pair<int, int>> true_links;
  for (const auto& [p, cs] : detections) {
    for (std::size_t k = 1; k < cs.size(); ++k) true_links.insert({cs[k - 1], cs[k]});
    if (cs.size() >= 3) ++s.particles;
  }
  s.true_links = static_cast<int>(true_links.size());
  auto owner = [&](int c) { return rec.centroids.at(static_cast<std::size_t>(c - 1)).particle; };
  for (const auto& t : run.trajectories) {
    std::vector<int> real;
    for (const Received& r : t)
      if (r.centroid > 0) real.push_back(r.centroid);
    for (std::size_t k = 1; k < real.size(); ++k) {
      ++s.links;
      s.correct += true_links.count({real[k - 1], real[k]}) > 0;
    }
    const int p = owner(real.front());
    if (p != 0 && real == detections[p] && real.size() >= 3) ++s.whole;
  }
  return s;
}

// The run of a recording with the given linker; every trajectory as the consumers got it.
Capture run_linker(const recording::Recording& rec, const LinkerChoice& linker,
                   const std::vector<std::pair<const char*, const char*>>& params = {}) {
  recording::ParameterFile p = recording::ParameterFile::for_recording(rec);
  for (const auto& [name, value] : params) p.set(name, value);
  test::RunDir dir;
  recording::write_run_directory(dir.root(), rec, p);
  Capture capture;
  RunConfig config;
  config.workdir = dir.workdir();
  config.pause = false;
  config.quiet = true;
  std::FILE* console = std::tmpfile();
  config.console = console;
  config.linker = linker;
  config.further_outputs = {&capture};
  const int status = run_program(config);
  std::fclose(console);
  EXPECT_EQ(status, 0);
  return capture;
}

// A recording made by hand: one path per particle, a position for each frame (a missed
// detection: NaN), frames 1..frames.
recording::Recording hand_made(const std::vector<std::vector<std::pair<double, double>>>& paths) {
  recording::Recording rec;
  rec.options.width = 200;
  rec.options.height = 200;
  rec.options.min_speed = 1.0;
  rec.options.max_speed = 1.0;
  std::size_t frames = 0;
  for (const auto& p : paths) frames = std::max(frames, p.size());
  rec.options.frames = static_cast<int>(frames);
  rec.count.assign(frames + 1, 0);
  for (std::size_t f = 0; f < frames; ++f) {
    std::vector<recording::Centroid> in_frame;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (f >= paths[i].size() || std::isnan(paths[i][f].first)) continue;
      // a few hundredths of a pixel of detection noise: three exactly collinear points give
      // the angle of the descendant test no value
      const double fi = static_cast<double>(f), ii = static_cast<double>(i);
      in_frame.push_back({static_cast<int>(f) + 1, paths[i][f].first + 0.03 * std::sin(1.7 * fi + ii),
                          paths[i][f].second + 0.03 * std::cos(2.3 * fi + 1.3 * ii), static_cast<int>(i) + 1});
      const double step = f > 0 ? std::hypot(paths[i][f].first - paths[i][f - 1].first,
                                              paths[i][f].second - paths[i][f - 1].second)
                                : 0.0;
      if (std::isfinite(step)) rec.options.max_speed = std::max(rec.options.max_speed, step);
    }
    std::sort(in_frame.begin(), in_frame.end(), [](const auto& a, const auto& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    rec.count[f + 1] = static_cast<int>(in_frame.size());
    rec.centroids.insert(rec.centroids.end(), in_frame.begin(), in_frame.end());
  }
  rec.particle_count = static_cast<int>(paths.size());
  return rec;
}

std::vector<std::pair<double, double>> line(double x, double y, double dx, double dy, int frames) {
  std::vector<std::pair<double, double>> p;
  for (int f = 0; f < frames; ++f) p.emplace_back(x + f * dx, y + f * dy);
  return p;
}

recording::Recording generated(int particles, int frames, double min_speed, double max_speed, int clutter,
                               std::uint32_t seed) {
  recording::Options o;
  o.particles = particles;
  o.frames = frames;
  o.width = 400;
  o.height = 300;
  o.min_speed = min_speed;
  o.max_speed = max_speed;
  o.max_turn = 0.02;
  o.noise = 0.1;
  o.clutter = clutter;
  o.seed = seed;
  return recording::generate(o);
}

// What every trajectory of every linker keeps: numbered in the order handed on, each
// point in the frame after the one before, each loaded centroid in one trajectory at
// most, every imaginary point marked imaginary in the store.
void expect_well_formed(const Capture& run) {
  std::set<std::int32_t> seen;
  for (std::size_t i = 0; i < run.trajectories.size(); ++i) {
    EXPECT_EQ(run.numbers[i], static_cast<std::int32_t>(i) + 1);
    const auto& t = run.trajectories[i];
    ASSERT_GE(t.size(), 3u);
    EXPECT_GT(t.front().centroid, 0);
    for (std::size_t k = 1; k < t.size(); ++k) EXPECT_EQ(t[k].frame, t[k - 1].frame + 1) << "trajectory " << i + 1;
    for (const Received& r : t) {
      if (r.centroid > 0) {
        EXPECT_TRUE(seen.insert(r.centroid).second) << "centroid " << r.centroid << " twice";
      }
    }
  }
  EXPECT_EQ(run.imaginary_not_marked, 0);
}

}  // namespace

// A linker of the table as the test names show it.
void PrintTo(const LinkerKind& kind, std::ostream* out) { *out << kind.name; }

namespace {

class EveryLinker : public testing::TestWithParam<LinkerKind> {
 protected:
  Capture linked(const recording::Recording& rec) { return run_linker(rec, linker_choice(GetParam().name)); }
};

TEST_P(EveryLinker, StraightPathsComeOutWhole) {
  const auto rec = hand_made({line(20, 20, 3, 0, 30), line(20, 80, 2, 1, 30), line(180, 150, -2.5, -1, 30)});
  const Capture run = linked(rec);
  expect_well_formed(run);
  const Score s = score(rec, run);
  EXPECT_EQ(s.whole, 3);
  EXPECT_EQ(s.correct, s.links);
}

TEST_P(EveryLinker, OneMissedDetectionIsBridgedByOneImaginaryPoint) {
  auto path = line(20, 50, 3, 0.5, 30);
  path[12].first = NAN;
  const auto rec = hand_made({path});
  const Capture run = linked(rec);
  expect_well_formed(run);
  ASSERT_EQ(run.trajectories.size(), 1u);
  const auto& t = run.trajectories[0];
  ASSERT_EQ(t.size(), 30u);
  EXPECT_LT(t[12].centroid, 0);
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const Received& r) { return r.centroid < 0; }), 1);
}

TEST_P(EveryLinker, CrossingPathsKeepTheirParticles) {
  // two particles crossing at right angles at frame 15, two pixels apart then, and two
  // three pixels apart at a shallow angle
  const auto rec = hand_made({line(30, 100, 4, 0, 30), line(92, 41, 0, 4, 30), line(20, 150, 4, 0.6, 30),
                              line(23, 168, 4, -0.6, 30)});
  const Capture run = linked(rec);
  expect_well_formed(run);
  const Score s = score(rec, run);
  EXPECT_EQ(s.correct, s.links);
  EXPECT_GE(s.recall(), 0.95);
}

TEST_P(EveryLinker, ParticlesEnteringAndLeaving) {
  const auto rec = generated(12, 120, 2, 6, 0, 21);
  const Capture run = linked(rec);
  expect_well_formed(run);
  const Score s = score(rec, run);
  EXPECT_GT(rec.particle_count, 30);  // most particles enter or leave during the recording
  EXPECT_GE(s.precision(), 0.995);
  EXPECT_GE(s.recall(), 0.98);
}

TEST_P(EveryLinker, DenseMovingLattice) {
  // 100 particles 10 pixels apart, all moving 3 pixels a frame
  std::vector<std::vector<std::pair<double, double>>> paths;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) paths.push_back(line(20 + 10 * i, 40 + 10 * j, 3, 0.8, 20));
  const auto rec = hand_made(paths);
  const Capture run = linked(rec);
  expect_well_formed(run);
  const Score s = score(rec, run);
  EXPECT_GE(s.precision(), 0.995);
  EXPECT_GE(s.recall(), 0.99);
  EXPECT_GE(s.whole, 90);
}

TEST_P(EveryLinker, ClutterIsLeftOut) {
  const auto rec = generated(20, 80, 2, 6, 20, 22);
  const Capture run = linked(rec);
  expect_well_formed(run);
  const Score s = score(rec, run);
  EXPECT_GE(s.precision(), 0.99);
  EXPECT_GE(s.recall(), 0.97);
}

// every linker of the table, named as --linker names it (capitalised)
INSTANTIATE_TEST_SUITE_P(Linkers, EveryLinker, testing::ValuesIn(kLinkers.begin(), kLinkers.end()),
                         [](const testing::TestParamInfo<LinkerKind>& info) {
                           std::string name(info.param.name);
                           name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
                           return name;
                         });

// Motion whose steps are comparable to the noise or carry no direction from one frame to
// the next: the assignment linker measures it and follows each particle whole, where the
// search's direction and acceleration tests cut it every few frames.
TEST(AssignmentLinker, DiffusiveSlowAndDriftingMotion) {
  struct Case {
    const char* what;
    void (*change)(recording::Options&);
  };
  const Case cases[] = {
      {"Brownian, 1 pixel a step", [](recording::Options& o) { o.diffusion = 0.25; }},
      {"drift and diffusion", [](recording::Options& o) { o.diffusion = 0.1, o.drift_x = 1.5, o.drift_y = 0.5; }},
      {"slow against the noise", [](recording::Options& o) { o.min_speed = 0.2, o.max_speed = 1.0, o.noise_sd = 0.3; }},
      {"as many noise detections as particles", [](recording::Options& o) { o.diffusion = 0.1, o.clutter = 150; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recording::Options o;
    o.particles = 150;
    o.frames = 60;
    o.width = 500;
    o.height = 400;
    o.min_speed = o.max_speed = 0.0;
    o.noise_sd = 0.05;
    o.seed = 31;
    c.change(o);
    const recording::Recording rec = recording::generate(o);
    const Capture run = run_linker(rec, LinkerChoice{find_linker("assignment"), {}});
    expect_well_formed(run);
    const Score s = score(rec, run);
    EXPECT_GE(s.precision(), 0.995);
    EXPECT_GE(s.recall(), 0.99);
    // no particle is followed by two trajectories taking its detections by turns
    EXPECT_GE(s.whole, s.particles * 8 / 10);
  }
}

TEST(RefinedLinker, ClosesGapsOfSeveralMissedFrames) {
  // frames 15 to 17 missed: the tree search bridges one frame at most
  auto path = line(20, 50, 3, 0.5, 40);
  for (int f = 14; f <= 16; ++f) path[static_cast<std::size_t>(f)].first = NAN;
  const auto rec = hand_made({path, line(20, 150, 2.5, -0.4, 40)});
  const Capture tree = run_linker(rec, linker_choice("tree"));
  EXPECT_EQ(score(rec, tree).whole, 1);

  const Capture refined = run_linker(rec, linker_choice("refined"));
  expect_well_formed(refined);
  EXPECT_EQ(score(rec, refined).whole, 2);
  ASSERT_EQ(refined.trajectories.size(), 2u);
  const bool first = rec.centroids.at(static_cast<std::size_t>(refined.trajectories[0][0].centroid - 1)).particle == 1;
  const auto& t = refined.trajectories[first ? 0 : 1];
  ASSERT_EQ(t.size(), 40u);
  for (std::size_t k = 0; k < t.size(); ++k) EXPECT_EQ(t[k].centroid < 0, k >= 14 && k <= 16) << k;

  // without gap closing and extension the refined linker leaves the pieces apart
  EXPECT_EQ(score(rec, run_linker(rec, linker_choice("refined", "join=0,extend=0"))).whole, 1);
}

TEST(RefinedLinker, CutsOutAPointThatDepartsFromThePath) {
  // twelve points on a line, the seventh four pixels off it
  std::vector<test::C> points;
  for (int f = 1; f <= 12; ++f) points.push_back({10.0f + 3.0f * f, f == 7 ? 24.0f : 20.0f, f});
  test::TrackingHarness h;
  h.load(points, 12);
  class Nothing : public RealTrajectoryConsumer {
    void accept(const RealTrajectoryStore&, std::int32_t) override {}
  } nothing;
  TrajectorySink sink(h.data(), store_limits(h.par()), nothing);
  HeldPath path;
  for (int c = 1; c <= 12; ++c) {
    sink.hold(c);
    path.push_back({c, h.data().centroids.point(c), c});
  }
  std::vector<std::size_t> origin;
  const std::vector<HeldPath> pieces = cut_departures({path}, 1.0, sink, origin);
  // the point off the line and the one after it (its step departs twice as far) are cut
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].front().centroid, 1);
  EXPECT_EQ(pieces[0].back().centroid, 6);
  EXPECT_EQ(pieces[1].front().centroid, 9);
  EXPECT_EQ(pieces[1].back().centroid, 12);
  EXPECT_EQ(origin, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(h.data().status(7), STATUS_FREE);
  EXPECT_EQ(h.data().status(8), STATUS_FREE);
  EXPECT_TRUE(h.data().status.claimed(9));
  // a straight path stays whole
  path[6].at.y = 20.0f;
  EXPECT_EQ(cut_departures({path}, 1.0, sink, origin).size(), 1u);
}

// The sink is the one place the claims change: its index of free centroids agrees with
// the status table whether it was made before the claims (the indexed scan) or after
// them (the literal scan makes none), and a claim or a release out of turn is an
// internal error.
TEST(TrajectorySink, ClaimsAndTheIndexOfFreeCentroidsAgree) {
  for (const bool literal : {false, true}) {
    SCOPED_TRACE(literal);
    test::TrackingHarness h;
    h.literal_scan = literal;
    // frame 2: two centroids 2 pixels from (10, 10), one 3 pixels from it
    h.load({{50.0f, 50.0f, 1}, {12.0f, 10.0f, 2}, {8.0f, 10.0f, 2}, {10.0f, 13.0f, 2}}, 2);
    TrajectorySink& sink = h.sink();
    const Point at{10.0f, 10.0f};
    sink.hold(3);
    EXPECT_EQ(sink.nearest_free(2, at, 2.5), 2);
    EXPECT_EQ(sink.nearest_free(2, at, 2.0), 0);  // nearer than tol only
    sink.release(3);
    EXPECT_EQ(sink.nearest_free(2, at, 2.5), 3);  // the smaller x of two as near
    sink.hold(3);
    sink.hold(2);
    EXPECT_EQ(sink.nearest_free(2, at, 5.0), 4);
    EXPECT_EQ(sink.nearest_free(3, at, 1e9), 0);  // a frame without centroids
    EXPECT_THROW(sink.hold(2), FatalError);
    EXPECT_THROW(sink.release(4), FatalError);
    const PathPoint free{4, {10.0f, 13.0f}, 2};
    EXPECT_THROW(sink.append_held({&free, 1}), FatalError);
    EXPECT_THROW(sink.append({}), FatalError);
    EXPECT_EQ(h.reals().traj_no, 0);
  }
}

TEST(RefinedLinker, ComponentSettings) {
  const RefinedOptions all = refined_options("");
  EXPECT_TRUE(all.nearest && all.smoothest && all.cut && all.join && all.extend);
  EXPECT_EQ(all.max_missed_frames, 3);
  const RefinedOptions some = refined_options("nearest=0,smoothest=0,cut=0,join=0,extend=1,gaps=5");
  EXPECT_FALSE(some.nearest || some.smoothest || some.cut || some.join);
  EXPECT_TRUE(some.extend);
  EXPECT_EQ(some.max_missed_frames, 5);
  for (const char* bad : {"nearest", "join=2", "gaps=-1", "gaps=x", "fast=1"})
    EXPECT_THROW(refined_options(bad), FatalError) << bad;
  // the settings of a choice, the fallbacks where none is given
  EXPECT_EQ(settings_of(linker_choice("refined", "gaps=5,cut=0")), (std::vector<std::int32_t>{1, 1, 0, 1, 1, 5}));
  EXPECT_EQ(settings_of(LinkerChoice{find_linker("refined"), {}}), (std::vector<std::int32_t>{1, 1, 1, 1, 1, 3}));
  EXPECT_TRUE(settings_of(linker_choice("tree")).empty());
  EXPECT_THROW(linker_choice("tree", "gaps=2"), FatalError);
  EXPECT_THROW(linker_choice("Tree"), FatalError);
  EXPECT_EQ(find_linker("Tree"), nullptr);
  EXPECT_EQ(LinkerChoice{}.kind, find_linker("tree"));  // the default
}

}  // namespace
}  // namespace trajid
