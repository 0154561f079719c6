#pragma once
// Detection over a whole recording, in two passes over the source:
//   prepare_detection  the background (stack mode: the median of up to 15 frames spread
//                      over the recording), the noise of the first frame's remainder, the
//                      diameter from the first frames when not given, the threshold
//   detect_frames      every frame: read in order, detected in parallel, handed to the
//                      sink in frame order (oneTBB parallel_pipeline, a few frames in
//                      flight), so memory holds the background and a few frames
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detection/background.h"
#include "detection/frame_detector.h"
#include "detection/image_source.h"

namespace trajid::detection {

// The threshold found from the noise: this many times the noise of the smoothed remainder.
inline constexpr double kAutoThreshold = 5.0;

struct DetectionOptions {
  std::optional<double> diameter;    // pixels; empty: estimated from the first frames
  std::optional<double> threshold;   // grey values on the smoothed remainder; empty: auto
  std::optional<double> separation;  // pixels; empty: the diameter
  bool invert = false;               // dark particles on a light background
  BackgroundMode background = BackgroundMode::stack;
  std::int32_t threads = 0;  // 0: every core
};

// What the detection runs with, as measured or given.
struct DetectionSetup {
  std::int32_t width = 0, height = 0, frames = 0;
  DetectorSettings detector;
  bool diameter_estimated = false;
  bool threshold_auto = false;
  double noise = 0.0;                       // of the remainder, grey values (robust standard deviation)
  double smoothed_noise = 0.0;              // of the smoothed remainder
  std::int32_t background_frames = 0;       // stack background: frames taken
  std::shared_ptr<const Image> background;  // stack background, null for spatial
  std::int32_t threads = 0;
};

// Measures what the options leave open. Throws ImageError (unreadable frames, no spot to
// measure the diameter on) and std::invalid_argument (options out of range).
DetectionSetup prepare_detection(ImageSource& source, const DetectionOptions& options);

// The console lines that say what the detection runs with.
std::vector<std::string> describe(const DetectionSetup& setup);

// Receives the particles of each frame (from 1), in frame order.
using DetectionSink = std::function<void(std::int32_t frame, const std::vector<Particle>& particles)>;
// Told of every frame handed to the sink: frames done, frames in all.
using DetectionProgress = std::function<void(std::int32_t done, std::int32_t total)>;

void detect_frames(ImageSource& source, const DetectionSetup& setup, const DetectionSink& sink,
                   const DetectionProgress& progress);

// Both passes.
DetectionSetup detect_recording(ImageSource& source, const DetectionOptions& options, const DetectionSink& sink,
                                const DetectionProgress& progress);

}  // namespace trajid::detection
