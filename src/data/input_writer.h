#pragma once
// The writer of a run's two data inputs: the centroid list, in a layout of
// kCentroidLayouts (the one a parameter file's number_of_columns names), and the area
// table. --init (from a table of another tool's detections or from images) and the
// recording generator write both through it; each gives its InputStyle: how its reals are
// written and what its columns the run passes over are called. The writer only appends
// text: where it goes (a string, a file written in pieces) is the caller's.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/centroid_layout.h"

namespace trajid {

// A real as std::to_chars writes it with this format and precision.
struct RealFormat {
  std::chars_format format;
  int precision;
};

struct InputStyle {
  RealFormat position;  // x and y of the centroid list
  RealFormat area;      // Total Area and Average Size of the area table
  RealFormat fraction;  // Area Fraction
  // The header names of the centroid list's ignored columns (CentroidColumn::Ignored) in
  // order: the first holds the area, the second the tag; any further one is "Unused".
  std::array<std::string_view, 2> ignored_names;
};

// A data line of the centroid list. Of the ignored columns, the first holds the area, the
// second the tag (the recording generator's particle number, 0 for --init), any further
// one 0.
struct CentroidLine {
  std::int64_t label;
  double x, y;  // pixels
  std::int64_t frame;
  std::int64_t area;  // pixels
  std::int64_t tag;
};

// A line of the area table.
struct AreaLine {
  std::int64_t slice, count;
  double total_area, average_size, area_fraction;
};

// The line of frame `slice` with `count` detections covering `total_area` pixels of a
// field of `field` pixels: Average Size = Total Area / Count (0 without detections), Area
// Fraction = Total Area / field x 100 (0 when the field is not known: field 0).
AreaLine area_line(std::int64_t slice, std::int64_t count, double total_area, double field);

class InputWriter {
 public:
  InputWriter(const CentroidLayout& layout, const InputStyle& style) : layout_(&layout), style_(style) {}

  const CentroidLayout& layout() const { return *layout_; }
  // The header line of each, then its data lines, each ending in a line feed.
  void centroid_header(std::string& out) const;
  void centroid_line(std::string& out, const CentroidLine& line) const;
  void area_header(std::string& out) const;
  void area_line(std::string& out, const AreaLine& line) const;

 private:
  const CentroidLayout* layout_;
  InputStyle style_;
};

}  // namespace trajid
