#pragma once
// The detector of kDetectors' first row, "gaussian": FrameDetector on every frame (see
// frame_detector.h), prepared on the recording by
//   the background   stack mode: the median of up to 15 frames spread over the recording
//   the noise        of the first frame's remainder
//   the diameter     from the spots of the first frames when not given
//   the threshold    kAutoThreshold times the noise of the smoothed remainder, unless given
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detection/background.h"
#include "detection/detector.h"
#include "detection/frame_detector.h"
#include "detection/image_source.h"

namespace trajid::detection {

// The threshold found from the noise: this many times the noise of the smoothed remainder.
inline constexpr double kAutoThreshold = 5.0;

// What the detection runs with, as measured or given.
struct DetectionSetup {
  DetectorSettings detector;
  bool diameter_estimated = false;
  bool threshold_auto = false;
  double noise = 0.0;                       // of the remainder, grey values (robust standard deviation)
  double smoothed_noise = 0.0;              // of the smoothed remainder
  std::int32_t background_frames = 0;       // stack background: frames taken
  std::shared_ptr<const Image> background;  // stack background, null for spatial
};

// Measures what the options leave open. Throws ImageError (unreadable frames, no spot to
// measure the diameter on) and std::invalid_argument (options out of range).
DetectionSetup prepare_detection(ImageSource& source, const DetectionOptions& options);

// The console lines that say what the detection runs with.
std::vector<std::string> describe(const DetectionSetup& setup);

class GaussianDetector : public Detector {
 public:
  explicit GaussianDetector(DetectionSetup setup) : setup_(std::move(setup)) {}
  std::unique_ptr<FrameWorker> worker() const override;
  double diameter() const override { return setup_.detector.diameter; }
  std::vector<std::string> describe() const override { return detection::describe(setup_); }
  const DetectionSetup& setup() const { return setup_; }

 private:
  DetectionSetup setup_;
};

// prepare_detection, as kDetectors' row prepares it.
std::unique_ptr<Detector> prepare_gaussian_detector(ImageSource& source, const DetectionOptions& options);

}  // namespace trajid::detection
