#pragma once
// The centroids of each frame in a uniform grid of square cells, so that those that may
// lie within a disc are found without walking the whole frame. A frame's grid spans the
// bounding box of its centroids with about two centroids to a cell; the cells hold the
// centroids' coordinates beside their numbers (ascending within a cell), so that a visit
// reads one run of memory per row of cells. The candidate scan of the search, the chains
// of the parameter suggestion and the paths the local velocities follow beyond a
// trajectory's ends all look centroids up through it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/run_data.h"

namespace trajid {

// A region a test may accept centroids in: a centroid at a distance below radius from the
// centre may pass; a NaN or negative radius: none.
struct Disc {
  Point centre;
  float radius;
};

class CentroidGrid {
 public:
  // A centroid in a cell; number is negative once the centroid is set aside.
  struct Entry {
    float x, y;
    std::int32_t number;
  };
  // The cells of one frame: gx by gy cells of side 1/inv_side from (x0, y0). The cells'
  // entries lie in the frame's own range of centroid numbers, cell k holding entries
  // first + cell_start[base + k] .. first + cell_start[base + k + 1] - 1.
  struct Frame {
    std::int32_t first = 0, last = -1;
    double x0 = 0.0, y0 = 0.0, inv_side = 1.0;
    std::int32_t gx = 1, gy = 1;
    std::size_t base = 0;
  };

  // Empties the grid, keeping room for the centroids numbered up to highest.
  void clear(std::int32_t highest = 0);
  // Adds the frame whose centroids are numbered first, first + 1, ... (first from 1) and
  // lie at points. Frames are added in ascending order of their numbers; a centroid with
  // a non-finite coordinate is in no cell, an empty frame adds nothing.
  void add_frame(std::int32_t first, std::span<const Point> points);
  // Empties the grid and adds every frame of the centroid table, whose list is ordered by
  // frame (each run of equal frame numbers is one frame); calls on_frame(frame number,
  // first centroid) for each.
  template <class F>
  void add_table(const CentroidTable& centroids, F&& on_frame);
  // The frame whose first centroid is first; null when no frame starts there.
  const Frame* frame_from(std::int32_t first) const;

  // Calls f(entry) for every centroid of the frame, not set aside, that may lie within the
  // disc: every one a test of the distance in 32-bit floats puts inside, and a few just
  // outside (the disc is enlarged by a margin that covers the rounding). Row by row, in
  // ascending numbers within a cell. Nothing for a disc with a non-finite centre or a
  // radius that is NaN or negative.
  template <class F>
  void visit(const Frame& g, const Disc& d, F&& f) const;
  // Whether visit offers a centroid at (x, y) for the disc.
  static bool may_hold(const Disc& d, float x, float y) {
    return d.radius >= 0.0f && within(x, y, d.centre.x, d.centre.y, reach(d.radius));
  }

  // Sets loaded centroid c aside: visit skips it from then on.
  void set_aside(std::int32_t c);
  // Puts loaded centroid c back after set_aside: visit offers it again.
  void put_back(std::int32_t c);

 private:
  // A centroid outside this bound lies at a distance the float test computes as at least
  // the radius: the relative error of the computed distance is a few units in 1e-7.
  static double reach(float radius) { return static_cast<double>(radius) * 1.001 + 1e-3; }
  static bool within(float x, float y, double cx, double cy, double reach) {
    const double dx = static_cast<double>(x) - cx;
    const double dy = static_cast<double>(y) - cy;
    return dx * dx + dy * dy <= reach * reach;
  }
  static std::int32_t cell_along(double v, double origin, double inv_side, std::int32_t cells) {
    const double k = std::floor((v - origin) * inv_side);
    return static_cast<std::int32_t>(std::clamp(k, 0.0, static_cast<double>(cells - 1)));
  }
  static void size_cells(Frame& g, std::span<const Point> points);
  const Frame* frame_holding(std::int32_t c) const;
  void sort_into_cells(const Frame& g, std::span<const Point> points);
  // Calls f(entry) for every entry of every cell the square of half-side reach around
  // (cx, cy) touches.
  template <class F>
  void for_cells(const Frame& g, double cx, double cy, double reach, F&& f) const;

  std::vector<Frame> frames_;    // in ascending numbers
  mutable std::size_t hint_ = 0;  // the frame of the last look-up
  std::vector<std::int32_t> cell_start_;
  // Entries in the centroids' own numbering: entry i belongs to the frame of centroid i.
  std::vector<Entry> entries_;
  // The entry of each centroid; 0: in no cell.
  std::vector<std::int32_t> entry_of_;
  std::vector<std::int32_t> cell_of_, fill_;  // scratch of add_frame
};

template <class F>
void CentroidGrid::for_cells(const Frame& g, double cx, double cy, double reach, F&& f) const {
  const std::int32_t x_from = cell_along(cx - reach, g.x0, g.inv_side, g.gx);
  const std::int32_t x_to = cell_along(cx + reach, g.x0, g.inv_side, g.gx);
  const std::int32_t y_from = cell_along(cy - reach, g.y0, g.inv_side, g.gy);
  const std::int32_t y_to = cell_along(cy + reach, g.y0, g.inv_side, g.gy);
  // The cells of a row are consecutive: one run of entries. The runs of a few rows are
  // found first and their entries fetched ahead, so that the memory accesses overlap.
  constexpr std::int32_t kRows = 8;
  for (std::int32_t from = y_from; from <= y_to; from += kRows) {
    const std::int32_t rows = std::min(kRows, y_to - from + 1);
    std::size_t begin[kRows], end[kRows];
    for (std::int32_t k = 0; k < rows; ++k) {
      const std::size_t row = g.base + static_cast<std::size_t>(from + k) * static_cast<std::size_t>(g.gx);
      begin[k] = static_cast<std::size_t>(g.first + cell_start_[row + static_cast<std::size_t>(x_from)]);
      end[k] = static_cast<std::size_t>(g.first + cell_start_[row + static_cast<std::size_t>(x_to) + 1]);
    }
    for (std::int32_t k = 0; k < rows; ++k)
      if (begin[k] < end[k]) __builtin_prefetch(&entries_[begin[k]]);
    for (std::int32_t k = 0; k < rows; ++k)
      for (std::size_t i = begin[k]; i < end[k]; ++i) f(entries_[i]);
  }
}

template <class F>
void CentroidGrid::add_table(const CentroidTable& centroids, F&& on_frame) {
  const std::int32_t total = centroids.total_no_centroids;
  clear(total);
  std::vector<Point> points;
  for (std::int32_t first = 1; first <= total;) {
    std::int32_t last = first;
    while (last < total && centroids.frame_of_centroid(last + 1) == centroids.frame_of_centroid(first)) ++last;
    points.clear();
    for (std::int32_t c = first; c <= last; ++c) points.push_back(centroids.point(c));
    add_frame(first, points);
    on_frame(centroids.frame_of_centroid(first), first);
    first = last + 1;
  }
}

template <class F>
void CentroidGrid::visit(const Frame& g, const Disc& d, F&& f) const {
  if (!(d.radius >= 0.0f) || !std::isfinite(d.centre.x) || !std::isfinite(d.centre.y)) return;
  const double r = reach(d.radius);
  const double cx = d.centre.x, cy = d.centre.y;
  for_cells(g, cx, cy, r, [&](const Entry& e) {
    if (e.number > 0 && within(e.x, e.y, cx, cy, r)) f(e);
  });
}

}  // namespace trajid
