/*
 * Records each decided trajectory: appends it to the real-trajectory store, marks its loaded
 * centroids claimed in the status table, then passes the store and the new number to the consumer.
 * accept and append claim while appending, while hold, release and append_held let a caller claim
 * first and have the claims checked at append. The free-centroid grid is built from the status
 * table on first use, then updated by every claim and release until dropped; nearest_free searches
 * it.
 */
#include "tracking/trajectory_sink.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/fatal.h"

namespace trajid {

std::int32_t TrajectorySink::accept(const CandidateStore& candidates, std::int32_t n) {
  // Fills accepted_ with the path of candidate n; the vector is reused from call to call.
  candidates.path(centroids_, n, accepted_);
  return append(accepted_);
}

std::int32_t TrajectorySink::append(std::span<const PathPoint> path) {
  const std::int32_t k = reals_.append(limits_, path);
  // Only positive numbers are loaded centroids; claim ends the run on one already claimed, so no
  // centroid enters two trajectories.
  for (const PathPoint& p : path)
    if (p.centroid > 0) claim(p.centroid);
  consumer_.accept(reals_, k);
  return k;
}

std::int32_t TrajectorySink::append_held(std::span<const PathPoint> path) {
  // Nothing is claimed here, so a centroid released after hold and still on the path is caught
  // before the store is touched.
  for (const PathPoint& p : path)
    if (p.centroid > 0 && !status_.claimed(p.centroid))
      fatal("internal error: centroid " + std::to_string(p.centroid) + " appended without being held");
  const std::int32_t k = reals_.append(limits_, path);
  consumer_.accept(reals_, k);
  return k;
}

void TrajectorySink::claim(std::int32_t c) {
  if (status_.claimed(c)) fatal("internal error: centroid " + std::to_string(c) + " claimed twice");
  status_.status_centroid(c) = STATUS_IN_REAL_TRAJ;
  // Before the grid is built there is nothing to update; free_centroids builds it from the claims.
  if (indexed_) free_.set_aside(c);
}

void TrajectorySink::release(std::int32_t c) {
  if (!status_.claimed(c)) fatal("internal error: centroid " + std::to_string(c) + " released but not held");
  status_.status_centroid(c) = STATUS_FREE;
  if (indexed_) free_.put_back(c);
}

const CentroidGrid& TrajectorySink::free_centroids() {
  if (!indexed_) {
    free_.add_table(centroids_, [](std::int64_t, std::int32_t) {});
    for (std::int32_t c = 1; c <= centroids_.total_no_centroids; ++c)
      if (status_.claimed(c)) free_.set_aside(c);
    indexed_ = true;
  }
  return free_;
}

void TrajectorySink::drop_free_centroids() {
  // An empty grid frees the old one's memory; the next free_centroids rebuilds from the current
  // claims.
  free_ = CentroidGrid();
  indexed_ = false;
}

std::int32_t TrajectorySink::nearest_free(std::int64_t t, Point at, double tol) {
  const CentroidGrid& grid = free_centroids();
  const FrameRange r = frames_.range(t);
  // The grid frame is found from the frame's first centroid; an empty frame or a missing grid
  // frame gives 0.
  const CentroidGrid::Frame* g = r.empty() ? nullptr : grid.frame_from(r.first);
  if (!g) return 0;
  std::int32_t best = 0;
  // Starting at tol with a strict d < best_d keeps a centroid at exactly tol out, since a tie also
  // needs best != 0.
  double best_d = tol;
  float best_x = 0.0f;
  // the disc in floats reaches a little beyond tol: the test in doubles decides
  const float radius =
      tol <= std::numeric_limits<float>::max() ? static_cast<float>(tol) : std::numeric_limits<float>::infinity();
  grid.visit(*g, {at, radius}, [&](const CentroidGrid::Entry& e) {
    const double d = std::hypot(static_cast<double>(e.x) - at.x, static_cast<double>(e.y) - at.y);
    // Two entries at equal distance with x 3 and 5: the one at x 3 wins, whichever is visited
    // first.
    const bool tie = best != 0 && d == best_d && (e.x < best_x || (e.x == best_x && e.number < best));
    if (d < best_d || tie) {
      best = e.number;
      best_d = d;
      best_x = e.x;
    }
  });
  return best;
}

}  // namespace trajid
