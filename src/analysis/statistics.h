#pragma once
#include "driver/run_context.h"

namespace trajid {

// Minimum, maximum and mean of the average speeds of the run's real trajectories, each line
// to the console and then to the recorded-screen file.
void speed_statistics(RunContext& run);

}  // namespace trajid
