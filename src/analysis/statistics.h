#pragma once
#include "data/run_data.h"

namespace trajid {

class OutFile;

// Minimum, maximum and mean of the average speeds of the run's real trajectories, each line
// to the console and then to the recorded-screen file.
void speed_statistics(const RealTrajectoryStore& reals, const TrajectoryAverages& averages, OutFile& console,
                      OutFile& recorded_screen);

}  // namespace trajid
