#pragma once
// The background under the particles.
//   stack    one background for the whole recording: per pixel, the median of up to
//            kBackgroundFrames frames spread evenly over it (a first pass reading those
//            frames only). Suits a fixed camera and illumination: the particles move, so
//            a pixel shows the background in most frames.
//   spatial  one background per frame, for moving or changing backgrounds: the smoothed
//            frame's minimum over a square of side 2 * ceil(diameter) + 1, averaged over
//            the same square, shifted so that the median of the remainder is 0.
#include <cstdint>
#include <functional>

#include "detection/image.h"
#include "detection/image_source.h"

namespace trajid::detection {

enum class BackgroundMode { stack, spatial };

inline constexpr std::int32_t kBackgroundFrames = 15;

// prepare(frame) turns a frame as read into the one the detector sees (dark particles on a
// light background: the values negated). Memory: the frames taken, kept until the median.
Image stack_background(ImageSource& source, const std::function<void(Image&)>& prepare);

// The spatial background of a smoothed frame (see above), into out.
void spatial_background(const Image& smoothed, std::int32_t radius, Image& out, Image& scratch, Image& scratch2);

}  // namespace trajid::detection
