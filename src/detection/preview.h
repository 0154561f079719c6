#pragma once
// A picture of one frame with every detection marked, to judge at a glance whether the
// diameter and the threshold fit: the frame in grey, its contrast stretched from the
// 0.5th to the 99.5th percentile, and a circle of the particle's diameter (one pixel
// wider, so that it rings the spot) around every detection, with its centre pixel marked.
#include <string>
#include <vector>

#include "detection/detector.h"
#include "detection/image.h"

namespace trajid::detection {

// The picture as red, green, blue bytes, frame.width x frame.height.
std::vector<unsigned char> preview_pixels(const Image& frame, const std::vector<Particle>& particles, double diameter);

// Writes it as a PNG file. Throws std::runtime_error naming the file.
void write_preview(const std::string& path, const Image& frame, const std::vector<Particle>& particles,
                   double diameter);

}  // namespace trajid::detection
