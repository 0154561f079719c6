/*
 * Gates a sample layout with unsupported_layout and turns rows of decoded samples into floats.
 * convert_row copies an 8- or 16-bit single-sample unsigned row directly. Any other row is read
 * pixel by pixel through sample, which averages red, green and blue for grey or picks the asked
 * channel, and turns the values over when 0 is white.
 */
#include "detection/samples.h"

#include <cstring>

namespace trajid::detection {

namespace {

// Any width other than 8 or 16 bits is read as a 4-byte float, which holds only after
// unsupported_layout has passed the layout; memcpy keeps unaligned samples readable.
float sample(const unsigned char* p, const SampleLayout& l) {
  switch (l.bits) {
    case 8:
      return l.format == SampleFormat::signed_int ? static_cast<float>(static_cast<std::int8_t>(*p))
                                                  : static_cast<float>(*p);
    case 16: {
      std::uint16_t u;
      std::memcpy(&u, p, 2);
      return l.format == SampleFormat::signed_int ? static_cast<float>(static_cast<std::int16_t>(u))
                                                  : static_cast<float>(u);
    }
    default: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
  }
}

// Used to turn over min_is_white integers: a 16-bit 1000 becomes 64535.
float white(const SampleLayout& l) { return l.bits == 8 ? 255.0f : 65535.0f; }

}  // namespace

std::string unsupported_layout(const SampleLayout& l, Channel channel) {
  const bool integer = l.format != SampleFormat::ieee_float;
  if (!((integer && (l.bits == 8 || l.bits == 16)) || (!integer && l.bits == 32)))
    return std::to_string(l.bits) + "-bit " + (integer ? "integer" : "floating-point") +
           " samples are not supported (8- or 16-bit integers, 32-bit float)";
  if (l.colour_samples != 1 && l.colour_samples != 3)
    return std::to_string(l.colour_samples) + " colour samples per pixel are not supported (grey or RGB)";
  // Alpha counts among the samples, so RGBA has 4 samples and 3 colour samples.
  if (l.samples < l.colour_samples) return "fewer samples per pixel than colours";
  if (!channel.gray && channel.number > l.colour_samples)
    return "channel " + channel_name(channel) + " asked for, the image has " +
           (l.colour_samples == 1 ? std::string("one grey channel") : std::string("red, green and blue"));
  return "";
}

std::string sample_type(const SampleLayout& l) {
  return std::to_string(l.bits) + "-bit " +
         (l.format == SampleFormat::ieee_float    ? "float"
          : l.format == SampleFormat::signed_int ? "signed integer"
                                                  : "unsigned integer");
}

void convert_row(const unsigned char* row, const SampleLayout& l, Channel channel, std::int32_t width, float* out) {
  // Other bit widths of this shape fall through to the general loop below.
  if (l.samples == 1 && !l.min_is_white && l.format == SampleFormat::unsigned_int) {  // the common case, fast
    if (l.bits == 8) {
      for (std::int32_t x = 0; x < width; ++x) out[x] = static_cast<float>(row[x]);
      return;
    }
    if (l.bits == 16) {
      for (std::int32_t x = 0; x < width; ++x) {
        std::uint16_t u;
        std::memcpy(&u, row + 2 * static_cast<std::size_t>(x), 2);
        out[x] = static_cast<float>(u);
      }
      return;
    }
  }
  const bool mean = channel.gray && l.colour_samples == 3;
  // Channels count from 1: channel 3 of 8-bit RGBA, with pixel_stride 4 and sample_stride 1, is
  // the byte at offset 2 of each pixel.
  const std::size_t first = channel.gray ? 0 : static_cast<std::size_t>(channel.number - 1);
  for (std::int32_t x = 0; x < width; ++x) {
    const unsigned char* p = row + static_cast<std::size_t>(x) * l.pixel_stride;
    float v;
    if (mean)
      v = (sample(p, l) + sample(p + l.sample_stride, l) + sample(p + 2 * l.sample_stride, l)) / 3.0f;
    else
      v = sample(p + first * l.sample_stride, l);
    // Float samples are never turned over.
    out[x] = l.min_is_white && l.format != SampleFormat::ieee_float ? white(l) - v : v;
  }
}

}  // namespace trajid::detection
