#include "input/centroid_list.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>
#include <optional>
#include <string>

#include "common/fatal.h"
#include "common/layout.h"

namespace trajid {

namespace {

// The header line; only its first characters are taken.
void read_header(FreeFormReader& in, int chars) {
  try {
    (void)in.read_chars(chars);
  } catch (const ReadError&) {
    fatal(in.name() + ": the file is empty; the centroid list needs a header line before its data lines");
  }
}

// A data line that could not be read ends the run; the message says which line and why.
[[noreturn]] void data_line_failed(const FreeFormReader& in, const ReadError& e, std::int64_t data_line,
                                   const CentroidLayout& layout) {
  const std::string line = std::to_string(in.record_line());
  if (e.kind == ReadError::Kind::EndOfFile && e.blank_lines_only)
    fatal(in.name() + ": the list ends with an empty line after its last data line (line " + line +
          "); the file must end with its last data line");
  if (e.kind == ReadError::Kind::EndOfFile)
    fatal(in.name() + ": end of file in the middle of data line " + std::to_string(data_line) +
          " (starting at line " + line + "): a data line needs " + std::to_string(layout.columns) + " values");
  fatal(std::string(e.what()) + " (data line " + std::to_string(data_line) + " of the centroid list)");
}

[[noreturn]] void frame_order_failed(const FreeFormReader& in, long line, std::int64_t data_line, std::int32_t prev,
                                     std::int32_t frame) {
  const std::string where = in.name() + ": line " + std::to_string(line) + " (data line " +
                            std::to_string(data_line) + "): frame number " + std::to_string(frame);
  if (data_line == 1)
    fatal(where + " is below 1; frames are numbered from 1");
  fatal(where + " is lower than frame number " + std::to_string(prev) +
        " of the data line before it; the list must be ordered by ascending frame number, starting at frame 1 "
        "or later");
}

// Counts one more data line; stops the run beyond the 32-bit centroid numbers.
void count_line(const FreeFormReader& in, std::int64_t& count) {
  if (count == std::numeric_limits<std::int32_t>::max())
    fatal(in.name() + ": more than 2147483647 data lines; centroid numbers are 32-bit");
  ++count;
}

using Slot = FreeFormReader::Slot;
using Slots = std::vector<Slot>;  // one per column, built once for a pass

constexpr bool real_column(CentroidColumn c) { return c == CentroidColumn::X || c == CentroidColumn::Y; }

// One slot per column of the layout: where(column) gives each.
template <class Where>
Slots slots_of(const CentroidLayout& layout, Where where) {
  Slots s;
  for (std::int32_t k = 0; k < layout.columns; ++k) s.push_back(where(layout.column.at(static_cast<std::size_t>(k))));
  return s;
}

void read_slots(FreeFormReader& in, const Slots& slots) { in.read(slots); }

// The order of frames the frame index relies on: from frame 1 on, never decreasing.
struct FrameOrder {
  std::int32_t prev = 1;  // the frame of the line before; the first line is held to frame 1 or later
  bool keeps(std::int32_t frame) const { return frame >= prev; }
  void next(std::int32_t frame) { prev = frame; }
};

// The layout of an echo's rows, parsed once.
const Layout& echo_row(const CentroidLayout& layout, std::string_view CentroidLayout::*echo) {
  static const std::vector<Layout> rows = [] {
    std::vector<Layout> r;
    for (const CentroidLayout& l : kCentroidLayouts) {
      r.emplace_back(l.counting_echo);
      r.emplace_back(l.centroid_echo);
    }
    return r;
  }();
  const auto k = static_cast<std::size_t>(&layout - kCentroidLayouts.data());
  return rows.at(2 * k + (echo == &CentroidLayout::counting_echo ? 0 : 1));
}

// A data line whose values are only checked, not converted.
class LineCheck {
 public:
  explicit LineCheck(const CentroidLayout& layout)
      : slots_(slots_of(layout, [](CentroidColumn c) {
          return Slot::checked(real_column(c) ? Slot::Kind::F32 : Slot::Kind::I32);
        })) {}
  void read(FreeFormReader& in) const { read_slots(in, slots_); }

 private:
  Slots slots_;
};

// The values of the data line read last. A value left out of a line (two commas in a
// row) keeps what the line before gave it; the ignored columns go to one scratch value.
struct DataLine {
  std::int32_t label = 0, ignored = 0, frame = 0;
  float x = 0.0f, y = 0.0f;

  // Where each column of the layout goes.
  Slots slots(const CentroidLayout& layout) {
    return slots_of(layout, [this](CentroidColumn c) -> Slot {
      switch (c) {
        case CentroidColumn::Label: return label;
        case CentroidColumn::X: return x;
        case CentroidColumn::Y: return y;
        case CentroidColumn::Frame: return frame;
        case CentroidColumn::Ignored: break;
      }
      return ignored;
    });
  }
  // The columns of the layout, for the centroid echo.
  std::vector<Value> values(const CentroidLayout& layout) const {
    std::vector<Value> v;
    for (std::size_t k = 0; k < layout.column.size() && k < static_cast<std::size_t>(layout.columns); ++k) switch (layout.column[k]) {
        case CentroidColumn::Label: v.emplace_back(label); break;
        case CentroidColumn::X: v.emplace_back(x); break;
        case CentroidColumn::Y: v.emplace_back(y); break;
        case CentroidColumn::Frame: v.emplace_back(frame); break;
        case CentroidColumn::Ignored: v.emplace_back(ignored); break;
      }
    return v;
  }
  // As centroid number i, free.
  void store(CentroidTable& centroids, CentroidStatus& status, std::int64_t i) const {
    centroids.centroid_label(i) = label;
    centroids.x(i) = x;
    centroids.y(i) = y;
    centroids.frame_of_centroid(i) = frame;
    status.status_centroid(i) = STATUS_FREE;
  }
};

}  // namespace

void ColumnCheck::found(const FreeFormReader& in, int expected, std::int64_t data) {
  line = in.record_line();
  data_line = data;
  values = in.values_on_record_line() < expected ? in.values_on_record_line()
                                                 : expected + in.numbers_after_values();
}

std::string ColumnCheck::message(const std::string& file, std::int32_t number_of_columns) const {
  const int read_as = centroid_layout(number_of_columns).columns;
  return file + ": line " + std::to_string(line) + " (data line " + std::to_string(data_line) + ") holds " +
         std::to_string(values) + " values, where number_of_columns (" + std::to_string(number_of_columns) +
         ") reads " + std::to_string(read_as) + (values < read_as ? ": the rest are taken from the next line, so lines and centroids do not match"
                                                                  : ": the values after them are ignored") +
         " (the first such line; the parameter file's number_of_columns must fit the list)";
}

std::int64_t count_centroid_lines(FreeFormReader& in, const CentroidLayout& layout, OutFile* echo,
                                  ColumnCheck* check) {
  // The row shows every integer column as the last integer read and every real column as
  // the last real read (frame and y): every column of a type is read into one scratch value.
  const Layout& row = echo_row(layout, &CentroidLayout::counting_echo);
  read_header(in, 1);
  std::int64_t count = 0;
  std::int32_t iv = 0;
  float rv = 0.0f;
  const LineCheck line_check(layout);
  std::vector<FieldKind> field_kinds;  // of the row's data fields
  for (const Field& f : row.fields())
    if (f.takes_value()) field_kinds.push_back(f.kind);
  const Slots scratch = slots_of(layout, [&](CentroidColumn c) -> Slot {
    if (real_column(c)) return rv;
    return iv;
  });
  try {
    while (!in.at_end()) {
      count_line(in, count);
      if (!echo) {
        line_check.read(in);  // without the echo the values are not converted
      } else {
        read_slots(in, scratch);
        std::vector<Value> v;
        for (std::size_t k = 0; k < layout.column.size() && k < static_cast<std::size_t>(layout.columns); ++k) {
          const bool real_field = k < field_kinds.size() && field_kinds[k] == FieldKind::Real;
          if (real_column(layout.column[k]))
            v.emplace_back(rv);
          else if (real_field)
            v.emplace_back(static_cast<float>(iv));
          else
            v.emplace_back(iv);
        }
        v.emplace_back(count);
        echo->line(row, v);
      }
      if (check) check->look(in, layout.columns, count);
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, count, layout);
  }
  return count;
}

void load_centroid_lines(FreeFormReader& in, const CentroidLayout& layout, std::int32_t n, CentroidTable& centroids,
                         CentroidStatus& status, OutFile* echo) {
  const Layout& row = echo_row(layout, &CentroidLayout::centroid_echo);
  read_header(in, 3);
  DataLine d;
  const Slots slots = d.slots(layout);
  FrameOrder order;
  std::int64_t i = 1;  // 64-bit: the list may hold 2147483647 data lines
  try {
    for (; i <= n; ++i) {
      read_slots(in, slots);
      if (echo) echo->line(row, d.values(layout));
      if (!order.keeps(d.frame)) frame_order_failed(in, in.record_line(), i, order.prev, d.frame);
      d.store(centroids, status, i);
      order.next(d.frame);
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, i, layout);
  }
  finish_table(centroids, n);
}

namespace {

// A frame number out of order, kept until the whole list has been checked.
struct FrameOrderFault {
  long line = 0;
  std::int64_t data_line = 0;
  std::int32_t prev = 0, frame = 0;
};

// Both passes in one: counts every data line and loads them into centroid numbers 1..
// while they fit the table (up to capacity). Only checks the lines after a frame number
// out of order, which is returned in fault, so that the errors come in the order of the
// two passes: an unreadable line first, then too many lines, then the frame order.
std::int64_t count_and_load(FreeFormReader& in, const CentroidLayout& layout, std::int64_t capacity,
                            CentroidTable& centroids, CentroidStatus& status, std::optional<FrameOrderFault>& fault,
                            ColumnCheck& check) {
  read_header(in, 3);
  DataLine d;
  const Slots slots = d.slots(layout);
  const LineCheck line_check(layout);
  FrameOrder order;
  std::int64_t count = 0;
  try {
    while (!in.at_end()) {
      count_line(in, count);
      if (fault || count > capacity) {
        line_check.read(in);
        check.look(in, layout.columns, count);
        continue;
      }
      read_slots(in, slots);
      check.look(in, layout.columns, count);
      if (!order.keeps(d.frame)) {
        fault = FrameOrderFault{in.record_line(), count, order.prev, d.frame};
        continue;
      }
      d.store(centroids, status, count);
      order.next(d.frame);
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, count, layout);
  }
  return count;
}

}  // namespace

void finish_table(CentroidTable& centroids, std::int32_t n) {
  centroids.total_no_centroids = n;
  // The frame before the first centroid: frame 1 when the list starts there, otherwise 0
  // (the frame index treats frames 1..F-1 before a first frame F as a gap).
  if (centroids.frame_of_centroid.contains(0))
    centroids.frame_of_centroid(0) = (n == 0 || centroids.frame_of_centroid(1) == 1) ? 1 : 0;
}

void read_centroid_list(const Params& par, FreeFormReader& in, OutFile& console, CentroidTable& centroids,
                        CentroidStatus& status, const CentroidListTrace* trace, Warnings* warnings) {
  const CentroidLayout& layout = centroid_layout(par.number_of_columns);

  console.free({"Counting total_no_centroids in the number_of_frames_to_analyze, which is:",
                par.number_of_frames_to_analyze, "  frames"});
  // with the debugging echoes, which show each pass, in two passes
  std::optional<FrameOrderFault> fault;
  ColumnCheck check;
  const std::int64_t count =
      trace ? count_centroid_lines(in, layout, &trace->counting_echo, &check)
            : count_and_load(in, layout, par.TOTAL_NUMBER_OF_CENTROIDS, centroids, status, fault, check);
  if (check.line != 0) warn(warnings, check.message(in.name(), par.number_of_columns));
  console.free({"******************"});
  console.free({"Number of frames to be analyzed is", par.number_of_frames_to_analyze});
  console.free({"The total number of centroids is in all frames is", count});
  console.free({"******************"});
  if (count > par.TOTAL_NUMBER_OF_CENTROIDS)
    fatal(in.name() + ": the list holds " + std::to_string(count) +
          " data lines, more than TOTAL_NUMBER_OF_CENTROIDS = " + std::to_string(par.TOTAL_NUMBER_OF_CENTROIDS) +
          " of the parameter file; raise TOTAL_NUMBER_OF_CENTROIDS to at least " + std::to_string(count));

  if (trace) {
    in.rewind();
    load_centroid_lines(in, layout, static_cast<std::int32_t>(count), centroids, status,
                        &trace->centroid_echo);
  } else {
    if (fault) frame_order_failed(in, fault->line, fault->data_line, fault->prev, fault->frame);
    finish_table(centroids, static_cast<std::int32_t>(count));
  }
  console.free({"Finished reading the centroid file;"});
}

}  // namespace trajid
