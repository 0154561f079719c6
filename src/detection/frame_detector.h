#pragma once
// The particles of one frame, as the gaussian detector finds them (gaussian_detector.h).
//   1. The background is taken away (background.h); dark particles on a light background
//      are first turned over (the values negated).
//   2. The remainder is smoothed by a Gaussian of the particle's own width (sigma =
//      diameter / (2 sqrt 2)), the filter matched to the spot, which averages the noise
//      most while keeping the peak.
//   3. Candidates are the pixels of the smoothed image above the threshold that are
//      largest among their 8 neighbours (near the edge, where the smoothing averages
//      fewer pixels, the threshold grows with the noise there). From the brightest down, a candidate closer than
//      the minimum separation to one already taken is dropped: two particles closer than
//      that give one detection, at the brighter maximum.
//   4. Each position is refined on the unsmoothed remainder: the centroid weighted by a
//      Gaussian window of the spot's width (cut at 2.5 sigma), re-centred on the
//      estimate until it moves less than 0.005 pixel. The window is smooth and centred
//      on the answer, so the estimate does not lean towards pixel centres.
//   5. mass: the sum of the remainder over the disc of the diameter at that position;
//      area: the pixels of the smoothed image above the threshold connected to the
//      maximum (8 neighbours). Touching particles share their region, and each reports
//      all of it.
// Positions follow ImageJ's convention: the centre of the first pixel is (0.5, 0.5), y
// grows downwards.
#include <cstdint>
#include <vector>

#include "detection/background.h"
#include "detection/detector.h"
#include "detection/image.h"

namespace trajid::detection {

struct DetectorSettings {
  double diameter = 5.0;    // pixels
  double separation = 5.0;  // pixels: of two maxima closer than this, the brighter is kept
  float threshold = 0.0f;   // on the smoothed remainder, grey values
  bool invert = false;
  BackgroundMode background = BackgroundMode::stack;

  double spot_sigma() const;  // diameter / (2 sqrt 2)
  std::vector<float> smoothing_kernel() const;
};

// One per thread: it keeps the frame's working images between frames.
class FrameDetector : public FrameWorker {
 public:
  // background: the stack background (negated for invert), or null for the spatial one.
  FrameDetector(const DetectorSettings& settings, const Image* background);

  // Detects the particles of frame (which becomes the remainder), in scan order of their
  // positions (by y, then x).
  void detect(Image& frame, std::vector<Particle>& out) override;

  // The remainder of the last frame and its smoothed form (for the calibration).
  const Image& remainder() const { return *remainder_; }
  const Image& smoothed() const { return smoothed_; }

 private:
  void subtract_background(Image& frame);
  bool local_maximum(std::int32_t x, std::int32_t y, float threshold) const;
  void find_maxima(std::vector<std::int64_t>& peaks);
  void keep_separated(std::vector<std::int64_t>& peaks);
  Particle refine(std::int64_t peak) const;
  void row_runs(const float* row, std::int32_t width);
  void label_regions();
  std::int32_t find_root(std::int32_t run);
  std::int32_t area(std::int64_t peak);

  // The pixels of the smoothed image above the threshold, as runs along the rows joined
  // into regions (union-find): the candidates are searched in them, the areas are theirs.
  struct Run {
    std::int32_t x0, x1;  // first and last pixel
    std::int32_t parent;  // a run of the same region, the root holds the size
    std::int32_t size;    // pixels of the region, at its root
  };
  std::vector<Run> runs_;
  std::vector<std::int32_t> row_first_;  // runs of row y: [row_first_[y], row_first_[y + 1])
  std::vector<std::uint8_t> mask_;       // of one row

  DetectorSettings s_;
  const Image* background_;
  std::vector<float> kernel_;
  std::vector<float> edge_x_, edge_y_;  // the threshold's factor near the edges
  const Image* remainder_ = nullptr;
  Image smoothed_, scratch_, scratch2_, spatial_;
  std::vector<std::int32_t> cell_first_, cell_next_;  // the kept peaks by cell: first, next (-1: none)
  std::vector<std::pair<float, std::int64_t>> candidates_;
  std::vector<std::int64_t> peaks_;
  std::vector<float> work_;
  mutable std::vector<double> wx_, wy_;  // the refinement's window weights
  mutable std::vector<float> fx_, fdx_;   // along x: the weights, and times the offset
};

}  // namespace trajid::detection
