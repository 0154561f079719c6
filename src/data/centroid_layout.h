#pragma once
// The layouts of the centroid list's data lines, one entry each: what each column holds,
// in order, and the rows of its two debugging echoes. The parameter number_of_columns
// chooses the layout; the reader takes it from here, and so does InputWriter
// (input_writer.h), through which --init (tables of detections, images) and the recording
// generator write the list.
#include <array>
#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>

namespace trajid {

// What a column of a data line holds. The ignored columns of a line are all read into one
// scratch value (the centroid echo shows it for each of them).
enum class CentroidColumn : std::uint8_t { Label, Ignored, X, Y, Frame };

struct CentroidLayout {
  std::int32_t columns;                     // values a data line holds
  std::array<CentroidColumn, 8> column;     // the first `columns` are used
  // A row per data line of the counting pass: the columns as read into one integer and one
  // real scratch value (an integer under a real field shown as a real), then the data
  // line's number.
  std::string_view counting_echo;
  // A row per centroid of the loading pass: the columns.
  std::string_view centroid_echo;
};

inline constexpr auto kCentroidLayouts = [] {
  using C = CentroidColumn;
  return std::to_array<CentroidLayout>({
      {5,
       {C::Label, C::Ignored, C::X, C::Y, C::Frame},
       R"(I8,4X,I8,4X,F12.3,4X,F12.3,4X,F12.3,5X,I8)",
       R"(I8,2X,I5,2X,F7.1,3X,F7.1,1X,I8)"},
      {6,
       {C::Label, C::Ignored, C::X, C::Y, C::Ignored, C::Frame},
       R"(I8,4X,I8,4X,F12.3,4X,F12.3,4X,F12.3,5X,I8,5X,I8)",
       R"(I8,2X,I5,2X,F7.1,2X,F7.1,1X,I5,1X,I9)"},
  });
}();

constexpr bool centroid_layouts_fit() {
  for (const CentroidLayout& l : kCentroidLayouts)
    if (l.columns < 1 || l.columns > static_cast<std::int32_t>(l.column.size())) return false;
  return true;
}
static_assert(centroid_layouts_fit(), "a layout has more columns than its entry holds");

// The layout number_of_columns names; a number that names none reads as the last (6
// columns), as runs always have read it.
constexpr const CentroidLayout& centroid_layout(std::int32_t number_of_columns) {
  for (const CentroidLayout& l : kCentroidLayouts)
    if (l.columns == number_of_columns) return l;
  return kCentroidLayouts.back();
}

// Whether number_of_columns names a layout.
constexpr bool known_centroid_layout(std::int32_t number_of_columns) {
  for (const CentroidLayout& l : kCentroidLayouts)
    if (l.columns == number_of_columns) return true;
  return false;
}

// The numbers of columns of the layouts, as a message states them: "5 or 6".
inline std::string centroid_layout_counts() {
  std::array<std::int32_t, kCentroidLayouts.size()> counts{};
  for (std::size_t k = 0; k < counts.size(); ++k) counts[k] = kCentroidLayouts[k].columns;
  std::sort(counts.begin(), counts.end());
  std::string out;
  for (std::size_t k = 0; k < counts.size(); ++k)
    out += (k == 0 ? "" : k + 1 == counts.size() ? " or " : ", ") + std::to_string(counts[k]);
  return out;
}

}  // namespace trajid
