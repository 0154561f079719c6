#pragma once
// The centroids of some frames of a recording in a CentroidGrid, each frame looked up by
// its number: what the chains of centroids and the paths followed through the frames
// search.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "data/centroid_grid.h"
#include "data/run_data.h"

namespace trajid {

class FrameGrid {
 public:
  // Empties the grid, keeping room for the centroids numbered up to highest.
  void clear(std::int32_t highest);
  // Adds frame t, whose centroids are numbered first, first + 1, ... (from 1) and lie at
  // points; frames in ascending order.
  void add_frame(std::int64_t t, std::int32_t first, std::span<const Point> points);
  // Empties the grid and adds every frame of the centroid table.
  void add_table(const CentroidTable& centroids);

  // Frame t; null when it was not added or holds no centroid.
  const CentroidGrid::Frame* frame(std::int64_t t) const;
  const CentroidGrid& grid() const { return grid_; }

  // The centroid of the frame nearest to `at` closer than r (its number, 0 for none), and
  // its distance in dist. Of two as near, the first visited.
  std::int32_t nearest(const CentroidGrid::Frame& frame, Point at, float r, float& dist) const;

 private:
  CentroidGrid grid_;
  std::vector<std::pair<std::int64_t, std::int32_t>> first_of_frame_;  // frame, its first centroid
};

}  // namespace trajid
