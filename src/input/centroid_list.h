#pragma once
// The centroid list: a header line, then one data line per centroid (label, an ignored
// integer, x, y, [an ignored integer,] frame). Data line i becomes centroid number i. Read
// in one pass that counts the data lines and loads them; with the debugging echoes, which
// show a counting pass and a loading pass, in those two passes.
#include <cstdint>
#include <string>

#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "common/warnings.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

// The two debugging echoes of the centroid list.
struct CentroidListTrace {
  OutFile& counting_echo;
  OutFile& centroid_echo;
};

// The first data line whose count of values does not fit the layout: numbers are left
// after the values a data line takes, on its own line (more values than the layout's,
// which the read ignores) or on the next one (fewer, and the read took the rest from
// there). A line that goes on over the next, the two holding one data line's values, fits.
// Looked at after every data line the first pass reads, at the cost of a comparison.
struct ColumnCheck {
  long line = 0;  // line of the file; 0: every line so far fitted
  std::int64_t data_line = 0;
  int values = 0;  // how many numbers that line holds

  void look(const FreeFormReader& in, int expected, std::int64_t data) {
    if (line == 0 && in.numbers_after_values() != 0) [[unlikely]]
      found(in, expected, data);
  }
  // The warning about that line, for a list read with number_of_columns.
  std::string message(const std::string& file, std::int32_t number_of_columns) const;

 private:
  void found(const FreeFormReader& in, int expected, std::int64_t data);
};

// Counts the data lines of the centroid list, then loads them into the centroid table
// (which then holds total_no_centroids) and marks every centroid free. trace is null when
// debugging is off. A data line whose count of values does not fit number_of_columns is
// read all the same; the first one goes to warnings (when given).
void read_centroid_list(const Params& par, FreeFormReader& in, OutFile& console, CentroidTable& centroids,
                        CentroidStatus& status, const CentroidListTrace* trace, Warnings* warnings = nullptr);

// The two passes, as read_centroid_list runs them with the debugging echoes (exposed for
// the read benchmark).
//
// Counting pass: reads the header line, then data lines until nothing is left in the file.
// echo, when given, receives one counting-echo row per data line; check, when given, looks
// at every line. Stops the run when a data line cannot be read, and beyond 2,147,483,647
// data lines (centroid numbers are 32-bit).
std::int64_t count_centroid_lines(FreeFormReader& in, bool five_columns, OutFile* echo, ColumnCheck* check = nullptr);

// Loading pass: reads the header line, then data lines 1..n into centroid numbers 1..n
// (label, x, y, frame; status free) and sets entry 0 of frame_of_centroid to the frame
// before the first centroid. echo, when given, receives one centroid-echo row per
// centroid. Stops the run at a frame number below 1 or below the frame of the line before.
void load_centroid_lines(FreeFormReader& in, bool five_columns, std::int32_t n, CentroidTable& centroids,
                         CentroidStatus& status, OutFile* echo);

// n centroids loaded: sets total_no_centroids and entry 0 of frame_of_centroid.
void finish_table(CentroidTable& centroids, std::int32_t n);

}  // namespace trajid
