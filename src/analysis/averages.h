#pragma once
// Average speed and direction of one real trajectory, from its fitted and from its
// unfitted positions, each stored per trajectory and written as one report row.
#include <cmath>
#include <cstdint>

#include "analysis/poly_fit.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

// A difference that enters an arctangent: below 0.01 in magnitude it becomes +0.01, so a
// quotient never divides by zero (the sign is not kept).
inline float angle_guard(float v) { return std::fabs(v) < 0.01f ? 0.01f : v; }

class OutFile;

// From the fitted positions in fit and the sum of the segment speeds: stores
// traj_average_speed / traj_average_angle of traj_no and writes the fitted-average row.
void fitted_average(const RealTrajectoryStore& reals, const FitWork& fit, std::int32_t traj_no, std::int32_t n,
                    float fitted_speed_sum, TrajectoryAverages& averages, OutFile& report);

// From the centroid positions: overwrites the stored averages of traj_no and writes the
// average row.
void unfitted_average(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no, std::int32_t n,
                      TrajectoryAverages& averages, OutFile& report);

}  // namespace trajid
