#pragma once
// A picture of the flow field: one self-contained SVG file of the camera field, y
// downwards as in the images, with an arrow per cell that has a mean velocity, its length
// proportional to the mean speed (the fastest cell's arrow spans 0.9 cell) and its colour
// from the speed scale; optionally the vorticity of the mean field under the arrows on a
// blue (negative) to red (positive) scale; axes in pixels (left, below) and millimetres
// (right, above), a title, colour bars and a caption.
#include <string>

#include "analysis/flow_field.h"
#include "data/params.h"

namespace trajid {

class OutFile;

struct FieldPictureOptions {
  bool vorticity = false;
  std::string caption;  // a caption line (the recording), plain text
};

void write_field_picture(OutFile& out, const Params& par, const FlowField& field, const FieldPictureOptions& options);

}  // namespace trajid
