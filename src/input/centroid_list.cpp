#include "input/centroid_list.h"

#include <limits>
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
                                   bool five_columns) {
  const std::string line = std::to_string(in.record_line());
  if (e.kind == ReadError::Kind::EndOfFile && e.blank_lines_only)
    fatal(in.name() + ": the list ends with an empty line after its last data line (line " + line +
          "); the file must end with its last data line");
  if (e.kind == ReadError::Kind::EndOfFile)
    fatal(in.name() + ": end of file in the middle of data line " + std::to_string(data_line) +
          " (starting at line " + line + "): a data line needs " + (five_columns ? "5" : "6") + " values");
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

// A data line whose values are only checked, not converted.
void check_line(FreeFormReader& in, bool five_columns) {
  using Kind = FreeFormReader::Slot::Kind;
  const FreeFormReader::Slot i = FreeFormReader::Slot::checked(Kind::I32), r = FreeFormReader::Slot::checked(Kind::F32);
  if (five_columns) {
    in.read({i, i, r, r, i});
  } else {
    in.read({i, i, r, r, i, i});
  }
}

// The values of the data line read last. A value left out of a line (two commas in a
// row) keeps what the line before gave it; both ignored integer columns of the 6-column
// layout go to one scratch value.
struct DataLine {
  std::int32_t label = 0, ignored = 0, frame = 0;
  float x = 0.0f, y = 0.0f;

  void read(FreeFormReader& in, bool five_columns) {
    if (five_columns) {
      in.read({label, ignored, x, y, frame});
    } else {
      in.read({label, ignored, x, y, ignored, frame});
    }
  }
  // As centroid number i, free.
  void store(CentroidTable& st, CentroidStatus& status, std::int64_t i) const {
    st.centroid_label(i) = label;
    st.x(i) = x;
    st.y(i) = y;
    st.frame_of_centroid(i) = frame;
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
  const int read_as = number_of_columns == 5 ? 5 : 6;
  return file + ": line " + std::to_string(line) + " (data line " + std::to_string(data_line) + ") holds " +
         std::to_string(values) + " values, where number_of_columns (" + std::to_string(number_of_columns) +
         ") reads " + std::to_string(read_as) + (values < read_as ? ": the rest are taken from the next line, so lines and centroids do not match"
                                                                  : ": the values after them are ignored") +
         " (the first such line; the parameter file's number_of_columns must fit the list)";
}

std::int64_t count_centroid_lines(FreeFormReader& in, bool five_columns, OutFile* echo, ColumnCheck* check) {
  // The row shows the last integer and the last real column read (frame and y), since
  // every column of a type is read into the same scratch value.
  static const Layout echo6(R"(I8,4X,I8,4X,F12.3,4X,F12.3,4X,F12.3,5X,I8,5X,I8)");
  static const Layout echo5(R"(I8,4X,I8,4X,F12.3,4X,F12.3,4X,F12.3,5X,I8)");

  read_header(in, 1);
  std::int64_t count = 0;
  std::int32_t iv = 0;
  float rv = 0.0f;
  try {
    while (!in.at_end()) {
      count_line(in, count);
      if (!echo) {
        check_line(in, five_columns);  // without the echo the values are not converted
      } else if (five_columns) {
        in.read({iv, iv, rv, rv, iv});
        echo->line(echo5, {iv, iv, rv, rv, static_cast<float>(iv), count});
      } else {
        in.read({iv, iv, rv, rv, iv, iv});
        echo->line(echo6, {iv, iv, rv, rv, static_cast<float>(iv), iv, count});
      }
      if (check) check->look(in, five_columns ? 5 : 6, count);
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, count, five_columns);
  }
  return count;
}

void load_centroid_lines(FreeFormReader& in, bool five_columns, std::int32_t n, CentroidTable& st,
                         CentroidStatus& status, OutFile* echo) {
  // Both ignored integer columns of the 6-column layout go to one scratch value, so the
  // row shows column 5 twice.
  static const Layout echo6(R"(I8,2X,I5,2X,F7.1,2X,F7.1,1X,I5,1X,I9)");
  static const Layout echo5(R"(I8,2X,I5,2X,F7.1,3X,F7.1,1X,I8)");

  read_header(in, 3);
  DataLine d;
  std::int32_t prev_frame = 1;
  std::int64_t i = 1;  // 64-bit: the list may hold 2147483647 data lines
  try {
    for (; i <= n; ++i) {
      d.read(in, five_columns);
      if (echo && five_columns) echo->line(echo5, {d.label, d.ignored, d.x, d.y, d.frame});
      if (echo && !five_columns) echo->line(echo6, {d.label, d.ignored, d.x, d.y, d.ignored, d.frame});
      // the frame index relies on frames that start at 1 or later and never decrease
      // (prev_frame starts at 1, so the first line is held to frame 1 or later)
      if (d.frame < prev_frame) frame_order_failed(in, in.record_line(), i, prev_frame, d.frame);
      d.store(st, status, i);
      prev_frame = d.frame;
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, i, five_columns);
  }
  finish_table(st, n);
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
std::int64_t count_and_load(FreeFormReader& in, bool five_columns, std::int64_t capacity, CentroidTable& st,
                            CentroidStatus& status, std::optional<FrameOrderFault>& fault, ColumnCheck& check) {
  read_header(in, 3);
  DataLine d;
  std::int32_t prev_frame = 1;
  std::int64_t count = 0;
  const int columns = five_columns ? 5 : 6;
  try {
    while (!in.at_end()) {
      count_line(in, count);
      if (fault || count > capacity) {
        check_line(in, five_columns);
        check.look(in, columns, count);
        continue;
      }
      d.read(in, five_columns);
      check.look(in, columns, count);
      if (d.frame < prev_frame) {
        fault = FrameOrderFault{in.record_line(), count, prev_frame, d.frame};
        continue;
      }
      d.store(st, status, count);
      prev_frame = d.frame;
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, count, five_columns);
  }
  return count;
}

}  // namespace

void finish_table(CentroidTable& st, std::int32_t n) {
  st.total_no_centroids = n;
  // The frame before the first centroid: frame 1 when the list starts there, otherwise 0
  // (the frame index treats frames 1..F-1 before a first frame F as a gap).
  if (st.frame_of_centroid.contains(0)) st.frame_of_centroid(0) = (n == 0 || st.frame_of_centroid(1) == 1) ? 1 : 0;
}

void read_centroid_list(const Params& par, FreeFormReader& in, OutFile& console, CentroidTable& centroids,
                        CentroidStatus& status, const CentroidListTrace* trace, Warnings* warnings) {
  const bool five_columns = par.number_of_columns == 5;

  console.free({"Counting total_no_centroids in the number_of_frames_to_analyze, which is:",
                par.number_of_frames_to_analyze, "  frames"});
  // with the debugging echoes, which show each pass, in two passes
  std::optional<FrameOrderFault> fault;
  ColumnCheck check;
  const std::int64_t count =
      trace ? count_centroid_lines(in, five_columns, &trace->counting_echo, &check)
            : count_and_load(in, five_columns, par.TOTAL_NUMBER_OF_CENTROIDS, centroids, status, fault, check);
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
    load_centroid_lines(in, five_columns, static_cast<std::int32_t>(count), centroids, status,
                        &trace->centroid_echo);
  } else {
    if (fault) frame_order_failed(in, fault->line, fault->data_line, fault->prev, fault->frame);
    finish_table(centroids, static_cast<std::int32_t>(count));
  }
  console.free({"Finished reading the centroid file;"});
}

}  // namespace trajid
