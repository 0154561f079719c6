#pragma once
#include <cstdint>

#include "data/run_data.h"

namespace trajid {

class OutFile;

// Minimum, maximum and mean of the average speeds of the run's real trajectories (m/s),
// with the trajectory and starting frame of the minimum and of the maximum (0 when no
// trajectory replaced the starting values 100 and 0).
struct SpeedStatistics {
  float minimum = 100.0f, maximum = 0.0f, mean = 0.0f, halfway = 0.0f;
  std::int32_t min_traj = 0, min_frame = 0, max_traj = 0, max_frame = 0;
};

SpeedStatistics compute_speed_statistics(const RealTrajectoryStore& reals, const TrajectoryAverages& averages);

// The statistics, each line to the console and then to the recorded-screen file.
SpeedStatistics speed_statistics(const RealTrajectoryStore& reals, const TrajectoryAverages& averages, OutFile& console,
                                 OutFile& recorded_screen);

}  // namespace trajid
