#pragma once
// The samples of one row of an image, as a reader decoded them (host byte order), turned
// into the grey values of the chosen channel. Shared by the TIFF and the PNG reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detection/channel.h"

namespace trajid::detection {

enum class SampleFormat { unsigned_int, signed_int, ieee_float };

struct SampleLayout {
  std::int32_t bits = 8;  // per sample: 8 or 16 (integers), 32 (float)
  SampleFormat format = SampleFormat::unsigned_int;
  std::int32_t samples = 1;         // per pixel, alpha included
  std::int32_t colour_samples = 1;  // 1 (grey) or 3 (red, green, blue); alpha follows them
  bool min_is_white = false;        // 0 is white: the values are turned over
  std::size_t pixel_stride = 1;     // bytes from one pixel to the next
  std::size_t sample_stride = 1;    // bytes from one sample of a pixel to the next
};

// Why the layout cannot be read with this channel, or "" when it can: a pixel type other
// than 8- or 16-bit integers and 32-bit float, or a channel the image does not have.
std::string unsupported_layout(const SampleLayout& layout, Channel channel);

// What the samples are, e.g. "16-bit unsigned integer": the frames of one recording must
// share it, as only then do their values mean the same brightness.
std::string sample_type(const SampleLayout& layout);

// Writes the width grey values of the row starting at row (checked with
// unsupported_layout first).
void convert_row(const unsigned char* row, const SampleLayout& layout, Channel channel, std::int32_t width, float* out);

}  // namespace trajid::detection
