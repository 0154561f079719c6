#pragma once
// A table of detections exported by another tool, turned into the two data inputs of a
// run. The table has a header row and is comma or tab separated; its columns are found
// by name in any letter case: x or POSITION_X, y or POSITION_Y, frame or slice (trackpy
// feature tables, TrackMate spot tables, ImageJ Results tables). Other columns are
// ignored, as are the rows of titles and units that follow a TrackMate header.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace trajid {

struct Detection {
  std::int64_t frame;  // from 1
  double x, y;         // pixels
};

struct DetectionTable {
  std::vector<Detection> detections;  // by frame, within a frame by y, then x
  std::int64_t rows = 0;              // data rows read
  std::int64_t last_frame = 0;        // 0 when there is no detection
  double max_x = 0.0, max_y = 0.0;
  bool shifted = false;  // frames were numbered from 0 and now start at 1
};

// A table that cannot be read: the message names the row (1: the header row).
class DetectionTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the table text; `name` is what messages call it.
DetectionTable read_detection_table(const std::string& text, const std::string& name);

// The centroid list (6 values a line: label, 0, x, y, 0, frame) and the area table
// (Slice, Count = detections of the frame, and three zeros) of frames 1 to last_frame.
std::string centroid_list_of(const DetectionTable& table);
std::string area_table_of(const DetectionTable& table);

}  // namespace trajid
