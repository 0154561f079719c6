#include "tracking/direction_criteria.h"

#include <cmath>

#include "common/angles.h"

namespace trajid {

namespace {

// Where a step lies across the image, pixels along x: left of kFastZoneStart a step
// advances little; right of it the particles move fast and nearly along +x; steps in
// the band kSlowBandStart..kFastZoneStart are accepted again when short.
constexpr float kFastZoneStart = 305.0f;
constexpr float kSlowBandStart = 280.0f;
// How far a step may go backwards along x, pixels.
constexpr float kLargestBackwardStep = 5.0f;
// How far a step may advance along x, pixels: at most kSlowZoneLargestAdvance in the slow
// zone, from kFastZoneSmallestAdvance to kFastZoneLargestAdvance in the fast one, at an angle
// from kFastZoneLowestAngle to kFastZoneHighestAngle degrees.
constexpr float kSlowZoneLargestAdvance = 25.0f;
constexpr float kFastZoneSmallestAdvance = 25.0f;
constexpr float kFastZoneLargestAdvance = 50.0f;
constexpr float kFastZoneLowestAngle = -7.0f;
constexpr float kFastZoneHighestAngle = 5.0f;
// A step in the band is accepted again when dist_1_to_cc is below kBandLongestStep and it
// advances by more than kBandLowestAdvance and less than kBandLargestAdvance.
constexpr float kBandLongestStep = 25.0f;
constexpr float kBandLowestAdvance = -3.0f;
constexpr float kBandLargestAdvance = 20.0f;

bool in_slow_band(float x) { return kSlowBandStart < x && x < kFastZoneStart; }

}  // namespace

void additional_exogenous_criteria(bool& answer, Point c1, Point cc, float dist_1_to_cc,
                                   float max_distance_between_cent_of_a_traj) {
  if (!answer) return;
  const float dx = cc.x - c1.x;
  const float dy = cc.y - c1.y;
  const float a = std::atan2(dy, dx) * kDegreesPerRadian;
  const float s = std::sqrt(dx * dx + dy * dy);
  const bool short_band_step = dist_1_to_cc < kBandLongestStep && kBandLowestAdvance < dx && dx < kBandLargestAdvance;
  // every rule that holds overwrites the answer; later rules win
  if (dx < -kLargestBackwardStep) answer = false;
  if ((c1.x < kFastZoneStart || cc.x < kFastZoneStart) && dx > kSlowZoneLargestAdvance) answer = false;
  if (cc.x > kFastZoneStart && (a > kFastZoneHighestAngle || a < kFastZoneLowestAngle)) answer = false;
  if (cc.x > kFastZoneStart && (dx < kFastZoneSmallestAdvance || dx > kFastZoneLargestAdvance)) answer = false;
  if (in_slow_band(c1.x) && short_band_step) answer = true;
  if (in_slow_band(cc.x) && short_band_step) answer = true;
  if (s > max_distance_between_cent_of_a_traj) answer = false;
}

}  // namespace trajid
