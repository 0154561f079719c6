#include "analysis/local_velocity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "motion/position_noise.h"

namespace trajid {

namespace {

// The candidates' degrees, in the order they are tried (over kLocalHalfWidths each).
constexpr std::array<int, 3> kVelocityDegrees{3, 2, 1};
constexpr std::array<int, 3> kAccelerationDegrees{4, 3, 2};
// The half-width of a confidence interval, in standard deviations of the estimate.
constexpr double kAgreement = 2.0;

// The points a polynomial of the given degree needs in a window of half-width half: d + 3
// when the window is chosen, so that it is not led by the noise; with a fixed window, a
// parabola needs five, or one less than the window's frames when that is less, and never
// fewer than three; a line two.
int points_needed(int degree, std::int64_t half, bool fixed) {
  if (degree == 1) return 2;
  if (fixed) return static_cast<int>(std::clamp<std::int64_t>(2 * half, 3, 5));
  return degree + 3;
}

}  // namespace

// A window of frames lo..hi about frame t, with the samples first..end - 1 in it.
struct LocalMotion::Window {
  std::int64_t t = 0, lo = 0, hi = 0;
  std::size_t first = 0, end = 0;
  int points = 0;         // measured
  bool complete = false;  // a measured point in every frame
  bool covers = false;    // every measured frame of the trajectory
};

class LocalMotion::Trajectory {
 public:
  explicit Trajectory(const std::vector<TrackSample>& s) : s_(s), measured_before_(s.size() + 1, 0) {
    for (std::size_t i = 0; i < s.size(); ++i) measured_before_[i + 1] = measured_before_[i] + (s[i].measured ? 1 : 0);
    for (const TrackSample& p : s)
      if (p.measured) f0_ = std::min(f0_, p.frame), f1_ = std::max(f1_, p.frame);
  }
  bool empty() const { return measured_before_.back() == 0; }
  const std::vector<TrackSample>& samples() const { return s_; }

  // The window of half-width half about frame t, slid inwards to stay within the measured
  // frames.
  Window window(std::int64_t t, std::int64_t half) const {
    Window w{t, t - half, t + half};
    if (w.lo < f0_) w.lo = f0_, w.hi = std::min(f1_, f0_ + 2 * half);
    if (w.hi > f1_) w.hi = f1_, w.lo = std::max(f0_, f1_ - 2 * half);
    const auto by_frame = [](const TrackSample& p, std::int64_t f) { return p.frame < f; };
    w.first = static_cast<std::size_t>(std::lower_bound(s_.begin(), s_.end(), w.lo, by_frame) - s_.begin());
    w.end = static_cast<std::size_t>(std::lower_bound(s_.begin(), s_.end(), w.hi + 1, by_frame) - s_.begin());
    w.points = measured_before_[w.end] - measured_before_[w.first];
    w.complete = w.points == w.hi - w.lo + 1;
    w.covers = w.hi - w.lo >= f1_ - f0_;
    return w;
  }

 private:
  const std::vector<TrackSample>& s_;
  std::vector<int> measured_before_;
  std::int64_t f0_ = std::numeric_limits<std::int64_t>::max(), f1_ = std::numeric_limits<std::int64_t>::min();
};

const LocalMotion::Filter& LocalMotion::filter(const Trajectory& t, const Window& w, int degree, int derivative) {
  const double half = std::max(1.0, 0.5 * static_cast<double>(w.hi - w.lo));
  const auto measured_taus = [&] {
    taus_.clear();
    for (std::size_t i = w.first; i < w.end; ++i)
      if (t.samples()[i].measured) taus_.push_back(static_cast<double>(t.samples()[i].frame - w.t));
  };
  if (!w.complete) {
    measured_taus();
    polynomial_weights(taus_, half, degree, derivative, scratch_);
    return scratch_;
  }
  // a window without a gap is known by its shape: its frames before and after the point
  const auto before = static_cast<std::uint64_t>(w.t - w.lo), after = static_cast<std::uint64_t>(w.hi - w.t);
  const std::uint64_t key = (((before << 24 | after) << 4 | static_cast<std::uint64_t>(degree)) << 2) |
                            static_cast<std::uint64_t>(derivative);
  auto [it, added] = fixed_.try_emplace(key);
  if (added) {
    measured_taus();
    polynomial_weights(taus_, half, degree, derivative, it->second);
  }
  return it->second;
}

namespace {

// What one choice of window gave: the estimate of a derivative in x and y, and the frames
// of the window.
struct Choice {
  bool found = false;
  double x = 0.0, y = 0.0;
  std::int32_t frames = 0;
};

}  // namespace

void LocalMotion::estimate_piece(const std::vector<TrackSample>& samples, std::int32_t window,
                                 std::vector<LocalEstimate>& out, double run_noise) {
  out.assign(samples.size(), LocalEstimate{});
  const Trajectory trajectory(samples);
  if (trajectory.empty()) return;
  const double own_noise = measured_position_noise(samples);
  const double noise = own_noise > 0.0 ? own_noise : run_noise > 0.0 && std::isfinite(run_noise) ? run_noise : 0.0;
  if (window <= 0 && !(noise > 0.0)) window = kDefaultVelocityWindow;
  const bool fixed = window > 0;
  const std::array<std::int64_t, 1> fixed_half{std::max(window, kMinVelocityWindow) / 2};
  const std::array<int, 1> parabola{2};
  const std::span<const std::int64_t> halves = fixed ? std::span<const std::int64_t>(fixed_half) : kLocalHalfWidths;

  // The intersection of confidence intervals over the candidates of the given degrees.
  const auto choose = [&](std::int64_t t, std::span<const int> degrees, int derivative, int lowest) {
    Choice best;
    double best_gain = std::numeric_limits<double>::infinity();
    double x_lo = -best_gain, x_hi = best_gain, y_lo = -best_gain, y_hi = best_gain;
    for (const int d : degrees)
      for (const std::int64_t half : halves) {
        const Window w = trajectory.window(t, half);
        int degree = d;
        while (degree > lowest && w.points < points_needed(degree, half, fixed)) --degree;
        if (w.points >= points_needed(degree, half, fixed)) {
          const Filter& f = filter(trajectory, w, degree, derivative);
          if (f.valid && f.noise_gain < 0.999 * best_gain) {
            double x = 0.0, y = 0.0;
            std::size_t j = 0;
            for (std::size_t i = w.first; i < w.end; ++i)
              if (samples[i].measured) x += f.weights[j] * samples[i].x, y += f.weights[j] * samples[i].y, ++j;
            const double e = kAgreement * noise * f.noise_gain;
            const double nx_lo = std::max(x_lo, x - e), nx_hi = std::min(x_hi, x + e);
            const double ny_lo = std::max(y_lo, y - e), ny_hi = std::min(y_hi, y + e);
            if (std::isfinite(x) && std::isfinite(y)) {
              if (best.found && (nx_lo > nx_hi || ny_lo > ny_hi)) return best;
              x_lo = nx_lo, x_hi = nx_hi, y_lo = ny_lo, y_hi = ny_hi;
              best = {true, x, y, static_cast<std::int32_t>(w.hi - w.lo + 1)};
              best_gain = f.noise_gain;
            }
          }
        }
        if (w.covers) break;  // wider windows hold the same points
      }
    return best;
  };

  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t t = samples[i].frame;
    LocalEstimate& e = out[i];
    const Choice v = choose(t, fixed ? std::span<const int>(parabola) : kVelocityDegrees, 1, 1);
    if (!v.found) continue;
    e.has_velocity = true, e.u = v.x, e.v = v.y, e.window = v.frames;
    const Choice a = choose(t, fixed ? std::span<const int>(parabola) : kAccelerationDegrees, 2, 2);
    if (a.found) e.has_acceleration = true, e.ax = a.x, e.ay = a.y;
  }
}

void LocalMotion::estimate(const std::vector<TrackSample>& samples, std::int32_t window,
                           std::vector<LocalEstimate>& out, double run_noise) {
  out.assign(samples.size(), LocalEstimate{});
  const double own_noise = measured_position_noise(samples);
  const double measured = run_noise > 0.0 && std::isfinite(run_noise) ? run_noise : own_noise;
  const double noise = measured > 0.0 ? std::max(measured, kGateNoiseFloor) : 0.0;
  // the pieces between breaks: samples begin..end - 1, with their measured points
  struct Piece {
    std::size_t begin, end, measured;
  };
  std::vector<Piece> pieces{{0, 0, 0}};
  support_.clear();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const TrackSample& s = samples[i];
    if (s.measured && noise > 0.0 && support_.size() >= 3) {
      const int degree = support_.size() >= kPredictorFewest ? 3 : 2;
      const PositionPrediction p = predict_position(support_, s.frame, degree);
      const double gate = kBreakGate * noise * std::sqrt(1.0 + p.gain * p.gain);
      if (p.valid && !(std::hypot(s.x - p.x, s.y - p.y) <= gate)) {
        pieces.back().end = i;
        pieces.push_back({i, i, 0});
        support_.clear();
      }
    }
    if (s.measured) {
      support_.push_back(s);
      if (support_.size() > kPredictorPoints) support_.erase(support_.begin());
      ++pieces.back().measured;
    }
  }
  pieces.back().end = samples.size();
  if (pieces.size() == 1) return estimate_piece(samples, window, out, run_noise);
  for (const Piece& p : pieces) {
    if (p.measured < kPredictorFewest) continue;
    piece_.assign(samples.begin() + static_cast<std::ptrdiff_t>(p.begin),
                  samples.begin() + static_cast<std::ptrdiff_t>(p.end));
    estimate_piece(piece_, window, piece_out_, run_noise);
    std::copy(piece_out_.begin(), piece_out_.end(), out.begin() + static_cast<std::ptrdiff_t>(p.begin));
  }
}

void estimate_local_motion(const std::vector<TrackSample>& samples, std::int32_t window,
                           std::vector<LocalEstimate>& out, double run_noise) {
  LocalMotion().estimate(samples, window, out, run_noise);
}

}  // namespace trajid
