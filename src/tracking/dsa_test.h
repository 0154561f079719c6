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

// Whether cc is accepted as the descendant of c1; writes the trace line to trace (null
// when debugging is off).
bool search_DSA(const Params& par, OutFile* trace, const DsaInput& in);

// Where search_DSA can accept a centroid after the step p0 -> p1: inside the annular
// sector around p0, between r_min and r_max from it and within ang_search of the step's
// direction. The disc returned holds the sector widened by margins far above the rounding
// of the test: its radii by a thousandth and a thousandth of a pixel, its angle by a
// hundredth of a radian (an angle near zero computed from three distances can be off by
// more than their rounding). A sector of 1.5 radians or wider, a step too short for its
// direction to be known, or values that are not finite: the disc of radius r_max around
// p0 (computed as the test computes it).
Disc dsa_reach(Point p0, Point p1, float Acc_min, float Acc_max, float ang_search);
// ... or, when distance_to_detect_very_slow_particles is positive, within that distance of
// p1. The direction criteria only ever turn an acceptance into a rejection and back.
inline Disc slow_particle_reach(Point p1, float distance_to_detect_very_slow_particles) {
  return {p1, distance_to_detect_very_slow_particles};
}

}  // namespace trajid
