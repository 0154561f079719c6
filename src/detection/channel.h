#pragma once
// Which values of a colour or multi-channel image make the grey frame the detector sees.
//   gray   a grey image as it is; a colour image as the mean of its colour samples
//          (alpha left out); an ImageJ hyperstack's first channel
//   N      (from 1; red = 1, green = 2, blue = 3) sample N of a colour image, or channel N
//          of an ImageJ hyperstack; a grey image has only channel 1
#include <cstdint>
#include <string>
#include <string_view>

namespace trajid::detection {

struct Channel {
  bool gray = true;
  std::int32_t number = 1;  // from 1; used when gray is false
};

// "gray" (or "grey"), "red", "green", "blue" or a number from 1. Throws
// std::invalid_argument for any other text.
Channel parse_channel(std::string_view text);

// As parse_channel reads it: "gray", "red", "green", "blue" or the number.
std::string channel_name(Channel channel);

}  // namespace trajid::detection
