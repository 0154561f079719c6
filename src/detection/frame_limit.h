#pragma once
// The largest frame the readers take. A file of a few bytes can declare a frame of any
// size, so the size it declares is checked against this limit before anything is
// allocated for the frame: its pixels, and the memory its samples take while they are
// decoded (at most kDecodedBytesPerPixel for each pixel the limit allows).
#include <cstdint>
#include <initializer_list>
#include <string>

namespace trajid::detection {

// Pixels a frame may have unless the environment says otherwise: 8192 x 8192.
inline constexpr std::uint64_t kDefaultMaxFramePixels = std::uint64_t{1} << 26;
// The environment variable that sets it: a whole number of pixels, from 1 to 2^40.
inline constexpr const char* kMaxFramePixelsVariable = "TRAJID_MAX_FRAME_PIXELS";
// Bytes of decoded samples a frame may take per pixel of the limit: four 32-bit samples.
inline constexpr std::uint64_t kDecodedBytesPerPixel = 16;

// The limit in force. Throws ImageError when the variable holds anything else than a
// whole number from 1 to 2^40.
std::uint64_t max_frame_pixels();

// The product, or UINT64_MAX when it does not fit.
std::uint64_t saturating_product(std::initializer_list<std::uint64_t> factors);

// Why a frame of width x height pixels whose decoding holds decoded_bytes cannot be read
// under the limit (max_frame_pixels), with how to raise it; "" when it can.
std::string frame_size_refusal(std::uint64_t width, std::uint64_t height, std::uint64_t decoded_bytes,
                               std::uint64_t limit);

}  // namespace trajid::detection
