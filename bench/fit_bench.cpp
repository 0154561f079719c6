// Cost of the per-trajectory analysis: the two fits alone, and the whole sequence with its
// report rows and track lines (written to /dev/null).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "analysis/poly_fit.h"
#include "analysis/trajectory_analysis.h"
#include "driver/run.h"

namespace {

// Returns n+1 values with element 0 left at zero and points 1..n on a straight line plus noise in
// ±0.3. Each call reseeds with 11, so the x and y lines carry the same noise sequence.
std::vector<float> wobbly_line(int n, float start, float step) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
  std::vector<float> v(static_cast<std::size_t>(n) + 1, 0.0f);
  for (int i = 1; i <= n; ++i) v[static_cast<std::size_t>(i)] = start + step * static_cast<float>(i) + noise(rng);
  return v;
}

// x and y of one trajectory of n points with m coefficients
void BM_FitXY(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto m = static_cast<std::int32_t>(state.range(1));
  // The fit work buffers are reserved for n points and m coefficients before timing, so the loop
  // measures fitting, not allocation.
  trajid::FitWork w;
  w.reserve(n, m);
  const auto xs = wobbly_line(n, 20.0f, 3.5f), ys = wobbly_line(n, 300.0f, -1.25f);
  std::vector<float> fx(xs.size()), fy(ys.size());
  for (auto _ : state) {
    // The outputs are cleared each iteration so every fit starts from the same state.
    std::fill(fx.begin(), fx.end(), 0.0f);
    std::fill(fy.begin(), fy.end(), 0.0f);
    trajid::polynomial_curve_fit(w, xs.data(), fx.data(), n, m);
    trajid::polynomial_curve_fit(w, ys.data(), fy.data(), n, m);
    benchmark::DoNotOptimize(fx.data());
    benchmark::DoNotOptimize(fy.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// Each argument pair is (points, coefficients). The last case raises the coefficient count at a
// fixed length.
BENCHMARK(BM_FitXY)->Args({20, 3})->Args({200, 3})->Args({5000, 3})->Args({200, 10});

// The whole sequence for one trajectory of n points: fits, rows, averages, two tracks.
void BM_AnalyzeTrajectory(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  trajid::RunConfig config;
  // A null console keeps the analysis from printing during timing.
  config.console = nullptr;
  auto run = std::make_unique<trajid::RunState>(config);
  trajid::Params& p = run->par;
  p.time_between_frames = 0.001f;
  p.pixel_size = 1e-4f;
  p.y_pixels = 480.0f;
  p.coloring_speed_high = 2.0f;
  // The capacities are sized for exactly one trajectory of n points.
  p.TOTAL_NUMBER_OF_CENTROIDS = n;
  p.TOTAL_NUMBER_REAL_TRAJS = 1;
  p.MAX_TRAJ_LENGTH = n;
  p.order_of_polynomial_for_curve_fitting_trajectories = 3;
  trajid::allocate_run_data(p, run->data);
  run->analysis.reserve(p);
  // Every output file from kSpeedAngleReport through kFileCount is opened on /dev/null, so rows
  // and tracks are formatted but discarded.
  for (int id = trajid::kSpeedAngleReport; id <= trajid::kFileCount; ++id)
    run->files[static_cast<trajid::FileId>(id)].open("/dev/null", "null");
  const auto xs = wobbly_line(n, 20.0f, 3.5f), ys = wobbly_line(n, 300.0f, -1.25f);
  trajid::CentroidTable& centroids = run->data.centroids;
  trajid::RealTrajectoryStore& reals = run->data.reals;
  reals.real_traj.start_row(1, n);
  // Trajectory 1 uses centroids 1..n, with centroid c in frame c, taking positions from the noisy
  // lines.
  for (std::int32_t c = 1; c <= n; ++c) {
    centroids.x(c) = xs[static_cast<std::size_t>(c)];
    centroids.y(c) = ys[static_cast<std::size_t>(c)];
    centroids.frame_of_centroid(c) = c;
    reals.real_traj(1, c) = c;
  }
  reals.real_traj_length(1) = n;
  reals.traj_no = 1;
  trajid::AnalysisConsumer analysis(*run);
  // Each iteration analyses the same stored trajectory again.
  for (auto _ : state) analysis.accept(reals, 1);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AnalyzeTrajectory)->Arg(20)->Arg(200);

}  // namespace
