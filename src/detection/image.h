#pragma once
// One frame as the detector sees it: grey values as float, row by row from the top, and
// the error every image reader and the detector raise for an image they cannot use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fatal.h"

namespace trajid::detection {

struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<float> pixels;  // width * height, row y at y * width
  std::string sample_type;    // what the file held (sample_type in samples.h), set by the readers

  // The values are left as they were (new ones are 0): every caller writes them all.
  void resize(std::int32_t w, std::int32_t h) {
    width = w;
    height = h;
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  }
  std::size_t size() const { return pixels.size(); }
  float* row(std::int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  const float* row(std::int32_t y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
};

// An image that cannot be read or used. The message names the file and, in a stack, the
// frame; it ends a run as every other fatal error does (exit status 1).
class ImageError : public FatalError {
 public:
  using FatalError::FatalError;
};

}  // namespace trajid::detection
