#pragma once
// The seam between the detection of a recording and its detectors. A detector is first
// prepared on the recording: it measures there what the options leave open (a background,
// the noise, the particle size, a threshold). Prepared, it hands out workers, one per
// thread of the detection, each of which finds the particles of one frame after another.
// The detectors are the rows of kDetectors: a new one is a class implementing Detector
// and FrameWorker (one header and one source) and a row.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "detection/background.h"
#include "detection/image.h"
#include "detection/image_source.h"

namespace trajid::detection {

// Positions follow ImageJ's convention: the centre of the first pixel is (0.5, 0.5), y
// grows downwards.
struct Particle {
  double x = 0.0, y = 0.0;  // pixels
  double mass = 0.0;        // grey values above the background, summed over the disc
  std::int32_t area = 0;    // pixels
};

// What the detection is asked for. A detector takes what it uses of it.
struct DetectionOptions {
  std::string detector;              // a name of kDetectors; empty: the first
  std::optional<double> diameter;    // pixels; empty: estimated from the first frames
  std::optional<double> threshold;   // grey values on the smoothed remainder; empty: auto
  std::optional<double> separation;  // pixels; empty: the diameter
  bool invert = false;               // dark particles on a light background
  BackgroundMode background = BackgroundMode::stack;
  std::int32_t threads = 0;  // 0: every core
};

// One thread's detector: it keeps its working images from one frame to the next.
class FrameWorker {
 public:
  virtual ~FrameWorker() = default;
  // The particles of frame (whose values it may change) into out, in scan order of their
  // positions (by y, then x).
  virtual void detect(Image& frame, std::vector<Particle>& out) = 0;
};

// A detector prepared on a recording. Its workers may run at the same time.
class Detector {
 public:
  virtual ~Detector() = default;
  virtual std::unique_ptr<FrameWorker> worker() const = 0;
  // The particle image diameter in pixels, given or measured (the preview's rings, the
  // particle diameter of the parameter file).
  virtual double diameter() const = 0;
  // The console lines that say what it runs with, one per fact.
  virtual std::vector<std::string> describe() const = 0;
};

struct DetectorKind {
  std::string_view name;  // as --detector names it
  std::string_view help;  // what it does, a line
  // Measures what the options leave open. Throws ImageError (unreadable frames, nothing to
  // measure on) and std::invalid_argument (options out of range).
  std::unique_ptr<Detector> (*prepare)(ImageSource& source, const DetectionOptions& options);
};

// Every detector; the first is the one used unless another is named.
extern const std::span<const DetectorKind> kDetectors;

// The detector of that name (empty: the first). Throws std::invalid_argument naming the
// detectors there are.
const DetectorKind& detector_kind(std::string_view name);

}  // namespace trajid::detection
