#include "analysis/svg_drawing.h"

#include <cmath>
#include <cstdio>

#include "common/table_text.h"

namespace trajid {

std::string svg_number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

double tick_step(double extent) {
  if (!(extent > 0.0) || !std::isfinite(extent)) return 1.0;
  const double raw = extent / 8.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

void text_at(std::string& out, float x, float y, const char* anchor, const std::string& text) {
  out += "<text x=\"";
  append_tenths(out, x);
  out += "\" y=\"";
  append_tenths(out, y);
  out += "\" text-anchor=\"";
  out += anchor;
  out += "\">";
  append_xml_text(out, text);
  out += "</text>\n";
}

void line_at(std::string& out, float x1, float y1, float x2, float y2) {
  out += "<line x1=\"";
  append_tenths(out, x1);
  out += "\" y1=\"";
  append_tenths(out, y1);
  out += "\" x2=\"";
  append_tenths(out, x2);
  out += "\" y2=\"";
  append_tenths(out, y2);
  out += "\"/>\n";
}

void rect_at(std::string& out, float x, float y, float w, float h, const char* colour) {
  out += "<rect x=\"";
  append_tenths(out, x);
  out += "\" y=\"";
  append_tenths(out, y);
  out += "\" width=\"";
  append_tenths(out, w);
  out += "\" height=\"";
  append_tenths(out, h);
  out += "\" fill=\"#";
  out += colour;
  out += "\"/>\n";
}

}  // namespace trajid
