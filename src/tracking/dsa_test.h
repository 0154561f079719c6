#pragma once
// The descendant search area: an annular sector around the before-last point c0 of a path,
// ahead of its last step c0 -> c1, in which the next point cc must lie.
#include <cmath>
#include <cstdint>

#include "data/params.h"
#include "tracking/candidate_scan.h"
#include "tracking/direction_criteria.h"

namespace trajid {

struct DsaInput {
  std::int32_t c0, c1, cc;  // numbers, for the trace
  Point p0, p1, pc;         // positions, pixels
  float Acc_min, Acc_max, ang_search;
};

class OutFile;

// Returns 'y' when cc is accepted as the descendant of c1; writes the trace line to trace
// (null when debugging is off).
char search_DSA(const Params& par, OutFile* trace, const DsaInput& in);

// Where search_DSA can accept a centroid after the step p0 -> p1: inside the outer circle
// of the annular sector, around p0 (its radius computed as the test computes it) ...
inline Disc dsa_reach(Point p0, Point p1, float Acc_max) {
  const float dx = p1.x - p0.x;
  const float dy = p1.y - p0.y;
  return {p0, (2.0f + Acc_max) * std::sqrt(dx * dx + dy * dy)};
}
// ... or, when distance_to_detect_very_slow_particles is positive, within that distance of
// p1. The direction criteria only ever turn an acceptance into a rejection and back.
inline Disc slow_particle_reach(Point p1, float distance_to_detect_very_slow_particles) {
  return {p1, distance_to_detect_very_slow_particles};
}

}  // namespace trajid
