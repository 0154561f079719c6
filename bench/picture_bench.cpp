// Cost of the picture of a large run: 10,000 trajectories of 100 points drawn as paths
// (written to /dev/null), the step check included.
#include <benchmark/benchmark.h>

#include <random>

#include "analysis/track_picture.h"
#include "analysis/trajectory_steps.h"
#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"

namespace {

void BM_PictureOfTenThousandTrajectories(benchmark::State& state) {
  constexpr std::int32_t kTrajectories = 10000, kPoints = 100;
  trajid::Params par;
  par.x_pixels = par.y_pixels = 2048.0f;
  par.pixel_size = 1e-5f;
  par.coloring_speed_high = 1.0f;
  // Ten thousand trajectories of 100 points each give 1,000,000 centroids.
  par.TOTAL_NUMBER_OF_CENTROIDS = std::int64_t{kTrajectories} * kPoints;
  par.TOTAL_NUMBER_REAL_TRAJS = kTrajectories;
  par.MAX_TRAJ_LENGTH = kPoints;
  par.MAX_CAND_TRAJ = 1;
  par.number_of_frames_to_analyze = kPoints;
  trajid::RunData data;
  trajid::allocate_run_data(par, data);
  std::mt19937 rng(5);
  // Starts are anywhere in the 2048-pixel frame, and each step moves up to 6 pixels per axis. The
  // random average speed feeds the picture's colouring.
  std::uniform_real_distribution<float> start(0.0f, 2048.0f), step(-6.0f, 6.0f), speed(0.0f, 1.2f);
  // The centroid number c runs through all 1,000,000 entries in order, so trajectory k holds
  // centroids 100(k−1)+1 through 100k.
  std::int32_t c = 0;
  for (std::int32_t k = 1; k <= kTrajectories; ++k) {
    float x = start(rng), y = start(rng);
    data.reals.real_traj.start_row(k, kPoints);
    for (std::int32_t j = 1; j <= kPoints; ++j) {
      // Each position is a random walk from the start, advanced before it is stored.
      data.centroids.x(++c) = x += step(rng);
      data.centroids.y(c) = y += step(rng);
      data.centroids.frame_of_centroid(c) = j;
      data.reals.real_traj(k, j) = c;
    }
    data.reals.real_traj_length(k) = kPoints;
    data.averages.traj_average_speed(k) = speed(rng);
  }
  data.reals.traj_no = kTrajectories;
  // The output, the step check and the picture are rebuilt each iteration, so their setup and
  // finish are timed too.
  for (auto _ : state) {
    trajid::OutFile out;
    out.open("/dev/null", "/dev/null");
    trajid::TrajectorySteps steps;
    steps.suspect_step = 8.0f;
    trajid::StepCheck check(steps);
    trajid::TrackPicture picture(out, par, data.averages, steps, trajid::PictureOptions{});
    for (std::int32_t k = 1; k <= kTrajectories; ++k) {
      // Each trajectory goes to the step check and then to the picture, and finish closes the
      // picture after the last one.
      check.accept(data.reals, k);
      picture.accept(data.reals, k);
    }
    picture.finish(data.reals);
    out.close();
  }
  state.SetItemsProcessed(state.iterations() * kTrajectories * kPoints);
}
BENCHMARK(BM_PictureOfTenThousandTrajectories)->Unit(benchmark::kMillisecond);

}  // namespace
