#pragma once
#include <cstdint>

#include "driver/run_context.h"

namespace trajid {

// Everything written for one accepted real trajectory, in order: fit, speed and angle
// rows, fitted average, fitted track, unfitted average, real track.
void analyze_real_trajectory(RunContext& run, std::int32_t traj_no);

}  // namespace trajid
