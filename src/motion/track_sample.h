#pragma once
// One point of a trajectory as the local velocities, the positions' noise and the paths
// followed beyond a trajectory's ends read it.
#include <cstdint>

namespace trajid {

// Frame number and position (pixels).
struct TrackSample {
  std::int64_t frame = 0;
  double x = 0.0, y = 0.0;
  bool measured = true;  // false: a bridging (imaginary) point
};

}  // namespace trajid
