#include "tools/flows.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace trajid::recording {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOscillationHeading = 0.5;  // radians from +x
// (1 - exp(-s)) / sqrt(s) is largest at s = 1.25643: the fastest ring of a Lamb-Oseen
// vortex lies at 1.12091 core radii, moving at 0.638 Gamma / (2 pi core).
constexpr double kLambOseenPeak = 0.6381726863;

double half_side(const FlowShape& s) { return 0.5 * std::min(s.width, s.height); }

// Angular speed (radians per frame) of the circle of radius r.
double angular_speed(const FlowShape& s, double r) {
  const double big_r = half_side(s);
  if (s.flow == Flow::SolidBody) return big_r > 0.0 ? s.max_speed / big_r : 0.0;
  const double core = big_r / 3.0;
  if (!(core > 0.0)) return 0.0;
  const double strength = s.max_speed * core / kLambOseenPeak;  // Gamma / (2 pi)
  const double q = r * r / (core * core);
  if (q < 1e-8) return strength / (core * core);  // the limit at the centre
  return strength * (1.0 - std::exp(-q)) / (r * r);
}

Motion on_circle(const FlowShape& s, double x, double y, double from, double to) {
  const double cx = 0.5 * s.width, cy = 0.5 * s.height;
  const double r = std::hypot(x - cx, y - cy);
  const double omega = angular_speed(s, r);
  const double angle = std::atan2(y - cy, x - cx) + omega * (to - from);
  const double c = std::cos(angle), n = std::sin(angle);
  return {cx + r * c, cy + r * n, -omega * r * n, omega * r * c, -omega * omega * r * c, -omega * omega * r * n};
}

// Distance travelled along the heading of the oscillating flow from frame 0 to frame t.
double oscillation_path(const FlowShape& s, double t) {
  const double mean = 0.5 * (s.min_speed + s.max_speed), swing = 0.5 * (s.max_speed - s.min_speed);
  const double w = 2.0 * kPi / s.period;
  return mean * t + swing / w * (1.0 - std::cos(w * t));
}

}  // namespace

Flow flow_named(std::string_view name) {
  if (name == "none") return Flow::None;
  if (name == "solid-body") return Flow::SolidBody;
  if (name == "lamb-oseen") return Flow::LambOseen;
  if (name == "shear") return Flow::Shear;
  if (name == "oscillating") return Flow::Oscillating;
  throw std::invalid_argument("no flow named " + std::string(name));
}

Motion flow_motion(const FlowShape& s, double x, double y, double from, double to) {
  switch (s.flow) {
    case Flow::SolidBody:
    case Flow::LambOseen: return on_circle(s, x, y, from, to);
    case Flow::Shear: {
      const double u = s.height > 0.0 ? s.max_speed * (y - 0.5 * s.height) / (0.5 * s.height) : 0.0;
      return {x + u * (to - from), y, u, 0.0, 0.0, 0.0};
    }
    case Flow::Oscillating: {
      const double along = oscillation_path(s, to) - oscillation_path(s, from);
      const double w = 2.0 * kPi / s.period, swing = 0.5 * (s.max_speed - s.min_speed);
      const double speed = 0.5 * (s.min_speed + s.max_speed) + swing * std::sin(w * to);
      const double acc = swing * w * std::cos(w * to);
      const double c = std::cos(kOscillationHeading), n = std::sin(kOscillationHeading);
      return {x + along * c, y + along * n, speed * c, speed * n, acc * c, acc * n};
    }
    case Flow::None: break;
  }
  return {x, y, 0.0, 0.0, 0.0, 0.0};
}

}  // namespace trajid::recording
