#pragma once
// The analysis of one real trajectory as the identification accepts it.
#include <cstdint>
#include <string>

#include "analysis/poly_fit.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// What the analysis keeps from one trajectory to the next: the work storage of the fit
// and the colour of the last track written (a speed in no colour range keeps it).
struct AnalysisWork {
  FitWork fit;
  std::string track_colour = "6628F2";

  void reserve(const Params& par) {
    fit.reserve(par.MAX_TRAJ_LENGTH, par.order_of_polynomial_for_curve_fitting_trajectories);
  }
};

// The files each trajectory adds to.
struct AnalysisFiles {
  OutFile& speed_angle;     // speed and angle along the fitted trajectory
  OutFile& raw_data;        // raw data by trajectory
  OutFile& fitted_average;  // fitted average speed and angle
  OutFile& average;         // average speed and angle
  OutFile& fitted_track;    // track file coloured by the fitted average
  OutFile& real_track;      // track file coloured by the average
};

// Everything written for real trajectory traj_no, in order: fit, speed and angle rows,
// fitted average, fitted track, unfitted average, real track. Stores its averages.
void analyze_real_trajectory(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                             AnalysisWork& work, TrajectoryAverages& averages, const AnalysisFiles& files);

}  // namespace trajid
