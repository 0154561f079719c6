#pragma once
// The motion of a recording as the assignment linker measures it from the centroids alone:
// how far particles move from frame to frame against how far apart they are, a drift
// field, how much of a particle's next step its last steps predict, and how widely the
// steps spread about that prediction.
#include <array>
#include <cstdint>
#include <span>
#include <algorithm>
#include <string>
#include <vector>

#include "data/centroid_grid.h"
#include "data/run_data.h"

namespace trajid {

// The mean step (pixels a frame) over the field, on a grid of square cells; a cell with
// too few steps takes the mean of all.
class DriftField {
 public:
  DriftField() = default;
  // One value for the whole field.
  explicit DriftField(Point mean) : mean_(mean) {}
  // The mean of the steps (dx, dy between successive frames, at the position they start
  // from) in cells of side `side` over [x0, x0 + side * nx) x [y0, ...); cells with fewer
  // than min_steps keep the mean of all steps.
  static DriftField measure(std::span<const Point> at, std::span<const Point> step, double side, std::int32_t min_steps);

  Point at(Point p) const;
  Point mean() const { return mean_; }
  std::int32_t cells() const { return nx_ * ny_; }

 private:
  std::size_t cell_index(Point p) const;

  Point mean_{0.0f, 0.0f};
  double x0_ = 0.0, y0_ = 0.0, inv_side_ = 0.0;
  std::int32_t nx_ = 0, ny_ = 0;
  std::vector<Point> cell_;
};

// What the displacements between centroids of successive frames show, before anything is
// linked: compared with the displacements between random points of the same density,
// the excess of near pairs is the particles' own steps.
struct PairMeasure {
  double spacing = 0.0;     // median distance of a centroid to its nearest neighbour in its frame, px
  double step95 = 0.0;      // radius about the drift holding 95 % of the excess pairs, px
  double step99 = 0.0;      // ... 99 %
  double explained = 0.0;   // excess pairs per centroid: the share that has a partner
  Point drift{0.0f, 0.0f};  // the mean displacement of the excess pairs, px a frame
  std::int64_t centroids = 0;  // centroids whose pairs were counted
};

// The frames of the analysed window, each in the grid, with its first centroid.
struct WindowFrames {
  const CentroidTable& centroids;
  const FrameIndex& frames;
  const CentroidGrid& grid;
  std::int64_t first_frame = 0, last_frame = -1;

  FrameRange range(std::int64_t t) const { return frames.range(t); }
  const CentroidGrid::Frame* cells(std::int64_t t) const {
    const FrameRange r = frames.range(t);
    return r.empty() ? nullptr : grid.frame_from(r.first);
  }
};

PairMeasure measure_pairs(const WindowFrames& window);

// A position predicted, with the spread about it (per axis, px).
struct Prediction {
  Point at;
  double sigma;
};

// The model the assignment links a frame with. A trajectory's next step is predicted as
// the drift where it is plus a weighted sum of its last steps' departures from the drift:
// weights near (1) continue a steady motion, (2, -1) a turning or speeding one, smaller
// ones average out the noise, and none at all is diffusion.
struct LinkModel {
  static constexpr std::int32_t kOrders = 5;  // last steps a prediction may use
  DriftField drift;
  std::int32_t order = 0;  // steps the prediction uses at most; 0: the drift alone
  // weights[j - 1][i]: for a prediction from j steps, the weight of the (i + 1)-th last one
  std::array<std::array<double, kOrders>, kOrders> weights{};
  // per axis, the spread of a step about a prediction from j steps (j - 1)
  std::array<double, kOrders> sigma_by_order{};
  double sigma_start = 1.0;  // per axis, the spread of a step about the drift alone, px
  double gate = 4.0;         // a link reaches at most gate x sigma

  // The steps a prediction uses for a trajectory that has made `steps` of them.
  std::int32_t steps_used(std::int64_t steps) const {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(steps, 0, order));
  }
  // The spread of a step predicted from j steps (0: from the drift alone).
  double sigma(std::int32_t j) const { return j == 0 ? sigma_start : sigma_by_order[static_cast<std::size_t>(j - 1)]; }
  // How much of a step the steps before it carry on: the weights summed (0 to 1).
  double persistence(std::int32_t j) const {
    double sum = 0.0;
    for (std::int32_t i = 0; i < j; ++i) sum += weights[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)];
    return std::clamp(sum, 0.0, 1.0);
  }
  double persistence() const { return persistence(order); }
  double sigma_track() const { return order == 0 ? sigma_start : sigma(order); }

  // How the spread of a prediction grows with the frames ahead: growth[a - 1] for a frames,
  // relative to one (measured on the trajectories; a random walk's sqrt(a) and a steady
  // motion's a mixed by the persistence where not measured).
  static constexpr std::int32_t kAhead = 8;
  std::array<double, kAhead> growth{};
  bool growth_measured = false;

  // The last steps of a trajectory, most recent first, pixels a frame.
  using RecentSteps = std::array<Point, kOrders>;
  // Where a trajectory whose last point is p and whose last `count` steps are `recent` is
  // expected `ahead` frames later (backwards: before, the steps given run backwards): each
  // step the drift plus the weighted sum of the steps before (those predicted included)
  // less the drift.
  Prediction predict(Point p, const RecentSteps& recent, std::int32_t count, std::int64_t ahead, bool backwards) const;
};

// What the links of a linking pass show, as the next pass's model.
struct TrackMeasure {
  LinkModel model;
  double noise = 0.0;          // per axis, the positions' noise from third differences, px
  double step_median = 0.0;    // median step, px a frame
  std::int64_t links = 0;      // links the measure rests on
};

// Each track as the centroid numbers of its points (successive points in later frames,
// not always the next one).
TrackMeasure measure_tracks(const CentroidTable& centroids, const std::vector<std::vector<std::int32_t>>& tracks,
                            const LinkModel& previous, double field_width, double field_height);

}  // namespace trajid
