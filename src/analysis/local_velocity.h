#pragma once
// Local velocity and acceleration of every point of a trajectory, from the positions of
// the points around it: least-squares polynomials in time over a window of frames about
// the point, whose window and degree are chosen point by point from the noise of the
// positions.
//
// The candidates. For the velocity, polynomials of degree 3, then 2, then 1, each over
// windows of 5, 7, 9, 11, 15, 21, 29, 41, 57 and 81 frames; for the acceleration, degree
// 4, then 3, then 2 over the same windows. Every point of a window weighs the same. Inside
// the trajectory a window is centred on the point; near an end it keeps its width and
// slides inwards, so that the estimate of an end point still comes from as many points as
// any other. A window that holds too few measured points for its degree takes the next
// lower one (a degree d needs d + 3 points), down to a line for the velocity and a
// parabola for the acceleration; with fewer points than that it is no candidate.
//
// The choice (the intersection of confidence intervals). The candidates are taken in that
// order, each kept only if its standard deviation (of the noise) is smaller than that of
// the one kept before. Every kept candidate has an interval of kAgreement standard
// deviations about its estimate, in each coordinate; the estimate is that of the last
// candidate whose interval still meets all the intervals before it. A wider window or a
// lower degree is thus taken as long as its estimate stays where the noisier ones put it,
// and no further: a straight, steady path is differentiated over up to 81 frames, which
// matters for slow particles, while a bending or speeding one keeps a narrow window or a
// cubic that follows it. The noise of the positions is measured on the trajectory itself
// (from the third differences of runs of four measured points in successive frames); a
// trajectory with fewer than eight such runs takes the noise measured on the whole run.
// When neither is known, every point takes the fixed window of kDefaultVelocityWindow.
//
// A fixed window (the window argument, --velocity-window): a parabola over that many
// frames about the point, slid inwards at the ends as above; a line where the window
// holds fewer than five measured points, which gives no acceleration.
//
// Links the path does not lead to. Walking along the trajectory, each measured point is
// compared with the position a cubic through the measured points before it predicts (over
// at most kPredictorPoints of them; a parabola through fewer than kPredictorFewest, from
// three): one farther than kBreakGate standard deviations of their difference (the noise
// measured on the run, or else on the trajectory, at least kGateNoiseFloor, and the
// prediction's own) starts a new piece, and each piece is estimated on its own. A link to
// another particle or to clutter (a jump of many times the noise) thus spoils no estimate
// across it; a piece of fewer than kPredictorFewest measured points left between such
// links gets none.
//
// Bridging (imaginary) points are extrapolations, not measurements: they weigh nothing,
// and their frames are gaps in the data; they still receive an estimate of their own.
// Lines and parabolas are differentiated exactly at every point, the ends included.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "motion/polynomial_weights.h"
#include "motion/position_prediction.h"
#include "motion/track_sample.h"

namespace trajid {

// Pixels per frame and per frame squared, along +x and +y of the positions; window: the
// frames of the window the velocity came from (0 without one).
struct LocalEstimate {
  bool has_velocity = false, has_acceleration = false;
  double u = 0.0, v = 0.0, ax = 0.0, ay = 0.0;
  std::int32_t window = 0;
};

// The half-widths (frames) of the windows a point's estimate is chosen from.
inline constexpr std::array<std::int64_t, 10> kLocalHalfWidths{2, 3, 4, 5, 7, 10, 14, 20, 28, 40};

// A break where a point lies farther than this many standard deviations from what the
// points before it predict (predict_position over at most kPredictorPoints of them, a
// cubic from kPredictorFewest on); a piece between two breaks needs kPredictorFewest
// measured points for an estimate.
inline constexpr double kBreakGate = 8.0;

// The fixed window (frames) taken when the noise is unknown.
inline constexpr std::int32_t kDefaultVelocityWindow = 11;
inline constexpr std::int32_t kMinVelocityWindow = 3;

// The estimate of every sample, in order; samples must be in increasing frame order.
// window: 0 chooses each point's window from the noise, otherwise the fixed window in
// frames (at least kMinVelocityWindow).
// run_noise: the positions' noise (pixels) measured on the whole run, taken for a
// trajectory too short to measure its own (0: unknown).
void estimate_local_motion(const std::vector<TrackSample>& samples, std::int32_t window,
                           std::vector<LocalEstimate>& out, double run_noise = 0.0);

// The same, keeping the weights of the windows it met for the next trajectories: a window
// of the same frames about its point gives the same weights in every trajectory.
class LocalMotion {
 public:
  void estimate(const std::vector<TrackSample>& samples, std::int32_t window, std::vector<LocalEstimate>& out,
                double run_noise);

  // The weights of one polynomial fit: the estimate of a derivative at the point is the
  // sum of weights[j] times the position of the j-th measured point of the window.
  using Filter = PolynomialWeights;

 private:
  struct Window;
  class Trajectory;
  const Filter& filter(const Trajectory& t, const Window& w, int degree, int derivative);
  void estimate_piece(const std::vector<TrackSample>& samples, std::int32_t window, std::vector<LocalEstimate>& out,
                      double run_noise);

  std::unordered_map<std::uint64_t, Filter> fixed_;  // windows without a gap, by shape
  Filter scratch_;                                   // a window with a gap
  std::vector<double> taus_;
  std::vector<TrackSample> piece_, support_;
  std::vector<LocalEstimate> piece_out_;
};

}  // namespace trajid
