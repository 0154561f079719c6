#pragma once
// Angles are held in radians and reported in degrees.

namespace trajid {

// Degrees per radian, as every report and echo multiplies by it.
inline constexpr float kDegreesPerRadian = 57.29578f;
// 57.2957802 rounds to the same 32-bit value.
static_assert(kDegreesPerRadian == 57.2957802f);

}  // namespace trajid
