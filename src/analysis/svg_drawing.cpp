/*
 * Builds SVG markup by appending to strings the caller owns: line, text and rect elements with
 * coordinates in tenths, and axis ticks whose spacing comes from tick_step and whose labels come
 * from svg_number.
 */
#include "analysis/svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/table_text.h"

namespace trajid {

std::string svg_number(double v) {
  char buf[32];
  // For example 1234567 becomes "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

double tick_step(double extent) {
  // Zero, negative, not-a-number and infinite extents fall back to 1.
  if (!(extent > 0.0) || !std::isfinite(extent)) return 1.0;
  const double raw = extent / 8.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Example: extent 1000 gives raw 125 and power 100; 100 < 125, so the step is 200. Extent 640
  // gives raw 80 and power 10, and none of 10, 20, 50 reaches 80, so the step is 100.
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

namespace {

// ` name="v"`, v in tenths.
void attribute(std::string& out, const char* name, float v) {
  out += ' ';
  out += name;
  out += "=\"";
  append_tenths(out, v);
  out += '"';
}

}  // namespace

void text_at(std::string& out, float x, float y, const char* anchor, const std::string& text) {
  out += "<text";
  attribute(out, "x", x);
  attribute(out, "y", y);
  out += " text-anchor=\"";
  out += anchor;
  out += "\">";
  // The text is escaped; the anchor is written as given.
  append_xml_text(out, text);
  out += "</text>\n";
}

void line_at(std::string& out, float x1, float y1, float x2, float y2) {
  out += "<line";
  attribute(out, "x1", x1);
  attribute(out, "y1", y1);
  attribute(out, "x2", x2);
  attribute(out, "y2", y2);
  out += "/>\n";
}

void rect_at(std::string& out, float x, float y, float w, float h, const char* colour) {
  out += "<rect";
  attribute(out, "x", x);
  attribute(out, "y", y);
  attribute(out, "width", w);
  attribute(out, "height", h);
  out += " fill=\"#";
  out += colour;
  out += "\"/>\n";
}

void axis_ticks(std::string& lines, std::string& labels, const AxesFrame& f) {
  const double w = f.x_pixels, h = f.y_pixels, mm = f.mm_per_pixel;
  const float right = f.left + f.width, bottom = f.top + f.height;
  // the drawn coordinate of a height of row pixels
  auto drawn_y = [&](double row) { return static_cast<float>(f.top + (f.flip ? h - row : row) * f.scale); };
  // One spacing taken from the longer axis serves both axes, so the x and y ticks match.
  const double px_step = tick_step(std::max(w, h));
  // The 1e-9 allowance keeps a tick at the very end of the axis even when the repeated additions
  // drift just above it.
  for (double v = 0.0; v <= w + 1e-9; v += px_step) {
    const auto x = static_cast<float>(f.left + v * f.scale);
    line_at(lines, x, bottom, x, bottom + 5.0f);
    text_at(labels, x, bottom + 18.0f, "middle", svg_number(v));
  }
  for (double v = 0.0; v <= h + 1e-9; v += px_step) {
    const float y = drawn_y(v);
    line_at(lines, f.left - 5.0f, y, f.left, y);
    text_at(labels, f.left - 8.0f, y + 4.0f, "end", svg_number(v));
  }
  if (!(mm > 0.0 && std::isfinite(mm))) return;
  const double mm_step = tick_step(std::max(w, h) * mm);
  for (double v = 0.0; v <= w * mm + 1e-9; v += mm_step) {
    // Dividing by mm turns a millimetre value back into pixels before scaling.
    const auto x = static_cast<float>(f.left + v / mm * f.scale);
    line_at(lines, x, f.top - 5.0f, x, f.top);
    text_at(labels, x, f.top - 9.0f, "middle", svg_number(v));
  }
  for (double v = 0.0; v <= h * mm + 1e-9; v += mm_step) {
    const float y = drawn_y(v / mm);
    line_at(lines, right, y, right + 5.0f, y);
    text_at(labels, right + 8.0f, y + 4.0f, "start", svg_number(v));
  }
}

}  // namespace trajid
