#pragma once
// The pieces the pictures are drawn from: SVG elements in picture units (one decimal),
// numbers for labels and the spacing of axis ticks.
#include <string>

namespace trajid {

// A number for a label, at most six significant digits ("%g").
std::string svg_number(double v);
// A round tick spacing (1, 2 or 5 times a power of ten) giving about eight ticks.
double tick_step(double extent);
void text_at(std::string& out, float x, float y, const char* anchor, const std::string& text);
void line_at(std::string& out, float x1, float y1, float x2, float y2);
// Where a picture's frame lies (picture units) and what its axes span (pixels).
struct AxesFrame {
  float left, top, width, height;
  double x_pixels, y_pixels;
  float scale;          // picture units per pixel
  double mm_per_pixel;  // 0 or not finite: no millimetre ticks
  bool flip = false;    // y drawn increasing upwards
};
// The ticks of the axes: pixels below and left, millimetres above and right; tick marks
// go to lines, their labels to labels.
void axis_ticks(std::string& lines, std::string& labels, const AxesFrame& f);

// colour: six hexadecimal digits.
void rect_at(std::string& out, float x, float y, float w, float h, const char* colour);

}  // namespace trajid
