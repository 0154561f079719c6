/*
 * Prepares the gaussian detector on a recording. It checks the options, builds the stack
 * background when that mode is chosen, and runs calibrate on the first frames to measure the noise
 * and, when not given, the diameter. Only then are the separation and the threshold set, since
 * both depend on a diameter that calibrate may replace. describe turns the setup into console
 * lines, and each worker gets its own FrameDetector pointing at the one shared background image.
 */
#include "detection/gaussian_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "detection/calibration.h"
#include "detection/noise.h"

namespace trajid::detection {

namespace {

constexpr double kProvisionalDiameter = 8.0;  // the spatial background before the diameter is known
constexpr std::int32_t kCalibrationFrames = 3;

void check_options(const DetectionOptions& o) {
  auto positive = [](const std::optional<double>& v, const char* what, double most) {
    // Written as a negated range test so that NaN is refused along with values out of range.
    if (v && !(*v > 0.0 && *v <= most))
      throw std::invalid_argument(std::string(what) + " must be above 0 and at most " +
                                  std::to_string(static_cast<int>(most)));
  };
  positive(o.diameter, "the diameter", 1000.0);
  positive(o.separation, "the separation", 1000.0);
  // isfinite refuses infinity and NaN; 0 itself is allowed.
  if (o.threshold && !(std::isfinite(*o.threshold) && *o.threshold >= 0.0))
    throw std::invalid_argument("the threshold must be a number from 0");
}

// The smoothed noise over the noise: the 2-D kernel's root sum of squares, which for a
// separable kernel is the sum of squares of its 1-D weights.
double kernel_norm(const std::vector<float>& kernel) {
  double n = 0.0;
  // E.g. the weights {0.25, 0.5, 0.25} give 0.0625 + 0.25 + 0.0625 = 0.375.
  for (const float k : kernel) n += static_cast<double>(k) * k;
  return n;
}

// The remainders of the first frames: the noise of the first, and the widths of their
// spots when the diameter is to be found.
void calibrate(ImageSource& source, const DetectionOptions& options, DetectionSetup& setup) {
  DetectorSettings provisional = setup.detector;
  // No smoothed value is above an infinite threshold, so detect takes no candidates and leaves the
  // particle list empty.
  provisional.threshold = INFINITY;  // no maxima: only the remainder is wanted
  FrameDetector detector(provisional, setup.background.get());
  std::vector<Particle> none;
  std::vector<double> widths;
  Image frame;
  // Up to three frames; a shorter recording gives all it has.
  for (std::int32_t i = 0; i < std::min(source.frames(), kCalibrationFrames); ++i) {
    source.read(i, frame);
    detector.detect(frame, none);
    // The noise comes from the first frame only; later frames serve the diameter alone.
    if (i == 0) setup.noise = robust_noise(detector.remainder());
    // With the diameter given, one frame is enough, since only the noise is needed.
    if (options.diameter) break;
    // The noise is floored at 1e-6, so a frame with no noise still passes a positive value.
    collect_spot_widths(detector.remainder(), std::max(setup.noise, 1e-6), widths);
  }
  if (!options.diameter) {
    const double d = diameter_from_widths(widths);
    // The negated test also catches a NaN diameter.
    if (!(d > 0.0))
      throw ImageError(source.description() + ": no bright isolated spot in the first frames to measure the " +
                       "particle diameter on: give the diameter");
    // Capped at 1000, the same bound check_options puts on a given diameter.
    setup.detector.diameter = std::min(d, 1000.0);
    setup.diameter_estimated = true;
  }
}

}  // namespace

DetectionSetup prepare_detection(ImageSource& source, const DetectionOptions& options) {
  check_options(options);
  DetectionSetup setup;
  DetectorSettings& d = setup.detector;
  d.invert = options.invert;
  d.background = options.background;
  // The diameter stays at the provisional 8 pixels until calibrate measures it, when none was
  // given.
  d.diameter = options.diameter.value_or(kProvisionalDiameter);
  if (options.background == BackgroundMode::stack) {
    const bool invert = options.invert;
    // The same negation detect applies with invert, so the background matches the frames it is
    // taken from.
    setup.background = std::make_shared<const Image>(stack_background(source, [invert](Image& f) {
      if (invert)
        for (float& v : f.pixels) v = -v;
    }));
    setup.background_frames = std::min(source.frames(), kBackgroundFrames);
  }
  calibrate(source, options, setup);
  // The separation is set after calibrate, so by default it equals the measured diameter.
  d.separation = options.separation.value_or(d.diameter);
  // E.g. a noise of 2.0 with a kernel norm of 0.375 gives 0.75. The automatic threshold is then 5
  // x 0.75 = 3.75.
  setup.smoothed_noise = setup.noise * kernel_norm(d.smoothing_kernel());
  setup.threshold_auto = !options.threshold;
  d.threshold = static_cast<float>(options.threshold.value_or(kAutoThreshold * setup.smoothed_noise));
  return setup;
}

std::vector<std::string> describe(const DetectionSetup& s) {
  auto fixed = [](double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return std::string(text);
  };
  std::vector<std::string> lines;
  lines.push_back("background: " +
                  (s.background ? "per pixel, the mean of " + std::to_string(s.background_frames) +
                                    " frames within " + fixed(kBackgroundClip, 0) + " x the noise of their median of " +
                                    std::to_string(std::min(s.background_frames, kMedianFrames))
                                : std::string("per frame, spatial")) +
                  (s.detector.invert ? "; dark particles on a light background" : ""));
  lines.push_back("noise: " + fixed(s.noise, 3) +
                  " grey values (robust standard deviation of the first frame's remainder)");
  lines.push_back("diameter: " + fixed(s.detector.diameter, 2) + " pixels" +
                  (s.diameter_estimated ? " (estimated from the first frames)" : ""));
  lines.push_back("threshold: " + fixed(s.detector.threshold, 3) + " grey values on the smoothed remainder" +
                  (s.threshold_auto
                       ? " (auto: " + fixed(kAutoThreshold, 0) + " x its noise " + fixed(s.smoothed_noise, 3) + ")"
                       : std::string()) +
                  "; minimum separation " + fixed(s.detector.separation, 2) + " pixels");
  return lines;
}

std::unique_ptr<FrameWorker> GaussianDetector::worker() const {
  // The worker holds a plain pointer to the background that setup_ owns, so this detector must
  // outlive its workers.
  return std::make_unique<FrameDetector>(setup_.detector, setup_.background.get());
}

std::unique_ptr<Detector> prepare_gaussian_detector(ImageSource& source, const DetectionOptions& options) {
  return std::make_unique<GaussianDetector>(prepare_detection(source, options));
}

}  // namespace trajid::detection
