#pragma once
// A table of detections exported by another tool, turned into the two data inputs of a
// run. The header row decides how the table is read, by the names its tools write:
//
//   tool             x, y                     frame (first number)   id        area
//   trackpy          x, y                     frame (0)              unnamed   -
//   TrackMate        POSITION_X, POSITION_Y   FRAME (0)              ID        AREA
//   ImageJ Results   X, Y                     Frame, else Slice (1)  unnamed   Area
//
// (table kSchemes in the source). Positions are converted to ImageJ's convention, the
// centre of the first pixel at 0.5: trackpy and TrackMate put it at 0, so their x and y
// gain 0.5. Rows of titles and units under the header (TrackMate writes three) are
// skipped; a unit row that gives the positions in a length unit (micron, nm, mm, ...)
// needs the pixel size to convert them to pixels. The id of a row is the tool's id
// column, else an unnamed first column (trackpy's index, ImageJ's row number), else the
// row's number among the data rows (from 1). Other columns are ignored.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/input_writer.h"

namespace trajid {

struct Detection {
  std::int64_t frame;  // of the run, from 1
  double x, y;         // pixels, the centre of the first pixel at 0.5
  double area;         // pixels; 0 without an area column
  std::int32_t id;     // the source row's id
};

// What the command line adds to the table.
struct TableOptions {
  double pixel_size = 0.0;             // metres per pixel; 0: not given
  std::int32_t width = 0, height = 0;  // the field in pixels; 0: not given
};

struct DetectionTable {
  std::vector<Detection> detections;   // by frame, within a frame by y, then x
  std::int64_t rows = 0;               // data rows read
  std::int64_t last_frame = 0;         // of the run
  std::int32_t width = 0, height = 0;  // the field: as given, else guessed
  bool field_guessed = false;          // from the largest x and y

  // How the table was read, for the conversion report.
  std::string tool;                                                      // "trackpy", "TrackMate" or "ImageJ Results"
  bool letter_case_differs = false;  // the header spells the tool's names in another letter case
  std::string x_column, y_column, frame_column, id_column, area_column;  // "" : none
  std::int64_t first_frame = 0;                                          // the table's number of run frame 1
  int counts_from = 0;  // the table's number of the first frame of the recording
  double shift = 0.0;   // pixels added to x and y
  std::string unit;     // the positions' unit as the table states it; "" : pixels
  double pixels_per_unit = 1.0;
};

// A table that cannot be read: the message names the row (1: the header row) and the column.
class DetectionTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the table text; `name` is what messages call it.
DetectionTable read_detection_table(const std::string& text, const std::string& name, const TableOptions& options = {});

// The columns each tool's table is read by, one line per tool, for the help.
std::string table_schemes_text();

// What the conversion did, a line for each fact: the tool, the frames' offset, the
// positions' unit and convention, the ids, the area and the field.
std::string conversion_report(const DetectionTable& table, const std::string& name);

// The centroid list (6 values a line: id, area rounded to a whole number of pixels, x, y,
// 0, frame) and the area table (Slice, Count, Total Area and Average Size of the
// detections of the frame, and Area Fraction = Total Area / field area x 100 when the
// field was given, else 0) of frames 1 to last_frame.
std::string centroid_list_of(const DetectionTable& table);
std::string area_table_of(const DetectionTable& table);

// The writer of the centroid list and the area table of --init, for any source of
// detections: the layout the template's number_of_columns names, reals to nine
// significant digits (as many as a run reads back, in single precision), the ignored
// columns "Area" (the area rounded to whole pixels) and "Any" (0).
const InputWriter& detections_writer();

}  // namespace trajid
