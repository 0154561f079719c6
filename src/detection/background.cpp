#include "detection/background.h"

#include <algorithm>
#include <vector>

#include "common/interrupt.h"
#include "detection/filters.h"

namespace trajid::detection {

Image stack_background(ImageSource& source, const std::function<void(Image&)>& prepare) {
  const std::int32_t n = std::min(source.frames(), kBackgroundFrames);
  std::vector<Image> taken(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    check_interrupt();
    // frames spread evenly from the first to the last
    const std::int64_t index = n == 1 ? 0 : static_cast<std::int64_t>(i) * (source.frames() - 1) / (n - 1);
    Image& frame = taken[static_cast<std::size_t>(i)];
    source.read(static_cast<std::int32_t>(index), frame);
    prepare(frame);
  }
  Image background;
  background.resize(source.width(), source.height());
  std::vector<float> values(static_cast<std::size_t>(n));
  const auto mid = values.begin() + n / 2;
  for (std::size_t p = 0; p < background.size(); ++p) {
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = taken[i].pixels[p];
    std::nth_element(values.begin(), mid, values.end());
    float m = *mid;
    if (n % 2 == 0) m = 0.5f * (m + *std::max_element(values.begin(), mid));
    background.pixels[p] = m;
  }
  return background;
}

void spatial_background(const Image& smoothed, std::int32_t radius, Image& out, Image& scratch, Image& scratch2) {
  minimum_filter(smoothed, radius, scratch2, scratch);
  box_mean(scratch2, radius, out, scratch);
}

}  // namespace trajid::detection
