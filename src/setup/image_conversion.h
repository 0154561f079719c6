#pragma once
// A recording stored as images turned into the two data inputs of a run: the detection
// library finds the particles of every frame, which are written into the centroid list
// as they arrive, in frame order. Memory holds the detection's background and a few
// frames, the counts and areas of each frame, and x, y and frame of every detection (12
// bytes each) for fitting the search parameters.
//
// The centroid list: label = the detection's running number from 1 (= its data line in
// the list and its data row in --detections-csv), area = the pixels of its region, x, y
// in ImageJ's convention (the centre of the first pixel at 0.5, y downwards), 0, frame
// from 1. The area table: per frame the count, Total Area (the sum of the areas), Average
// Size and Area Fraction (Total Area / (width x height) x 100).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "detection/detection_run.h"
#include "setup/parameter_suggestion.h"

namespace trajid {

struct ImageRequest {
  std::string source;  // a TIFF, a directory of TIFF or PNG frames, or a glob pattern
  detection::DetectionOptions options;
  detection::Channel channel;
  std::string detections_csv;  // every detection, frame,x,y,mass,area; empty: none
  std::string preview;         // a PNG of one frame with its detections; empty: none
  std::int32_t preview_frame = 1;
};

class ImageConversion {
 public:
  // Opens the source and measures what the detection runs with; writes nothing. Throws
  // detection::ImageError (naming the file and the frame) and std::invalid_argument.
  explicit ImageConversion(const ImageRequest& request);

  std::int32_t width() const { return source_->width(); }
  std::int32_t height() const { return source_->height(); }
  std::int32_t frames() const { return source_->frames(); }
  double diameter() const { return detector_->diameter(); }  // pixels, given or estimated
  // The source's description and the detection set-up (background, noise, diameter,
  // threshold), a line each.
  std::string setup_report() const;

  // Detects every frame, writing the centroid list to `centroid_list` as it goes, and the
  // detections table and the preview when asked for. Throws on a frame it cannot read or
  // a file it cannot write, naming it.
  void detect(const std::string& centroid_list, const detection::DetectionProgress& progress);

  std::int64_t detections() const { return detections_; }
  std::string area_table() const;
  // The detections the search values are fitted to: those of the first frames, whole,
  // up to kFitDetections, so that memory stays bounded however long the recording.
  CentroidColumns centroids() const { return {x_, y_, frame_}; }
  static constexpr std::int64_t kFitDetections = 4'000'000;
  // What was found, for the report after the run directory is written.
  std::string report() const;

 private:
  ImageRequest request_;
  std::unique_ptr<detection::ImageSource> source_;
  std::unique_ptr<detection::Detector> detector_;
  std::int64_t detections_ = 0;
  std::vector<float> x_, y_;
  std::vector<std::int32_t> frame_;
  bool fit_full_ = false;  // a frame's detections no longer fit into kFitDetections
  std::vector<std::int64_t> count_, area_;  // per frame from 1 (index 0 unused)
};

}  // namespace trajid
