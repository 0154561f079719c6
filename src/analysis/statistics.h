#pragma once
#include "driver/run_context.h"

namespace trajid {

// Minimum, maximum and mean of the average speeds of all real trajectories, to the
// console and the recorded-screen file.
void speed_statistics(RunContext& run);

}  // namespace trajid
