#include "detection/detection_run.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "common/interrupt.h"
#include "detection/calibration.h"
#include "detection/filters.h"
#include "detection/noise.h"

namespace trajid::detection {

namespace {

constexpr double kProvisionalDiameter = 8.0;  // the spatial background before the diameter is known
constexpr std::int32_t kCalibrationFrames = 3;

void check_options(const DetectionOptions& o) {
  auto positive = [](const std::optional<double>& v, const char* what, double most) {
    if (v && !(*v > 0.0 && *v <= most))
      throw std::invalid_argument(std::string(what) + " must be above 0 and at most " +
                                  std::to_string(static_cast<int>(most)));
  };
  positive(o.diameter, "the diameter", 1000.0);
  positive(o.separation, "the separation", 1000.0);
  if (o.threshold && !(std::isfinite(*o.threshold) && *o.threshold >= 0.0))
    throw std::invalid_argument("the threshold must be a number from 0");
  if (o.threads < 0) throw std::invalid_argument("the thread count must be from 0");
}

// The smoothed noise over the noise: the 2-D kernel's root sum of squares, which for a
// separable kernel is the sum of squares of its 1-D weights.
double kernel_norm(const std::vector<float>& kernel) {
  double n = 0.0;
  for (const float k : kernel) n += static_cast<double>(k) * k;
  return n;
}

// The remainders of the first frames: the noise of the first, and the widths of their
// spots when the diameter is to be found.
void calibrate(ImageSource& source, const DetectionOptions& options, DetectionSetup& setup) {
  DetectorSettings provisional = setup.detector;
  provisional.threshold = INFINITY;  // no maxima: only the remainder is wanted
  FrameDetector detector(provisional, setup.background.get());
  std::vector<Particle> none;
  std::vector<double> widths;
  Image frame;
  for (std::int32_t i = 0; i < std::min(source.frames(), kCalibrationFrames); ++i) {
    source.read(i, frame);
    detector.detect(frame, none);
    if (i == 0) setup.noise = robust_noise(detector.remainder());
    if (options.diameter) break;
    collect_spot_widths(detector.remainder(), std::max(setup.noise, 1e-6), widths);
  }
  if (!options.diameter) {
    const double d = diameter_from_widths(widths);
    if (!(d > 0.0))
      throw ImageError(source.description() + ": no bright isolated spot in the first frames to measure the " +
                       "particle diameter on: give the diameter");
    setup.detector.diameter = std::min(d, 1000.0);
    setup.diameter_estimated = true;
  }
}

}  // namespace

DetectionSetup prepare_detection(ImageSource& source, const DetectionOptions& options) {
  check_options(options);
  DetectionSetup setup;
  setup.width = source.width();
  setup.height = source.height();
  setup.frames = source.frames();
  setup.threads = options.threads > 0 ? options.threads : tbb::info::default_concurrency();
  DetectorSettings& d = setup.detector;
  d.invert = options.invert;
  d.background = options.background;
  d.diameter = options.diameter.value_or(kProvisionalDiameter);
  if (options.background == BackgroundMode::stack) {
    const bool invert = options.invert;
    setup.background = std::make_shared<const Image>(stack_background(source, [invert](Image& f) {
      if (invert)
        for (float& v : f.pixels) v = -v;
    }));
    setup.background_frames = std::min(source.frames(), kBackgroundFrames);
  }
  calibrate(source, options, setup);
  d.separation = options.separation.value_or(d.diameter);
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

namespace {

struct Job {
  std::int32_t index = 0;
  Image frame;
  std::vector<Particle> particles;
};

}  // namespace

void detect_frames(ImageSource& source, const DetectionSetup& setup, const DetectionSink& sink,
                   const DetectionProgress& progress) {
  const std::int32_t total = source.frames();
  const std::size_t tokens = static_cast<std::size_t>(std::max(2, 2 * setup.threads));
  std::vector<std::unique_ptr<Job>> jobs(tokens);
  std::vector<Job*> idle;
  for (auto& j : jobs) idle.push_back((j = std::make_unique<Job>()).get());
  std::mutex idle_lock;
  tbb::enumerable_thread_specific<FrameDetector> detectors(setup.detector, setup.background.get());
  std::int32_t next = 0, done = 0;
  auto read = [&](tbb::flow_control& control) -> Job* {
    if (next == total) {
      control.stop();
      return nullptr;
    }
    check_interrupt();
    Job* job;
    {
      const std::lock_guard<std::mutex> hold(idle_lock);
      job = idle.back();
      idle.pop_back();
    }
    job->index = next++;
    source.read(job->index, job->frame);
    return job;
  };
  auto detect = [&](Job* job) -> Job* {
    detectors.local().detect(job->frame, job->particles);
    return job;
  };
  auto deliver = [&](Job* job) {
    sink(job->index + 1, job->particles);
    if (progress) progress(++done, total);
    const std::lock_guard<std::mutex> hold(idle_lock);
    idle.push_back(job);
  };
  tbb::task_arena arena(setup.threads);
  arena.execute([&] {
    tbb::parallel_pipeline(tokens, tbb::make_filter<void, Job*>(tbb::filter_mode::serial_in_order, read) &
                                       tbb::make_filter<Job*, Job*>(tbb::filter_mode::parallel, detect) &
                                       tbb::make_filter<Job*, void>(tbb::filter_mode::serial_in_order, deliver));
  });
}

DetectionSetup detect_recording(ImageSource& source, const DetectionOptions& options, const DetectionSink& sink,
                                const DetectionProgress& progress) {
  DetectionSetup setup = prepare_detection(source, options);
  detect_frames(source, setup, sink, progress);
  return setup;
}

}  // namespace trajid::detection
