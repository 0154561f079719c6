#pragma once
// The position a particle reaches in the next frame when it moves on as in its last step,
// p0 -> p1: 2 p1 - p0; and how far a point departs from it. The search bridges a missed
// frame with the prediction in 32-bit floats (an imaginary centroid); the departures are
// measured in doubles, where a float position and its prediction are exact but for the
// one rounding of the subtraction.
#include <cmath>

#include "data/run_data.h"

namespace trajid {

// A position in doubles (pixels).
struct Position {
  double x = 0.0, y = 0.0;
};

// The length of the step p0 -> p1 in floats.
inline float step_length(Point p0, Point p1) {
  const float dx = p1.x - p0.x, dy = p1.y - p0.y;
  return std::sqrt(dx * dx + dy * dy);
}

// 2 p1 - p0 in floats: one rounding per coordinate (p1 + (p1 - p0) would round twice).
inline Point predict_next(Point p0, Point p1) { return {2.0f * p1.x - p0.x, 2.0f * p1.y - p0.y}; }

// 2 p1 - p0 in doubles.
inline Position predict_next_exact(Point p0, Point p1) {
  return {2.0 * static_cast<double>(p1.x) - p0.x, 2.0 * static_cast<double>(p1.y) - p0.y};
}

// The squared distance of p from the position p0, p1 predict (doubles).
inline double departure_squared(Point p0, Point p1, Point p) {
  const Position e = predict_next_exact(p0, p1);
  return (p.x - e.x) * (p.x - e.x) + (p.y - e.y) * (p.y - e.y);
}

// The distance of p from the position p0, p1 predict (doubles).
inline double departure(Point p0, Point p1, Point p) {
  const Position e = predict_next_exact(p0, p1);
  return std::hypot(p.x - e.x, p.y - e.y);
}

}  // namespace trajid
