#pragma once
// A recording as a sequence of frames of one size, read a frame at a time: a multi-page
// TIFF (TiffStack), or a directory or glob pattern of single-frame image files of one
// format, TIFF or PNG (FileSequence; the formats are the rows of kImageFormats,
// image_formats.h). Nothing holds more than the frame being read.
#include <cstdint>
#include <memory>
#include <string>

#include "detection/channel.h"
#include "detection/image.h"

namespace trajid::detection {

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::int32_t width() const = 0;
  virtual std::int32_t height() const = 0;
  virtual std::int32_t frames() const = 0;
  // Frame index from 0 into out (resized). Any order; one caller at a time. Throws
  // ImageError naming the file and the frame.
  virtual void read(std::int32_t index, Image& out) = 0;
  // One line for the console: what was opened and what is taken from it.
  virtual std::string description() const = 0;
};

// SOURCE is an existing file (a TIFF, single- or multi-page, or one PNG: the format its
// first bytes show), an existing directory (every TIFF or PNG file in it, in natural
// order), or else a glob(3) pattern (the files it matches, in natural order). Throws ImageError when nothing usable is
// found, the first frame cannot be read or the channel does not exist.
std::unique_ptr<ImageSource> open_image_source(const std::string& source, Channel channel);

}  // namespace trajid::detection
