/*
 * Reads the frame-size limit from the environment and builds the message that refuses a frame too
 * large for it. max_frame_pixels parses the variable digit by digit and fails on empty text, any
 * non-digit, zero or a value above 2^40. frame_size_refusal checks the declared pixel count first
 * and the decoded bytes second. saturating_product keeps a huge declared size from wrapping round
 * to a small one: the product becomes UINT64_MAX, which exceeds any limit.
 */
#include "detection/frame_limit.h"

#include <cstdlib>

#include "common/paths.h"
#include "detection/image.h"

namespace trajid::detection {

namespace {

constexpr std::uint64_t kMostPixels = std::uint64_t{1} << 40;

}  // namespace

std::uint64_t max_frame_pixels() {
  const char* text = std::getenv(kMaxFramePixelsVariable);
  if (text == nullptr) return kDefaultMaxFramePixels;
  std::uint64_t value = 0;
  // Empty text starts as failed, so the loop does not run and the error below is thrown.
  bool ok = *text != '\0';
  for (const char* c = text; ok && *c != '\0'; ++c) {
    ok = *c >= '0' && *c <= '9';
    if (ok) value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    // Checked after each digit, so parsing stops as soon as the value passes 2^40. The value
    // therefore never comes near 2^64, however many digits follow.
    ok = ok && value <= kMostPixels;
  }
  if (!ok || value == 0)
    throw ImageError(std::string(kMaxFramePixelsVariable) + "=" + printable_name(text) +
                     ": the pixels a frame may have, a whole number from 1 to " + std::to_string(kMostPixels));
  return value;
}

std::uint64_t saturating_product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t product = 1;
  for (const std::uint64_t f : factors)
    if (__builtin_mul_overflow(product, f, &product)) return UINT64_MAX;
  return product;
}

std::string frame_size_refusal(std::uint64_t width, std::uint64_t height, std::uint64_t decoded_bytes,
                               std::uint64_t limit) {
  const std::string raise = "; " + std::string(kMaxFramePixelsVariable) +
                            "=N allows frames of N pixels (the detection holds about twenty frames in memory, " +
                            "4 bytes a pixel)";
  const std::uint64_t pixels = saturating_product({width, height});
  if (pixels > limit)
    return "a frame of " + std::to_string(width) + " x " + std::to_string(height) + " = " + std::to_string(pixels) +
           " pixels is larger than the limit of " + std::to_string(limit) + " pixels" + raise;
  // The byte limit is limit times 16. It saturates like the pixel count when a caller passes a
  // limit too large for the product.
  const std::uint64_t most = saturating_product({limit, kDecodedBytesPerPixel});
  if (decoded_bytes > most)
    return "a frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels takes " +
           (decoded_bytes == UINT64_MAX ? std::string("more than 2^64") : std::to_string(decoded_bytes)) +
           " bytes to decode, more than the limit of " + std::to_string(most) + " (" +
           std::to_string(kDecodedBytesPerPixel) + " bytes a pixel of the limit of " + std::to_string(limit) +
           " pixels)" + raise;
  // The empty string means the frame is accepted.
  return "";
}

}  // namespace trajid::detection
