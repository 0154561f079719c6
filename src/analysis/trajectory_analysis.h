#pragma once
// The analysis of one real trajectory as the identification accepts it.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "analysis/poly_fit.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// The values of the speed and angle rows of the trajectory analysed last, for outputs that
// read them after the analysis: entry tt (1..n-1) describes the segment from point tt to
// point tt + 1 (speed and components in m/s, angle in degrees), as the report shows it.
struct SegmentRows {
  std::int32_t traj_no = 0;
  std::int32_t n = 0;
  Table<float> speed, angle, vx, vy;
  // the fitted average of the trajectory (m/s, radians), before the unfitted one replaced
  // it in TrajectoryAverages
  float fitted_average_speed = 0.0f;
  float fitted_average_angle = 0.0f;
};

// What the analysis keeps from one trajectory to the next: the work storage of the fit,
// the rows of the last trajectory and the colour of the last track written (a speed in no
// colour range keeps it).
struct AnalysisWork {
  FitWork fit;
  SegmentRows rows;
  std::string track_colour = "6628F2";
  TrackVertical track_vertical = TrackVertical::FromOtherEdge;
  TrackPoints track_points;  // of the trajectory last written to a track file
  std::vector<std::int32_t> frames;  // the frame of each point of the trajectory analysed

  void reserve(const Params& par) {
    fit.reserve(par.MAX_TRAJ_LENGTH, par.order_of_polynomial_for_curve_fitting_trajectories);
    const std::string sized_by = "MAX_TRAJ_LENGTH = " + std::to_string(par.MAX_TRAJ_LENGTH);
    for (Table<float>* t : {&rows.speed, &rows.angle, &rows.vx, &rows.vy})
      t->allocate("segment rows", 0, par.MAX_TRAJ_LENGTH, true, sized_by);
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
