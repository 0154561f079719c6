#include "analysis/averages.h"

#include "common/layout.h"

namespace trajid {

namespace {

void write_average_row(OutFile& out, std::int32_t traj_no, std::int32_t first_frame, float speed, float theta) {
  static const Layout row(R"(I7,6X,I7,10X,F12.5,12X,F12.5)");
  out.line(row, {traj_no, first_frame, speed, theta * 57.29578f});
}

}  // namespace

void fitted_average(RunContext& run, std::int32_t traj_no, std::int32_t n, float fitted_speed_sum) {
  Store& st = run.st;
  const float* xf = &run.fit.traj_x_fitted(0);
  const float* yf = &run.fit.traj_y_fitted(0);
  const float speed = fitted_speed_sum / static_cast<float>(n - 1);
  // direction of the chord from the first to the last fitted point
  const float theta = std::atan(angle_guard(yf[n] - yf[1]) / angle_guard(xf[n] - xf[1]));
  st.traj_average_speed(traj_no) = speed;
  st.traj_average_angle(traj_no) = theta;
  write_average_row(run.out(kFittedAverageReport), traj_no, real_point_frame(st, st.real_traj(traj_no, 1)), speed,
                    theta);
}

void unfitted_average(RunContext& run, std::int32_t traj_no, std::int32_t n) {
  Store& st = run.st;
  const float time_between_frames = run.par.time_between_frames;
  const float pixel_size = run.par.pixel_size;
  float sum = 0.0f;
  std::int32_t c = st.real_traj(traj_no, 1);
  const std::int32_t c_first = c;
  for (std::int32_t j = 1; j < n; ++j) {
    const std::int32_t next = st.real_traj(traj_no, j + 1);
    const float dx = real_point_x(st, next) - real_point_x(st, c);
    const float dy = real_point_y(st, next) - real_point_y(st, c);
    sum = sum + std::fabs(std::sqrt(dx * dx + dy * dy) / time_between_frames * pixel_size);
    c = next;
  }
  const float speed = sum / static_cast<float>(n - 1);
  const std::int32_t c_last = st.real_traj(traj_no, n);
  const float theta = std::atan(angle_guard(real_point_y(st, c_last) - real_point_y(st, c_first)) /
                                angle_guard(real_point_x(st, c_last) - real_point_x(st, c_first)));
  st.traj_average_speed(traj_no) = speed;
  st.traj_average_angle(traj_no) = theta;
  write_average_row(run.out(kAverageReport), traj_no, real_point_frame(st, c_first), speed, theta);
}

}  // namespace trajid
