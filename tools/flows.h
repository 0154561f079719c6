#pragma once
// Flows the recording generator can move its particles with, each integrated exactly so
// that the true velocity and acceleration of every detection is known. Positions in
// pixels, time in frames: velocities in pixels per frame, accelerations in pixels per
// frame squared, along +x and +y of the field (y downwards, as in the images).
//
// Each flow is scaled by the field and the speed range of the options: R is half the
// smaller side of the field, (cx, cy) its centre.
//   solid-body   rotation about the centre at max_speed / R radians per frame, turning +x
//                towards +y (clockwise on the screen): speed max_speed at radius R.
//   lamb-oseen   a Lamb-Oseen vortex about the centre, core radius R / 3, turning the
//                same way, whose fastest ring (radius 1.12 x core) moves at max_speed.
//   shear        u = max_speed (y - cy) / (h / 2), v = 0: the upper half of the field
//                moves towards -x, the lower towards +x.
//   oscillating  uniform flow at 0.5 radians from +x whose speed swings between
//                min_speed and max_speed, (min + max) / 2 + (max - min) / 2 sin(2 pi t / P),
//                P = period frames.
// On circles (both vortices) the radius stays and the acceleration is the centripetal one.
#include <string>
#include <string_view>

namespace trajid::recording {

enum class Flow { None, SolidBody, LambOseen, Shear, Oscillating };

// The flow named name ("none", "solid-body", "lamb-oseen", "shear", "oscillating");
// throws std::invalid_argument for another name.
Flow flow_named(std::string_view name);

struct FlowShape {
  Flow flow = Flow::None;
  double width = 0.0, height = 0.0;  // field, pixels
  double min_speed = 0.0, max_speed = 0.0;
  double period = 100.0;  // frames, oscillating flow
};

struct Motion {
  double x = 0.0, y = 0.0, u = 0.0, v = 0.0, ax = 0.0, ay = 0.0;
};

// Where the particle that was at (x, y) in frame from is in frame to, and how it moves
// there.
Motion flow_motion(const FlowShape& shape, double x, double y, double from, double to);

}  // namespace trajid::recording
