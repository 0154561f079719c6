#pragma once
// Local velocity and acceleration of every point of a trajectory, from the positions of
// the points around it: the Lagrangian estimate of a Gaussian kernel a few frames wide.
//
// Each point gets a polynomial of degree 2 in time, fitted by least squares to the
// measured points within a window of `window` frames, each weighted by a Gaussian of
// standard deviation window / 4 frames about the middle of the window; the velocity is
// the polynomial's slope and the acceleration its second derivative at the point. Inside
// a trajectory the window is centred on the point, and the slope is the convolution of
// the positions with the derivative of the Gaussian, corrected so that it differentiates
// a parabola exactly. Near an end the window keeps its width and slides inwards (it ends
// at the trajectory's end), so an end point's estimate comes from as many points as any
// other and lines and parabolas are still differentiated exactly.
//
// Where the path allows, the velocity comes from a line instead: fitted first over the same
// window, then over windows doubled (at most three times), each kept as long as the
// velocity it gives stays within three standard deviations (of the noise) of every
// narrower fit's velocity. The noise of the positions is measured on the trajectory
// itself (from the third differences of runs of four measured points); a trajectory with
// fewer than eight such runs takes the noise measured on the whole run, or keeps the
// parabola when none is given. A straight, steady path is thus differentiated over up to
// eight times the window, which matters for slow particles, and a short piece of one
// without the parabola's noisy ends, while a bending or speeding one keeps the parabola.
// The acceleration always comes from the window as chosen.
//
// Bridging (imaginary) points are extrapolations, not measurements: they weigh nothing,
// and their frames are gaps in the data; they still receive an estimate of their own. A
// window of fewer than five measured points (fewer than window - 1 when that is less,
// and never fewer than three) fits a line instead, giving a velocity but no
// acceleration: a parabola through three or four noisy points follows the noise more
// than the path. A window of fewer than two measured points gives neither.
#include <cstdint>
#include <vector>

namespace trajid {

// One point of a trajectory as the estimate reads it: frame number and position (pixels).
struct TrackSample {
  std::int64_t frame = 0;
  double x = 0.0, y = 0.0;
  bool measured = true;  // false: a bridging point
};

// Pixels per frame and per frame squared, along +x and +y of the positions.
struct LocalEstimate {
  bool has_velocity = false, has_acceleration = false;
  double u = 0.0, v = 0.0, ax = 0.0, ay = 0.0;
};

// The window (frames) used when none is chosen; see suggested_velocity_window.
inline constexpr std::int32_t kDefaultVelocityWindow = 11;
inline constexpr std::int32_t kMinVelocityWindow = 3;

// The estimate of every sample, in order; samples must be in increasing frame order.
// window >= kMinVelocityWindow.
// run_noise: the positions' noise (pixels) measured on the whole run, taken for a
// trajectory too short to measure its own (0: such a trajectory keeps the parabola).
void estimate_local_motion(const std::vector<TrackSample>& samples, std::int32_t window,
                           std::vector<LocalEstimate>& out, double run_noise = 0.0);

// The window that balances the noise of the positions against the bending of the paths:
// the velocity noise falls as window^-1.5 while the error from the paths' curvature grows
// as window^2, so the best window grows as noise^(2/7). Calibrated so that 0.1 pixels of
// noise gives kDefaultVelocityWindow frames; at least kMinVelocityWindow frames, odd.
std::int32_t suggested_velocity_window(double noise_px);

}  // namespace trajid
