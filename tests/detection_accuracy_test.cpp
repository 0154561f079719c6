// Detection on small rendered recordings whose true positions are known: every particle
// found by every detector, nothing else, positions within hundredths of a pixel, whatever
// the diameter, the polarity and the background mode; then the pipeline's order, the diameter estimate,
// the separation of close particles, the writers and the refusals of the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "detection/background.h"
#include "detection/detection_run.h"
#include "detection/detections_csv.h"
#include "detection/gaussian_detector.h"
#include "detection/preview.h"
#include "tools/image_renderer.h"

namespace trajid::detection {
namespace {

using recording::Centroid;
using recording::ImageOptions;
using recording::Recording;

// Frames rendered on demand (as a reader would read them), quantised to whole grey values.
class RenderedSource : public ImageSource {
 public:
  RenderedSource(Recording rec, ImageOptions o) : rec_(std::move(rec)), o_(o) {}
  std::int32_t width() const override { return rec_.options.width; }
  std::int32_t height() const override { return rec_.options.height; }
  std::int32_t frames() const override { return rec_.options.frames; }
  void read(std::int32_t index, Image& out) override {
    // Frames in the recording count from 1, hence index + 1. Seed 1000 + index gives each frame
    // its own noise, the same on every run.
    const std::vector<double> v =
        recording::render_frame(rec_, o_, index + 1, 1000u + static_cast<std::uint32_t>(index));
    out.resize(width(), height());
    // Rounding makes the frames whole grey values, as an integer image file would hold.
    for (std::size_t i = 0; i < v.size(); ++i) out.pixels[i] = static_cast<float>(std::round(v[i]));
  }
  std::string description() const override { return "rendered"; }

 private:
  Recording rec_;
  ImageOptions o_;
};

// Particles in rows `spacing` apart, two per row, moving along x by more than their
// diameter and a fraction of a pixel per frame, so that no pixel shows a particle in most
// frames and the positions cover every fraction of a pixel. A particle closer than
// spacing / 4 to the left or right edge is left out of that frame.
Recording grid_recording(std::int32_t size, std::int32_t frames, double spacing) {
  Recording rec;
  rec.options.width = rec.options.height = size;
  rec.options.frames = frames;
  // Each frame moves a particle by half the spacing plus 0.37 px. With spacing four diameters,
  // that is more than two diameters, so the fraction of a pixel shifts every frame.
  const double step = spacing / 2.0 + 0.37, margin = spacing / 4.0;
  for (std::int32_t f = 1; f <= frames; ++f) {
    std::int32_t id = 0;
    // Rows are spacing / 2 apart, with one particle starting at x = 0 and one at size / 2; the row
    // stops a quarter spacing before the bottom.
    for (double y = spacing / 2; y < size - spacing / 4; y += spacing / 2)
      for (const double start : {0.0, size / 2.0}) {
        ++id;
        // x wraps around the width. The 7.1 * id offset keeps particles of different rows at
        // different x.
        const double x = std::fmod(start + 7.1 * id + step * f, static_cast<double>(size));
        if (x > margin && x < size - margin)
          rec.centroids.push_back({f, x, y + std::fmod(0.29 * id + 0.23 * f, 1.0) - 0.5, id});
      }
  }
  return rec;
}

struct Score {
  // truths are true particles, found is all detections, paired is truths with a detection inside
  // the radius; sum2 adds their squared distances.
  std::int64_t truths = 0, found = 0, paired = 0;
  double sum2 = 0.0;
  // Dividing by at least 1 gives 0 instead of NaN when nothing paired.
  double rms() const { return std::sqrt(sum2 / static_cast<double>(std::max<std::int64_t>(paired, 1))); }
};

// Pairs every true particle with the nearest detection of its frame within radius.
Score run_and_score(const Recording& rec, const ImageOptions& image, const DetectionOptions& options, double radius) {
  RenderedSource source(rec, image);
  // One extra entry so 1-based frame numbers index directly; entry 0 stays empty.
  std::vector<std::vector<Particle>> found(static_cast<std::size_t>(rec.options.frames) + 1);
  detect_recording(
      source, options, [&](std::int32_t f, const std::vector<Particle>& p) { found[static_cast<std::size_t>(f)] = p; },
      nullptr);
  Score s;
  for (const auto& f : found) s.found += static_cast<std::int64_t>(f.size());
  for (const Centroid& c : rec.centroids) {
    ++s.truths;
    // Starting at radius, with strict < below, leaves a truth unpaired unless a detection is
    // strictly closer. One detection may pair with two truths, so tests also compare found with
    // truths.
    double best = radius;
    for (const Particle& p : found[static_cast<std::size_t>(c.frame)])
      best = std::min(best, std::hypot(p.x - c.x, p.y - c.y));
    if (best < radius) ++s.paired, s.sum2 += best * best;
  }
  return s;
}

struct Regime {
  double diameter;
  bool dark;
  BackgroundMode background;
};

TEST(DetectionAccuracy, EveryParticleFoundWithinHundredthsOfAPixel) {
  const Regime regimes[] = {
      {3.0, false, BackgroundMode::stack}, {5.0, false, BackgroundMode::stack},   {7.0, false, BackgroundMode::stack},
      {5.0, true, BackgroundMode::stack},  {3.0, false, BackgroundMode::spatial}, {5.0, true, BackgroundMode::spatial},
  };
  for (const DetectorKind& kind : kDetectors) {
    for (const Regime& r : regimes) {
      SCOPED_TRACE(std::string(kind.name) + " diameter " + std::to_string(r.diameter) + (r.dark ? " dark" : " light") +
                   (r.background == BackgroundMode::stack ? " stack" : " spatial"));
      // Spacing of four diameters keeps neighbours apart; pairing radius is half a diameter.
      const Recording rec = grid_recording(128, 12, 4.0 * r.diameter);
      ImageOptions image;
      image.diameter = r.diameter;
      image.noise_to_signal = 0.02;
      image.dark = r.dark;
      DetectionOptions options;
      options.detector = kind.name;
      options.diameter = r.diameter;
      options.invert = r.dark;
      options.background = r.background;
      const Score s = run_and_score(rec, image, options, r.diameter / 2);
      // Equal paired and found counts mean no particle is missed and there are no extra
      // detections.
      EXPECT_EQ(s.paired, s.truths);
      EXPECT_EQ(s.found, s.truths);
      EXPECT_LT(s.rms(), 0.05);
    }
  }
}

TEST(DetectionAccuracy, DiameterAndThresholdFoundFromTheImages) {
  for (const double d : {3.0, 5.0, 7.0}) {
    SCOPED_TRACE("diameter " + std::to_string(d));
    ImageOptions image;
    image.diameter = d;
    image.noise_to_signal = 0.05;
    RenderedSource source(grid_recording(128, 12, 4.0 * d), image);
    // Default options leave diameter and threshold open, so both must come from the frames.
    const DetectionSetup setup = prepare_detection(source, DetectionOptions{});
    EXPECT_TRUE(setup.diameter_estimated);
    EXPECT_NEAR(setup.detector.diameter, d, 0.1 * d);
    // The estimated noise must lie within 15% of the rendered noise, 0.05 of the amplitude.
    EXPECT_NEAR(setup.noise, 0.05 * image.amplitude(), 0.15 * 0.05 * image.amplitude());  // noise at the background
    EXPECT_TRUE(setup.threshold_auto);
    EXPECT_FLOAT_EQ(setup.detector.threshold, static_cast<float>(kAutoThreshold * setup.smoothed_noise));
  }
}

TEST(DetectionAccuracy, CloseParticlesGiveOneDetectionAtTheBrighter) {
  Recording rec;
  rec.options.width = rec.options.height = 64;
  rec.options.frames = 5;
  for (std::int32_t f = 1; f <= 5; ++f) {
    const double x = 20.3 + 4.0 * f;
    // Two equal centroids render on top of each other as one particle of twice the brightness.
    rec.centroids.push_back({f, x, 30.6, 1});  // twice: twice as bright
    rec.centroids.push_back({f, x, 30.6, 1});
    rec.centroids.push_back({f, x + 3.0, 30.6, 2});  // 0.6 diameters away
  }
  ImageOptions image;
  image.diameter = 5.0;
  image.noise_to_signal = 0.01;
  RenderedSource source(rec, image);
  DetectionOptions options;
  options.diameter = 5.0;
  detect_recording(
      source, options,
      [&](std::int32_t f, const std::vector<Particle>& p) {
        ASSERT_EQ(p.size(), 1u) << "frame " << f;
        const double x = 20.3 + 4.0 * f;
        // The one detection must lie nearer the doubled particle than the one 3 px to its right.
        EXPECT_LT(std::fabs(p[0].x - x), std::fabs(p[0].x - (x + 3.0)));
      },
      nullptr);
}

TEST(DetectionAccuracy, FramesArriveInOrderWithProgressAndTheSameOnAnyThreadCount) {
  ImageOptions image;
  image.noise_to_signal = 0.1;
  RenderedSource source(grid_recording(96, 24, 20.0), image);
  std::vector<std::string> tables;
  // One and two threads must produce the same rows, in frame order 1 to 24, with progress counting
  // up by one each time.
  for (const std::int32_t threads : {1, 2}) {
    DetectionOptions options;
    options.diameter = 5.0;
    options.threads = threads;
    std::string table;
    std::int32_t expected = 1, last_done = 0;
    detect_recording(
        source, options,
        [&](std::int32_t f, const std::vector<Particle>& particles) {
          EXPECT_EQ(f, expected++);
          for (const Particle& p : particles) append_detection_row(table, f, p);
        },
        [&](std::int32_t done, std::int32_t total) {
          EXPECT_EQ(done, last_done + 1);
          EXPECT_EQ(total, 24);
          last_done = done;
        });
    EXPECT_EQ(last_done, 24);
    tables.push_back(table);
  }
  EXPECT_EQ(tables[0], tables[1]);
}

// Frame i holds, at pixel p, a value that orders the frames differently at every pixel.
class ScrambledSource : public ImageSource {
 public:
  explicit ScrambledSource(std::int32_t frames) : frames_(frames) {}
  std::int32_t width() const override { return 37; }
  std::int32_t height() const override { return 11; }
  std::int32_t frames() const override { return frames_; }
  void read(std::int32_t index, Image& out) override {
    out.resize(width(), height());
    for (std::size_t p = 0; p < out.size(); ++p) out.pixels[p] = value(index, p);
  }
  std::string description() const override { return "scrambled"; }
  static float value(std::int32_t i, std::size_t p) {
    // The result lies in 0..1008 and orders the frames differently at each pixel, so a median
    // taken from the wrong frames shows up.
    return static_cast<float>((i * 7919 + static_cast<std::int64_t>(p) * 104729) % 1009);
  }

 private:
  std::int32_t frames_;
};

TEST(DetectionAccuracy, StackMedianIsThePerPixelMedianOfFramesSpreadOverTheRecording) {
  for (const std::int32_t frames : {1, 2, 4, 9, 15, 40}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    ScrambledSource source(frames);
    std::vector<Image> taken;
    const Image bg = stack_median(source, [](Image&) {}, taken);
    // n frames are taken at i*(frames-1)/(n-1), from the first to the last; n == 1 takes frame 0.
    // When n equals frames, every frame is used.
    const std::int32_t n = std::min(frames, kMedianFrames);
    for (std::size_t p = 0; p < bg.size(); ++p) {
      std::vector<float> v;
      for (std::int32_t i = 0; i < n; ++i)
        v.push_back(ScrambledSource::value(n == 1 ? 0 : i * (frames - 1) / (n - 1), p));
      std::sort(v.begin(), v.end());
      // An even count takes the mean of the two middle values.
      const float median = n % 2 == 1
                               ? v[static_cast<std::size_t>(n / 2)]
                               : 0.5f * (v[static_cast<std::size_t>(n / 2 - 1)] + v[static_cast<std::size_t>(n / 2)]);
      ASSERT_EQ(bg.pixels[p], median) << "pixel " << p;
    }
  }
}

// Every pixel is 100 with a small scatter, and in one frame of its own a particle (+1000).
class PassingParticleSource : public ImageSource {
 public:
  explicit PassingParticleSource(std::int32_t frames) : frames_(frames) {}
  std::int32_t width() const override { return 23; }
  std::int32_t height() const override { return 9; }
  std::int32_t frames() const override { return frames_; }
  void read(std::int32_t index, Image& out) override {
    out.resize(width(), height());
    for (std::size_t p = 0; p < out.size(); ++p) out.pixels[p] = value(index, p);
  }
  std::string description() const override { return "passing"; }
  float value(std::int32_t i, std::size_t p) const {
    // Pixel p holds a particle only in frame p % frames; elsewhere the value stays between 98 and
    // 102.
    const bool particle = static_cast<std::size_t>(i) == p % static_cast<std::size_t>(frames_);
    return static_cast<float>(100 + (i * 7 + static_cast<std::int64_t>(p) * 3) % 5 - 2) + (particle ? 1000.0f : 0.0f);
  }

 private:
  std::int32_t frames_;
};

TEST(DetectionAccuracy, StackBackgroundAveragesTheFramesLeavingOutParticles) {
  for (const std::int32_t frames : {20, 29, 200}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    PassingParticleSource source(frames);
    const Image bg = stack_background(source, [](Image&) {});
    const std::int32_t n = std::min(frames, kBackgroundFrames);
    for (std::size_t p = 0; p < bg.size(); ++p) {
      float sum = 0.0f, count = 0.0f;
      for (std::int32_t i = 0; i < n; ++i) {
        // The expected background takes the same frames through spread_frame, leaves out values
        // above 500 (the particle) and averages the rest.
        const float v = source.value(spread_frame(i, n, frames), p);
        if (v < 500.0f) sum += v, count += 1.0f;
      }
      // ASSERT_FLOAT_EQ allows a few ULPs for a different order of summation.
      ASSERT_FLOAT_EQ(bg.pixels[p], sum / count) << "pixel " << p;
    }
  }
}

TEST(DetectionAccuracy, TableRowsReadBackToTheSameNumbers) {
  Particle p;
  p.x = 0.1 + 0.2;  // 0.30000000000000004
  p.y = 511.99999999999994;
  p.mass = 1e-7;
  p.area = 12;
  std::string row;
  append_detection_row(row, 7, p);
  // Doubles are written in the shortest form that reads back exactly, at up to 17 significant
  // digits.
  EXPECT_EQ(row, "7,0.30000000000000004,511.99999999999994,1e-07,12\n");
  EXPECT_STREQ(kDetectionsHeader, "frame,x,y,mass,area");
}

TEST(DetectionAccuracy, PreviewRingsEveryDetection) {
  Image frame;
  frame.resize(40, 30);
  for (std::size_t i = 0; i < frame.size(); ++i) frame.pixels[i] = static_cast<float>(i % 7);
  Particle p;
  p.x = 20.5, p.y = 15.5;
  const std::vector<unsigned char> rgb = preview_pixels(frame, {p}, 6.0);
  auto at = [&](std::int32_t x, std::int32_t y) {
    // RGB, three bytes per pixel, row by row.
    return &rgb[(static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)) * 3];
  };
  EXPECT_EQ(at(20, 15)[2], 0);    // the centre: yellow
  EXPECT_EQ(at(24, 15)[0], 255);  // on the ring (radius 4): red
  EXPECT_EQ(at(24, 15)[1], 40);
  // Away from the ring, red equals green: a grey pixel.
  EXPECT_EQ(at(2, 2)[0], at(2, 2)[1]);  // elsewhere grey
}

TEST(DetectionAccuracy, RefusesOptionsOutOfRangeAndRecordingsWithoutSpots) {
  ImageOptions image;
  RenderedSource source(grid_recording(64, 3, 20.0), image);
  DetectionOptions bad;
  bad.diameter = 0.0;
  // A zero diameter and a negative threshold are refused before any detection.
  EXPECT_THROW(prepare_detection(source, bad), std::invalid_argument);
  bad.diameter = 5.0;
  bad.threshold = -1.0;
  EXPECT_THROW(prepare_detection(source, bad), std::invalid_argument);
  DetectionOptions unknown;
  unknown.detector = "no such detector";
  try {
    prepare_detector(source, unknown);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    // The message for an unknown detector must name the known ones, checked through the first.
    EXPECT_NE(std::string(e.what()).find(kDetectors.front().name), std::string::npos) << e.what();
  }
  Recording empty;
  empty.options.width = empty.options.height = 64;
  empty.options.frames = 3;
  RenderedSource blank(empty, image);
  try {
    // With no particles drawn, the diameter cannot be estimated, and the error asks for it.
    prepare_detection(blank, DetectionOptions{});
    ADD_FAILURE() << "no error";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("give the diameter"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace trajid::detection
