/*
 * Turns channel text into a Channel and back, with colour names and numbers sharing one numbering
 * (position in kColourNames plus one), so parse_channel("2") is named "green" by channel_name.
 */
#include "detection/channel.h"

#include <charconv>
#include <stdexcept>

namespace trajid::detection {

namespace {
constexpr std::string_view kColourNames[] = {"red", "green", "blue"};
}

Channel parse_channel(std::string_view text) {
  if (text == "gray" || text == "grey") return Channel{};
  for (std::size_t i = 0; i < std::size(kColourNames); ++i)
    if (text == kColourNames[i]) return Channel{false, static_cast<std::int32_t>(i + 1)};
  std::int32_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  // Rejects empty text, trailing characters ("2x"), a number too large for int32 (from_chars
  // reports out of range), and 0 or negatives.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1)
    throw std::invalid_argument("channel must be gray, red, green, blue or a number from 1, not \"" +
                                std::string(text) + "\"");
  return Channel{false, n};
}

std::string channel_name(Channel channel) {
  if (channel.gray) return "gray";
  if (channel.number <= 3) return std::string(kColourNames[channel.number - 1]);
  return std::to_string(channel.number);
}

}  // namespace trajid::detection
