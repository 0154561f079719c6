#pragma once
// The table of every detection: a header row "frame,x,y,mass,area", then one row per
// particle in frame order; numbers in the shortest form that reads back to the same
// double. Positions in ImageJ's convention (centre of the first pixel at 0.5, y down).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "detection/detector.h"

namespace trajid::detection {

inline constexpr const char* kDetectionsHeader = "frame,x,y,mass,area";

// Appends the row of one particle of frame (from 1), with its line end.
void append_detection_row(std::string& out, std::int32_t frame, const Particle& p);

class DetectionsCsv {
 public:
  // Creates the file and writes the header row. Throws std::runtime_error naming it.
  explicit DetectionsCsv(const std::string& path);
  ~DetectionsCsv();
  DetectionsCsv(const DetectionsCsv&) = delete;
  DetectionsCsv& operator=(const DetectionsCsv&) = delete;

  void write(std::int32_t frame, const std::vector<Particle>& particles);
  // Flushes and closes; throws std::runtime_error when the data did not all reach the file.
  void close();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
};

}  // namespace trajid::detection
