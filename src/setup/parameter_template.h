#pragma once
// The parameter file a new run directory starts with: values suited to a typical
// recording, every comment line saying what its group holds and every value line ending
// in a remark with the units and what raising or lowering the value does. The lines
// follow the program's table of parameter lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/params.h"

namespace trajid {

// The values of a typical recording: 1000 frames a second, 0.1 mm pixels, particle
// images of a few pixels, speeds up to about 1 m/s (10 pixels a frame).
class ParameterTemplate {
 public:
  ParameterTemplate();

  // Values that suit a recording of `frames` frames (numbered from 1), a field of
  // x_pixels by y_pixels and `centroids` centroids: the window, the field (keeping the
  // pixel size), and capacities that hold it.
  void fit_recording(std::int32_t frames, std::int32_t x_pixels, std::int32_t y_pixels, std::int64_t centroids);

  // A field of x_pixels by y_pixels; the field of view from pixel_size (metres), or from
  // the template's pixel size when pixel_size is 0.
  void fit_field(std::int32_t x_pixels, std::int32_t y_pixels, double pixel_size);

  // Throws std::invalid_argument for a name that is not a parameter.
  void set(std::string_view name, std::string value);
  const std::string& get(std::string_view name) const;

  // The 43 lines of the file.
  std::string text() const;

  // The values as a run reads them, with the pixel size derived from the field.
  Params params() const;

 private:
  std::vector<std::string> values_;  // in the order of the parameter names
};

// The longest trajectory the template and the proposals allow: a path that went astray
// ends there before it chains many particles; the particle goes on in a new trajectory.
inline constexpr std::int32_t kLongestTrajectory = 200;

// What the value line `line` holds and does, as the template's remark says it ("" for a
// comment line); the help text lists the file from these.
std::string_view parameter_line_remark(int line);

}  // namespace trajid
