// The picture of a large run stays small enough to open: 10,000 trajectories of 100
// points each, one path per trajectory, under 30 MB.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "analysis/track_picture.h"
#include "analysis/trajectory_steps.h"
#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"
#include "test_support.h"

namespace trajid::test {
namespace {

TEST(TrackPicture, TenThousandTrajectoriesOfAHundredPointsStayUnder30MB) {
  constexpr std::int32_t kTrajectories = 10000, kPoints = 100;
  Params par;
  par.x_pixels = 2048.0f;
  par.y_pixels = 2048.0f;
  par.pixel_size = 1e-5f;
  par.coloring_speed_low = 0.0f;
  par.coloring_speed_high = 1.0f;
  par.TOTAL_NUMBER_OF_CENTROIDS = std::int64_t{kTrajectories} * kPoints;
  par.TOTAL_NUMBER_REAL_TRAJS = kTrajectories;
  par.MAX_TRAJ_LENGTH = kPoints;
  par.MAX_CAND_TRAJ = 1;
  par.number_of_frames_to_analyze = kPoints;
  RunData data;
  // Sizes every store from par, so par must be complete before this call.
  allocate_run_data(par, data);

  // random walks with full-precision positions, as read from a centroid list
  std::mt19937 rng(5);
  // The fixed seed keeps the walks, and with them the number of suspect steps, the same on every
  // run.
  std::uniform_real_distribution<float> start(0.0f, 2048.0f), step(-6.0f, 6.0f), speed(0.0f, 1.2f);
  std::int32_t c = 0;
  for (std::int32_t k = 1; k <= kTrajectories; ++k) {
    float x = start(rng), y = start(rng);
    data.reals.real_traj.start_row(k, kPoints);
    for (std::int32_t j = 1; j <= kPoints; ++j) {
      // Centroids are numbered consecutively from 1, one per point.
      data.centroids.x(++c) = x += step(rng);
      data.centroids.y(c) = y += step(rng);
      data.centroids.frame_of_centroid(c) = j;
      data.reals.real_traj(k, j) = c;
    }
    data.reals.real_traj_length(k) = kPoints;
    data.averages.traj_average_speed(k) = speed(rng);
  }

  RunDir dir;
  const std::string path = dir.workdir() + "/tracks.svg";
  OutFile out;
  ASSERT_TRUE(out.open(path, path));
  TrajectorySteps steps;
  steps.suspect_step = 8.0f;  // some diagonal steps of the walks pass it
  StepCheck check(steps);
  TrackPicture picture(out, par, data.averages, steps, PictureOptions{});
  for (std::int32_t k = 1; k <= kTrajectories; ++k) {
    // traj_no is raised to k before trajectory k is handed over, as the run's counting would leave
    // it.
    data.reals.traj_no = k;
    // The check runs before the picture for each trajectory, so steps already holds that
    // trajectory's suspect steps when the picture draws it.
    check.accept(data.reals, k);
    picture.accept(data.reals, k);
  }
  picture.finish(data.reals);
  out.close();

  // Decimal megabytes: 30,000,000 bytes.
  EXPECT_LT(std::filesystem::file_size(path), 30u * 1000u * 1000u);
  const std::string svg = read_file(path);
  std::size_t paths = 0, dashed = 0;
  for (std::size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
    ++paths;
    // Skips the 8 characters of stroke=", finds the closing quote of the colour and tests whether
    // " stroke-dasharray=" follows right after it.
    dashed += svg.compare(svg.find('"', svg.find("stroke=", at) + 8) + 1, 18, " stroke-dasharray=") == 0;
  }
  EXPECT_EQ(paths, static_cast<std::size_t>(kTrajectories));
  EXPECT_EQ(dashed, steps.suspects.size());
  EXPECT_GT(steps.suspects.size(), 0u);
}

}  // namespace
}  // namespace trajid::test
