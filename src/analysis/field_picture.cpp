/*
 * Draws a flow field as an SVG picture. Each cell with a mean velocity gets an arrow coloured and
 * scaled by its speed, and with the vorticity option, cells with a vorticity also get a coloured
 * square behind the arrows. The image is scaled so its larger side is 800 units. The largest speed
 * and vorticity normalise every length and colour, and axes and one or two colour bars are added.
 * Every helper appends to one string, which is written to the output in a single call at the end.
 */
#include "analysis/field_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/svg_drawing.h"
#include "common/out_file.h"
#include "common/table_text.h"

namespace trajid {

namespace {

// Margins around the field and the largest side of the field, in picture units.
constexpr float kLeft = 80.0f, kTop = 80.0f, kBottom = 90.0f, kLargestField = 800.0f;
// The bar layout, where kBarSteps is the number of colour bands drawn in each bar.
constexpr float kBarGap = 70.0f, kBarWidth = 18.0f, kBarLabels = 80.0f, kBarSteps = 50.0f;

struct Colour {
  double r, g, b;
};
using Scale = std::array<Colour, 5>;
// speed: dark blue through green to yellow; vorticity: blue, white, red
constexpr Scale kSpeedScale{{{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
constexpr Scale kVorticityScale{{{33, 102, 172}, {146, 197, 222}, {247, 247, 247}, {244, 165, 130}, {178, 24, 43}}};

// The colour at f in [0, 1] (clamped), as six hexadecimal digits.
std::string colour_at(const Scale& scale, double f) {
  // Values that are not finite map to the first colour.
  f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
  // f = 0.6 gives pos 2.4, so i = 2 and t = 0.4, blending entries 2 and 3. f = 1 gives pos 4, i is
  // clamped to 3 and t = 1, which is the last colour.
  const double pos = f * static_cast<double>(scale.size() - 1);
  const auto i = std::min(static_cast<std::size_t>(pos), scale.size() - 2);
  const double t = pos - static_cast<double>(i);
  const Colour& a = scale[i];
  const Colour& b = scale[i + 1];
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", static_cast<unsigned>(std::lround(a.r + t * (b.r - a.r))),
                static_cast<unsigned>(std::lround(a.g + t * (b.g - a.g))),
                static_cast<unsigned>(std::lround(a.b + t * (b.b - a.b))));
  return buf;
}

void point_pair(std::string& out, double x, double y) {
  append_tenths(out, static_cast<float>(x));
  out += ' ';
  append_tenths(out, static_cast<float>(y));
}

// An arrow from its tail (x, y) by (dx, dy), picture units, with a filled head.
void arrow(std::string& out, double x, double y, double dx, double dy, const std::string& colour) {
  // Arrows shorter than 0.5 units are skipped. The negated comparison also skips a NaN length.
  const double len = std::hypot(dx, dy);
  if (!(len > 0.5)) return;
  // The head is 35% of the length, capped at 8 units: a 10-unit arrow gets a 3.5-unit head, and a
  // 40-unit arrow gets 8.
  const double head = std::min(0.35 * len, 8.0), ux = dx / len, uy = dy / len;
  const double bx = x + dx - head * ux, by = y + dy - head * uy;
  out += "<path stroke=\"#" + colour + "\" fill=\"#" + colour + "\" d=\"M";
  point_pair(out, x, y);
  out += " L";
  point_pair(out, bx, by);
  out += " M";
  point_pair(out, x + dx, y + dy);
  out += " L";
  // The two barbs sit 0.45·head to either side, along the perpendicular to the shaft.
  point_pair(out, bx - 0.45 * head * uy, by + 0.45 * head * ux);
  out += " L";
  point_pair(out, bx + 0.45 * head * uy, by - 0.45 * head * ux);
  out += " Z\"/>\n";
}

// A vertical colour bar at x from low (bottom) to high (top), with a unit above.
void colour_bar(std::string& out, const Scale& scale, float x, float top, float height, double low, double high,
                const std::string& unit) {
  // Fifty bands fill the bar from bottom to top. Each is drawn half a unit taller so neighbouring
  // bands overlap.
  const float step = height / kBarSteps;
  for (int i = 0; i < static_cast<int>(kBarSteps); ++i) {
    const std::string c = colour_at(scale, (static_cast<double>(i) + 0.5) / kBarSteps);
    rect_at(out, x, top + height - static_cast<float>(i + 1) * step, kBarWidth, step + 0.5f, c.c_str());
  }
  // Five labels at quarter heights, from low at the bottom to high at the top.
  for (int i = 0; i <= 4; ++i) {
    const float y = top + height - static_cast<float>(i) * height / 4.0f;
    char label[32];
    std::snprintf(label, sizeof label, "%.3g", low + (high - low) * i / 4.0);
    text_at(out, x + kBarWidth + 4.0f, y + 4.0f, "start", label);
  }
  text_at(out, x + kBarWidth / 2.0f, top - 10.0f, "middle", unit);
}

// Frame and ticks: pixels below and left, millimetres above and right.
void axes(std::string& out, const Params& par, float scale, float fw, float fh) {
  // mm is millimetres per pixel, used for the upper and right tick labels.
  const double w = par.x_pixels, h = par.y_pixels, mm = static_cast<double>(par.pixel_size) * 1000.0;
  // Tick labels are kept in a separate string and appended after the stroked group closes, so they
  // do not take its stroke style.
  std::string lines = "<g fill=\"none\" stroke=\"#000000\" stroke-width=\"1\">\n", labels;
  lines += "<rect x=\"" + svg_number(kLeft) + "\" y=\"" + svg_number(kTop) + "\" width=\"";
  append_tenths(lines, fw);
  lines += "\" height=\"";
  append_tenths(lines, fh);
  lines += "\"/>\n";
  axis_ticks(lines, labels, {kLeft, kTop, fw, fh, w, h, scale, mm});
  out += lines + "</g>\n" + labels;
  text_at(out, kLeft + fw / 2.0f, kTop - 26.0f, "middle", "x (mm)");
  text_at(out, kLeft + fw / 2.0f, kTop + fh + 34.0f, "middle", "x (pixels)");
  out += "<text transform=\"translate(22 " + svg_number(kTop + fh / 2.0f) +
         ") rotate(-90)\" text-anchor=\"middle\">y (pixels, downwards)</text>\n";
}

// The largest mean speed and the largest magnitude of the vorticity.
void extremes(const std::vector<FieldCell>& cells, double& speed, double& vorticity) {
  // Both start at 0, so a field with no usable cells leaves them at 0.
  speed = vorticity = 0.0;
  for (const FieldCell& c : cells) {
    if (c.has_mean) speed = std::max(speed, std::hypot(c.u, c.v));
    if (c.has_vorticity) vorticity = std::max(vorticity, std::fabs(c.vorticity));
  }
}

}  // namespace

void write_field_picture(OutFile& out, const Params& par, const FlowField& field, const FieldPictureOptions& options) {
  // Sizes are at least 1 pixel, so the scale never divides by zero.
  const double w = std::max(1.0f, par.x_pixels), h = std::max(1.0f, par.y_pixels);
  // A 1280×1024 frame gives min(0.625, 0.78125) = 0.625, drawing the field at 800×640.
  const auto scale = static_cast<float>(std::min(kLargestField / w, kLargestField / h));
  const float fw = static_cast<float>(w) * scale, fh = static_cast<float>(h) * scale;
  const float bars = options.vorticity ? 2.0f : 1.0f;
  // Each colour bar adds its gap, width and label space to the picture width.
  const float width = kLeft + fw + bars * (kBarGap + kBarWidth + kBarLabels), height = kTop + fh + kBottom;
  const std::vector<FieldCell> cells = field.cells();
  double top_speed = 0.0, top_vorticity = 0.0;
  extremes(cells, top_speed, top_vorticity);
  std::string b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                  svg_number(width) + "\" height=\"" + svg_number(height) + "\" viewBox=\"0 0 " + svg_number(width) +
                  ' ' + svg_number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  b += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  text_at(b, kLeft + fw / 2.0f, 24.0f, "middle",
          "Flow field: mean local velocity in cells of " + svg_number(field.cell()) + " pixels" +
              (options.vorticity ? ", over its vorticity" : ""));
  const auto cell = static_cast<float>(field.cell()) * scale;
  // Squares are drawn only when some vorticity is non-zero. 0.5 + 0.5·v/top maps −top..top onto
  // 0..1, so zero lands on the middle, white entry.
  if (options.vorticity && top_vorticity > 0.0)
    for (const FieldCell& c : cells)
      if (c.has_vorticity)
        rect_at(b, kLeft + static_cast<float>(c.x_px) * scale - cell / 2.0f,
                kTop + static_cast<float>(c.y_px) * scale - cell / 2.0f, cell, cell,
                colour_at(kVorticityScale, 0.5 + 0.5 * c.vorticity / top_vorticity).c_str());
  // The fastest arrow spans 0.9 of a cell. With no speed, every arrow has zero length and is
  // skipped.
  const double length = top_speed > 0.0 ? 0.9 * cell / top_speed : 0.0;  // picture units per m/s
  for (const FieldCell& c : cells) {
    if (!c.has_mean) continue;
    const double dx = c.u * length, dy = c.v * length;
    // The tail is moved back by half the vector, so each arrow is centred on its cell.
    arrow(b, kLeft + c.x_px * scale - dx / 2.0, kTop + c.y_px * scale - dy / 2.0, dx, dy,
          colour_at(kSpeedScale, top_speed > 0.0 ? std::hypot(c.u, c.v) / top_speed : 0.0));
  }
  // The axes come after the cells, so the frame is drawn over them.
  axes(b, par, scale, fw, fh);
  const float bar_x = kLeft + fw + kBarGap;
  colour_bar(b, kSpeedScale, bar_x, kTop, fh, 0.0, top_speed, "speed (m/s)");
  if (options.vorticity)
    colour_bar(b, kVorticityScale, bar_x + kBarWidth + kBarLabels + kBarGap, kTop, fh, -top_vorticity, top_vorticity,
               "vorticity (1/s)");
  text_at(b, kLeft, kTop + fh + 60.0f, "start", options.caption);
  text_at(b, kLeft, kTop + fh + 78.0f, "start",
          "arrows: cells with a mean; the longest is the fastest, " + svg_number(top_speed) + " m/s");
  b += "</svg>";
  out.text(b);
}

}  // namespace trajid
