/*
 * Keeps one CentroidGrid and a list of (frame number, first centroid) pairs, so a frame number is
 * found by binary search and then queried for its nearest centroid. Frames must arrive in
 * ascending order, or the search misses them.
 */
#include "motion/frame_grid.h"

#include <algorithm>
#include <cmath>

namespace trajid {

void FrameGrid::clear(std::int32_t highest) {
  grid_.clear(highest);
  first_of_frame_.clear();
}

void FrameGrid::add_frame(std::int64_t t, std::int32_t first, std::span<const Point> points) {
  // Empty frames get no entry, so frame() returns null for them.
  if (points.empty()) return;
  grid_.add_frame(first, points);
  first_of_frame_.emplace_back(t, first);
}

void FrameGrid::add_table(const CentroidTable& centroids) {
  first_of_frame_.clear();
  grid_.add_table(centroids,
                  [&](std::int32_t frame, std::int32_t first) { first_of_frame_.emplace_back(frame, first); });
}

const CentroidGrid::Frame* FrameGrid::frame(std::int64_t t) const {
  // Centroids are numbered from 1, so (t, 0) sorts just before frame t's entry.
  const auto it = std::lower_bound(first_of_frame_.begin(), first_of_frame_.end(), std::make_pair(t, std::int32_t{0}));
  if (it == first_of_frame_.end() || it->first != t) return nullptr;
  return grid_.frame_from(it->second);
}

std::int32_t FrameGrid::nearest(const CentroidGrid::Frame& frame, Point at, float r, float& dist) const {
  std::int32_t best = 0;
  // Only centroids strictly closer than r win; with none, 0 is returned and dist becomes r.
  float best_d2 = r * r;
  grid_.visit(frame, {at, r}, [&](const CentroidGrid::Entry& e) {
    const float dx = e.x - at.x, dy = e.y - at.y;
    const float d2 = dx * dx + dy * dy;
    if (d2 < best_d2) best_d2 = d2, best = e.number;
  });
  dist = std::sqrt(best_d2);
  return best;
}

}  // namespace trajid
