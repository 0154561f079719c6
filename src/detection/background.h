#pragma once
// The background under the particles.
//   stack    one background for the whole recording, from frames spread evenly over it (a
//            first pass reading those frames only): per pixel, the median of up to
//            kMedianFrames frames, then the mean of the values within kBackgroundClip
//            noise of that median over up to kBackgroundFrames frames. The median keeps the
//            particles out, the mean averages the noise down (a median of n frames is as
//            noisy as a mean of 2n / pi), and the remainder of every frame carries the
//            background's noise too. Suits a fixed camera and illumination: the particles
//            move, so a pixel shows the background in most frames.
//   spatial  one background per frame, for moving or changing backgrounds: the smoothed
//            frame's minimum over a square of side 2 * ceil(diameter) + 1, averaged over
//            the same square, shifted so that the median of the remainder is 0.
#include <cstdint>
#include <functional>
#include <vector>

#include "detection/image.h"
#include "detection/image_source.h"

namespace trajid::detection {

enum class BackgroundMode { stack, spatial };

inline constexpr std::int32_t kMedianFrames = 15;
inline constexpr std::int32_t kBackgroundFrames = 29;  // 1 + 2 (kMedianFrames - 1): the median's frames among them
inline constexpr double kBackgroundClip = 3.0;

// Frame i (from 0) of `taken` frames spread evenly over a recording of `frames`, from the
// first to the last.
std::int32_t spread_frame(std::int32_t i, std::int32_t taken, std::int32_t frames);

// prepare(frame) turns a frame as read into the one the detector sees (dark particles on a
// light background: the values negated). Memory: the median's frames, kept until the mean.
Image stack_median(ImageSource& source, const std::function<void(Image&)>& prepare, std::vector<Image>& taken);
Image stack_background(ImageSource& source, const std::function<void(Image&)>& prepare);

// The spatial background of a smoothed frame (see above), into out.
void spatial_background(const Image& smoothed, std::int32_t radius, Image& out, Image& scratch, Image& scratch2);

}  // namespace trajid::detection
