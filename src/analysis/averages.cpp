/*
 * Computes one real trajectory's average speed and direction, stores both in the per-trajectory
 * averages, and writes a report row with its first frame, the speed and the angle in degrees.
 * fitted_average divides a speed sum from its caller by the n−1 segments and takes the chord of
 * the fitted points. unfitted_average sums the segment speeds of the raw centroids itself. Both
 * need n of at least 2, and both take the angle from atan of the chord, so it lies within ±90°.
 */
#include "analysis/averages.h"

#include "common/angles.h"
#include "common/layout.h"
#include "common/out_file.h"

namespace trajid {

namespace {

void write_average_row(OutFile& out, std::int32_t traj_no, std::int32_t first_frame, float speed, float theta) {
  // The layout is compiled once and shared by both averages.
  static constexpr CompiledLayout<R"(I7,6X,I7,10X,F12.5,12X,F12.5)"> row;
  out.line(row, traj_no, first_frame, speed, theta * kDegreesPerRadian);
}

}  // namespace

void fitted_average(const RealTrajectoryStore& reals, const FitWork& fit, std::int32_t traj_no, std::int32_t n,
                    float fitted_speed_sum, TrajectoryAverages& averages, OutFile& report) {
  // The fitted arrays hold points 1..n, so xf[1] and xf[n] are the first and last fitted points.
  const float* xf = &fit.traj_x_fitted(0);
  const float* yf = &fit.traj_y_fitted(0);
  const float speed = fitted_speed_sum / static_cast<float>(n - 1);
  // direction of the chord from the first to the last fitted point
  const float theta = std::atan(angle_guard(yf[n] - yf[1]) / angle_guard(xf[n] - xf[1]));
  averages.traj_average_speed(traj_no) = speed;
  averages.traj_average_angle(traj_no) = theta;
  write_average_row(report, traj_no, reals.first_frame(traj_no), speed, theta);
}

void unfitted_average(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no, std::int32_t n,
                      TrajectoryAverages& averages, OutFile& report) {
  const float time_between_frames = par.time_between_frames;
  const float pixel_size = par.pixel_size;
  float sum = 0.0f;
  // Walks the centroids of the trajectory in order, pairing each with the next.
  std::int32_t c = reals.real_traj(traj_no, 1);
  const std::int32_t c_first = c;
  for (std::int32_t j = 1; j < n; ++j) {
    const std::int32_t next = reals.real_traj(traj_no, j + 1);
    const float dx = reals.x(next) - reals.x(c);
    const float dy = reals.y(next) - reals.y(c);
    // A segment's pixel length over the frame time, times the pixel size. For example, 3 pixels
    // over 0.001 s at 1e-4 per pixel gives 0.3.
    sum = sum + std::fabs(std::sqrt(dx * dx + dy * dy) / time_between_frames * pixel_size);
    c = next;
  }
  const float speed = sum / static_cast<float>(n - 1);
  const std::int32_t c_last = reals.real_traj(traj_no, n);
  // If dx is 0, the guard makes it 0.01, so dy = 5 gives atan(500), about 89.9°.
  const float theta = std::atan(angle_guard(reals.y(c_last) - reals.y(c_first)) /
                                angle_guard(reals.x(c_last) - reals.x(c_first)));
  averages.traj_average_speed(traj_no) = speed;
  averages.traj_average_angle(traj_no) = theta;
  write_average_row(report, traj_no, reals.frame(c_first), speed, theta);
}

}  // namespace trajid
