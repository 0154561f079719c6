/*
 * Writes tab-separated centroid and area lines in the layout's column order, so the reader can
 * load the list. The style supplies the names of the ignored columns and the to_chars format and
 * precision for each kind of real.
 */
#include "data/input_writer.h"

namespace trajid {

namespace {

void append_integer(std::string& out, std::int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void append_real(std::string& out, double v, RealFormat f) {
  char buf[400];  // a fixed-point double of the largest magnitude with a few decimals
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v, f.format, f.precision).ptr);
}

}  // namespace

AreaLine area_line(std::int64_t slice, std::int64_t count, double total_area, double field) {
  // The average size and the area fraction are 0 for an empty slice or a field of no area instead
  // of a division by zero; the fraction is a percentage, so a total area of 50 in a field of 1000
  // gives 5.
  return {slice, count, total_area, count > 0 ? total_area / static_cast<double>(count) : 0.0,
          field > 0.0 ? total_area / field * 100.0 : 0.0};
}

void InputWriter::centroid_header(std::string& out) const {
  std::size_t ignored = 0;
  for (std::int32_t k = 0; k < layout_->columns; ++k) {
    if (k > 0) out += '\t';
    switch (layout_->column[static_cast<std::size_t>(k)]) {
      case CentroidColumn::Label: out += "Label"; break;
      case CentroidColumn::X: out += "X"; break;
      case CentroidColumn::Y: out += "Y"; break;
      case CentroidColumn::Frame: out += "Frame"; break;
      case CentroidColumn::Ignored:
        // Ignored columns take the style's names in order, then "Unused" once the names run out.
        out += ignored < style_.ignored_names.size() ? style_.ignored_names[ignored] : "Unused";
        ++ignored;
        break;
    }
  }
  out += '\n';
}

void InputWriter::centroid_line(std::string& out, const CentroidLine& c) const {
  int ignored = 0;
  for (std::int32_t k = 0; k < layout_->columns; ++k) {
    if (k > 0) out += '\t';
    switch (layout_->column[static_cast<std::size_t>(k)]) {
      case CentroidColumn::Label: append_integer(out, c.label); break;
      case CentroidColumn::X: append_real(out, c.x, style_.position); break;
      case CentroidColumn::Y: append_real(out, c.y, style_.position); break;
      case CentroidColumn::Frame: append_integer(out, c.frame); break;
      // The first ignored column takes the area, the second the tag and any further one 0; in the
      // 6-column layout, column 2 gets the area and column 5 the tag.
      case CentroidColumn::Ignored: append_integer(out, ++ignored == 1 ? c.area : ignored == 2 ? c.tag : 0); break;
    }
  }
  out += '\n';
}

void InputWriter::area_header(std::string& out) const {
  out += "Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n";
}

void InputWriter::area_line(std::string& out, const AreaLine& a) const {
  append_integer(out, a.slice);
  out += '\t';
  append_integer(out, a.count);
  out += '\t';
  append_real(out, a.total_area, style_.area);
  out += '\t';
  append_real(out, a.average_size, style_.area);
  out += '\t';
  append_real(out, a.area_fraction, style_.fraction);
  out += '\n';
}

}  // namespace trajid
