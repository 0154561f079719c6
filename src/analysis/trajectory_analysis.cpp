/*
 * Fits a polynomial to each coordinate of a real trajectory, then writes a speed-and-angle row per
 * point from the fitted positions, the fitted average, a track coloured by it, the unfitted
 * average and a track coloured by that. Arrays are indexed from 1, entry tt holding point tt.
 * AnalysisWork carries the fit storage, the last track colour and the segment rows from one
 * trajectory to the next, so later consumers can read the rows of the trajectory just analysed.
 */
#include "analysis/trajectory_analysis.h"

#include <cmath>
#include <string>
#include <vector>

#include "analysis/averages.h"
#include "analysis/mtrackj.h"
#include "analysis/poly_fit.h"
#include "common/fatal.h"
#include "common/angles.h"
#include "common/layout.h"
#include "common/out_file.h"

namespace trajid {

namespace {

// Speed, angle and velocity components of every segment from the fitted positions: one row
// per point to the speed and angle report and to the raw-data file (the last point's rows
// end after its position). Returns the sum of the segment speeds' magnitudes.
float write_segment_rows(const Params& par, const RealTrajectoryStore& reals, const FitWork& fit,
                         const std::vector<std::int32_t>& frames, std::int32_t traj_no, std::int32_t n,
                         SegmentRows& rows, const AnalysisFiles& files) {
  // Both layouts are parsed and type-checked at compile time; a row given fewer values ends at the
  // first data field without one.
  static constexpr CompiledLayout<R"(I6,2X,I8,3X,I3,4X,I7,3X,F7.2,3X,F7.2,3X,F9.5,3X,F9.5,3X,F9.5,3X,F9.5)"> report_row;
  static constexpr CompiledLayout<
      R"(I7,",",2X,I7,",",2X,I7,",",1X,I9,",",2X,F8.1,",",2X,F8.1,",",5X,F13.7,",",5X,F13.7)">
      raw_row;
  const float* xf = &fit.traj_x_fitted(0);
  const float* yf = &fit.traj_y_fitted(0);
  const float time_between_frames = par.time_between_frames;
  const float pixel_size = par.pixel_size;
  OutFile& report = files.speed_angle;
  OutFile& raw = files.raw_data;
  const std::int32_t first_frame = reals.first_frame(traj_no);

  float fitted_speed_sum = 0.0f;
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    const long long frame = static_cast<long long>(first_frame) + tt - 1;  // up to frame 2147483647
    // The last point has no following segment, so its rows carry only its position and the line
    // ends there.
    if (tt == n) {
      report.line(report_row, frame, traj_no, tt, c, xf[tt], yf[tt]);
      raw.line(raw_row, traj_no, tt, frames[static_cast<std::size_t>(tt)], c, reals.x(c), reals.y(c));
      break;
    }
    const float dx = xf[tt + 1] - xf[tt];
    const float dy = yf[tt + 1] - yf[tt];
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Pixels per frame interval converted to m/s: for example, 3 px with 0.5 s between frames and
    // a pixel size of 0.001 m gives 3 / 0.5 * 0.001 = 0.006 m/s.
    const float speed = distance / time_between_frames * pixel_size;
    // single-argument arctangent: motion towards -x gives the angle of motion towards +x
    const float theta = std::atan(dy / angle_guard(dx));
    const float angle = theta * kDegreesPerRadian;
    // The cosine of a single-argument arctangent is never negative, so for a non-negative speed vx
    // is never negative; motion towards -x reports both components with their signs reversed.
    const float vx = speed * std::cos(theta);
    const float vy = speed * std::sin(theta);
    report.line(report_row, frame, traj_no, tt, c, xf[tt], yf[tt], speed, angle, vx, vy);
    rows.speed(tt) = speed;
    rows.angle(tt) = angle;
    rows.vx(tt) = vx;
    rows.vy(tt) = vy;
    raw.line(raw_row, traj_no, tt, frames[static_cast<std::size_t>(tt)], c, reals.x(c), reals.y(c), speed, angle);
    fitted_speed_sum = fitted_speed_sum + std::fabs(speed);
  }
  return fitted_speed_sum;
}

}  // namespace

void analyze_real_trajectory(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                             AnalysisWork& work, TrajectoryAverages& averages, const AnalysisFiles& files) {
  FitWork& fit = work.fit;
  const std::int32_t n = reals.real_traj_length(traj_no);
  // The fit arrays were reserved for at most max_points; a longer trajectory stops the run instead
  // of overrunning them.
  if (n > fit.max_points)
    fatal("real trajectory " + std::to_string(traj_no) + " has " + std::to_string(n) +
          " points, more than the fit was reserved for (" + std::to_string(fit.max_points) + ")");

  float* fit_x = &fit.fit_x(0);
  float* fit_y = &fit.fit_y(0);
  float* x_fitted = &fit.traj_x_fitted(0);
  float* y_fitted = &fit.traj_y_fitted(0);
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    x_fitted[tt] = 0.0f;
    y_fitted[tt] = 0.0f;
  }
  // every point looked up once, in a tight loop: the points lie far apart in the tables
  work.frames.resize(static_cast<std::size_t>(n) + 1);
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    fit_x[tt] = reals.x(c);
    fit_y[tt] = reals.y(c);
    work.frames[static_cast<std::size_t>(tt)] = reals.frame(c);
  }
  const std::int32_t m = par.order_of_polynomial_for_curve_fitting_trajectories;
  polynomial_curve_fit(fit, fit_x, x_fitted, n, m);
  polynomial_curve_fit(fit, fit_y, y_fitted, n, m);

  // Recorded so that later consumers can check that the rows belong to the trajectory they
  // receive.
  work.rows.traj_no = traj_no;
  work.rows.n = n;
  const float fitted_speed_sum = write_segment_rows(par, reals, fit, work.frames, traj_no, n, work.rows, files);
  fitted_average(reals, fit, traj_no, n, fitted_speed_sum, averages, files.fitted_average);
  // Copied now because unfitted_average later overwrites the same entries in averages.
  work.rows.fitted_average_speed = averages.traj_average_speed(traj_no);
  work.rows.fitted_average_angle = averages.traj_average_angle(traj_no);
  write_fitted_track(par, reals, traj_no, averages, work.track_colour, work.track_vertical, work.track_points,
                     files.fitted_track);
  // This must follow write_fitted_track, which reads the fitted average from averages before it is
  // replaced here.
  unfitted_average(par, reals, traj_no, n, averages, files.average);
  write_real_track(par, reals, traj_no, averages, work.track_colour, work.track_vertical, work.track_points,
                   files.real_track);
}

}  // namespace trajid
