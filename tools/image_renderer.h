#pragma once
// A synthetic recording rendered as camera images, for testing and measuring the particle
// detection: every centroid of the recording becomes a Gaussian spot integrated over each
// pixel, on a static background with a gradient, with shot and read noise.
//
// A spot of diameter d has the width sigma = d / (2 sqrt 2) (the diameter is twice its
// radius of gyration) and the peak amplitude given. The noise-to-signal ratio is the
// noise's standard deviation at the mean background level over that amplitude; half of
// its variance there is read noise (the same everywhere), half shot noise (growing with
// the grey value). Positions use ImageJ's convention: pixel i spans [i, i + 1], its
// centre is i + 0.5, y grows downwards.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/recording_generator.h"

namespace trajid::recording {

struct ImageOptions {
  double diameter = 5.0;  // pixels
  double noise_to_signal = 0.05;
  bool dark = false;       // dark spots on a light background
  std::int32_t bits = 16;  // 8 or 16
  bool png = false;        // PNG frames (images/frame1.png, ...) instead of images.tif
  std::uint32_t seed = 1;

  double amplitude() const { return bits == 8 ? 100.0 : 1000.0; }
  double background() const { return (bits == 8 ? 60.0 : 2000.0) + (dark ? 1.2 * amplitude() : 0.0); }
};

// The grey values of frame (from 1): width x height, row by row from the top, before
// rounding. noise_seed picks the noise; 0 renders without noise.
std::vector<double> render_frame(const Recording& rec, const ImageOptions& o, std::int32_t frame,
                                 std::uint32_t noise_seed);

// Writes root/images.tif (one page per frame) or root/images/frameN.png, and
// root/truth_positions.csv: frame,x,y,particle for every centroid (0: clutter), full
// precision. Frame by frame: one frame in memory. Returns the image path. Throws
// std::runtime_error when a file cannot be written, std::invalid_argument for options
// out of range.
std::string write_images(const std::string& root, const Recording& rec, const ImageOptions& o);

}  // namespace trajid::recording
