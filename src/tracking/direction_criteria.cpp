#include "tracking/direction_criteria.h"

#include <cmath>

#include "common/angles.h"

namespace trajid {

void additional_exogenous_criteria(char& answer, Point c1, Point cc, float dist_1_to_cc,
                                   float max_distance_between_cent_of_a_traj) {
  if (answer != 'y') return;
  const float dx = cc.x - c1.x;
  const float dy = cc.y - c1.y;
  const float a = std::atan2(dy, dx) * kDegreesPerRadian;
  const float s = std::sqrt(dx * dx + dy * dy);
  // every rule that holds overwrites the answer; later rules win
  if (dx < -5.0f) answer = 'n';
  if ((c1.x < 305.0f || cc.x < 305.0f) && dx > 25.0f) answer = 'n';
  if (cc.x > 305.0f && (a > 5.0f || a < -7.0f)) answer = 'n';
  if (cc.x > 305.0f && (dx < 25.0f || dx > 50.0f)) answer = 'n';
  if (280.0f < c1.x && c1.x < 305.0f && dist_1_to_cc < 25.0f && -3.0f < dx && dx < 20.0f) answer = 'y';
  if (280.0f < cc.x && cc.x < 305.0f && dist_1_to_cc < 25.0f && -3.0f < dx && dx < 20.0f) answer = 'y';
  if (s > max_distance_between_cent_of_a_traj) answer = 'n';
}

}  // namespace trajid
