// The assignment of least cost between the ends of trajectories and the next frame's
// centroids, against the literal search over every matching.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "tracking/assignment_linker.h"
#include "motion/motion_model.h"
#include "tracking/sparse_assignment.h"
#include "tools/recording_generator.h"
#include "tracking_harness.h"

namespace trajid {
namespace {

double total_cost(std::int32_t rows, std::int32_t cols, const std::vector<AssignmentPair>& pairs,
                  const std::vector<double>& skip_row, const std::vector<double>& skip_col,
                  const std::vector<std::int32_t>& col_of_row) {
  double sum = 0.0;
  std::vector<bool> used(static_cast<std::size_t>(cols), false);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::int32_t c = col_of_row[static_cast<std::size_t>(r)];
    if (c < 0) {
      sum += skip_row[static_cast<std::size_t>(r)];
      continue;
    }
    EXPECT_FALSE(used[static_cast<std::size_t>(c)]) << "column " << c << " assigned twice";
    used[static_cast<std::size_t>(c)] = true;
    double cost = 1e300;
    for (const AssignmentPair& p : pairs)
      if (p.row == r && p.col == c) cost = std::min(cost, p.cost);
    EXPECT_LT(cost, 1e300) << "row " << r << " assigned to column " << c << " without a pair";
    sum += cost;
  }
  for (std::int32_t c = 0; c < cols; ++c)
    if (!used[static_cast<std::size_t>(c)]) sum += skip_col[static_cast<std::size_t>(c)];
  return sum;
}

// Random small problems of every shape: sparse and dense pairs, pairs named twice, costs
// beyond the skips (never worth it), rows and columns without pairs.
TEST(SparseAssignment, LeastCostAsEveryMatchingTried) {
  std::mt19937 rnd(7);
  SparseAssignment solver;
  for (int trial = 0; trial < 3000; ++trial) {
    const auto rows = static_cast<std::int32_t>(rnd() % 7), cols = static_cast<std::int32_t>(rnd() % 7);
    const double density = (rnd() % 100) / 100.0;
    std::vector<AssignmentPair> pairs;
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c < cols; ++c)
        for (int twice = 0; twice < 1 + static_cast<int>(rnd() % 8 == 0); ++twice)
          if ((rnd() % 100) / 100.0 < density) pairs.push_back({r, c, (rnd() % 1000) / 100.0});
    std::vector<double> skip_row, skip_col;
    for (std::int32_t r = 0; r < rows; ++r) skip_row.push_back((rnd() % 600) / 100.0);
    for (std::int32_t c = 0; c < cols; ++c) skip_col.push_back((rnd() % 600) / 100.0);
    solver.solve(rows, cols, pairs, skip_row, skip_col);
    const std::vector<std::int32_t> fast(solver.col_of_row().begin(), solver.col_of_row().end());
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t c = fast[static_cast<std::size_t>(r)];
      if (c >= 0) {
        EXPECT_EQ(solver.row_of_col()[static_cast<std::size_t>(c)], r);
      }
    }
    const std::vector<std::int32_t> literal = literal_assignment(rows, cols, pairs, skip_row, skip_col);
    ASSERT_NEAR(total_cost(rows, cols, pairs, skip_row, skip_col, fast),
                total_cost(rows, cols, pairs, skip_row, skip_col, literal), 1e-9)
        << "trial " << trial << ": " << rows << " x " << cols << ", " << pairs.size() << " pairs";
  }
}

// The greedy choice is wrong here: row 0's best column is the only one row 1 can take.
TEST(SparseAssignment, GivesUpABestPairForTwoGoodOnes) {
  const std::vector<AssignmentPair> pairs = {{0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 1.5}};
  const std::vector<double> skip = {5.0, 5.0};
  SparseAssignment solver;
  solver.solve(2, 2, pairs, skip, skip);
  EXPECT_EQ(solver.col_of_row()[0], 1);
  EXPECT_EQ(solver.col_of_row()[1], 0);
}

}  // namespace
}  // namespace trajid

namespace trajid::test {
namespace {

// A generated recording loaded into the run's tables, with the grid of its frames.
struct Loaded {
  TrackingHarness harness;
  CentroidGrid grid;
  std::unique_ptr<WindowFrames> window;

  explicit Loaded(const recording::Recording& rec) {
    std::vector<C> cs;
    for (const recording::Centroid& c : rec.centroids)
      cs.push_back({static_cast<float>(c.x), static_cast<float>(c.y), c.frame});
    harness.par().TOTAL_NUMBER_OF_CENTROIDS = static_cast<std::int64_t>(cs.size());
    harness.load(cs, rec.options.frames);
    grid.add_table(harness.data().centroids, [](std::int32_t, std::int32_t) {});
    window = std::make_unique<WindowFrames>(
        WindowFrames{harness.data().centroids, harness.data().frames, grid, 1, rec.options.frames});
  }
};

recording::Options field_of(std::int32_t particles, std::int32_t frames) {
  recording::Options o;
  o.particles = particles;
  o.frames = frames;
  o.width = o.height = 1000;
  o.seed = 3;
  return o;
}

// The trajectories of the truth, as the linker's measure takes them.
std::vector<std::vector<std::int32_t>> true_tracks(const recording::Recording& rec) {
  std::map<std::int32_t, std::vector<std::int32_t>> by;
  for (std::size_t i = 0; i < rec.centroids.size(); ++i)
    if (rec.centroids[i].particle) by[rec.centroids[i].particle].push_back(static_cast<std::int32_t>(i) + 1);
  std::vector<std::vector<std::int32_t>> out;
  for (auto& [p, t] : by) out.push_back(t);
  return out;
}

// The steps against random pairs: the diffusive spread and the drift come out of the
// centroids alone, clutter and crowding aside; the tracks then show how much a step
// follows the last ones.
TEST(MotionModel, StepsDriftAndPersistenceFromTheCentroids) {
  struct Case {
    const char* what;
    recording::Options o;
    double step95, drift_x;  // the truth: pixels
    bool directed;
    double drift_tolerance = 0.15;  // random headings: a mean velocity of about 0.15
  };
  std::vector<Case> cases;
  {
    recording::Options o = field_of(800, 40);
    o.min_speed = o.max_speed = 0.0;
    o.diffusion = 0.5;  // sigma 1 per axis: 95 % of steps within 2.45
    cases.push_back({"diffusion", o, 2.45, 0.0, false});
    o.drift_x = 3.0;
    o.clutter = 400;
    cases.push_back({"drift, diffusion and clutter", o, 2.45, 3.0, false});
  }
  {
    recording::Options o = field_of(800, 40);
    o.min_speed = o.max_speed = 4.0;
    o.noise_sd = 0.1;
    cases.push_back({"straight paths at 4 pixels a frame", o, 4.0, 0.0, true, 0.4});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const recording::Recording rec = recording::generate(c.o);
    Loaded run(rec);
    const PairMeasure pairs = measure_pairs(*run.window);
    EXPECT_NEAR(pairs.step95, c.step95, 0.2 * c.step95);
    EXPECT_NEAR(pairs.drift.x, c.drift_x, c.drift_tolerance);
    EXPECT_NEAR(pairs.drift.y, 0.0, c.drift_tolerance);
    const TrackMeasure tracks =
        measure_tracks(run.harness.data().centroids, true_tracks(rec), LinkModel{}, c.o.width, c.o.height);
    EXPECT_EQ(motion_kind(tracks.model.persistence()), c.directed ? "directed" : "diffusive");
    EXPECT_NEAR(tracks.model.drift.mean().x, c.drift_x, c.drift_tolerance);
  }
}

}  // namespace
}  // namespace trajid::test
