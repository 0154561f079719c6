/*
 * Holds the table of detectors behind kDetectors and finds a row by name, so a detector's prepare
 * function is reached through its row.
 */
#include "detection/detector.h"

#include <stdexcept>

#include "detection/gaussian_detector.h"

namespace trajid::detection {

namespace {

constexpr DetectorKind kDetectorTable[] = {
    {"gaussian",
     "background taken away, smoothing matched to the spot, maxima above the threshold, centroids in a Gaussian "
     "window",
     prepare_gaussian_detector},
};

}  // namespace

const std::span<const DetectorKind> kDetectors = kDetectorTable;

const DetectorKind& detector_kind(std::string_view name) {
  // An empty name takes the first row; an unknown name gathers every row's name into the error.
  if (name.empty()) return kDetectors.front();
  std::string names;
  for (const DetectorKind& kind : kDetectors) {
    if (kind.name == name) return kind;
    names += (names.empty() ? "" : ", ") + std::string(kind.name);
  }
  throw std::invalid_argument("no detector named \"" + std::string(name) + "\" (there are: " + names + ")");
}

}  // namespace trajid::detection
