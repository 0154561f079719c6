#pragma once
// Where every linker puts the trajectories it decides on: the real-trajectory store (each
// trajectory appended as one row, its imaginary points made permanent), the claims on
// the loaded centroids, and the hand-off to the consumer, one trajectory at a time and
// in the order appended.
//
// The sink is the only place a centroid is claimed or set free again. It keeps the status
// table and the index of the free centroids (a CentroidGrid in which a claimed centroid is
// set aside, made when first asked for) in step, so that every test and every look-up
// sees the same claims.
#include <cstdint>
#include <span>
#include <vector>

#include "data/centroid_grid.h"
#include "data/run_data.h"

namespace trajid {

class TrajectorySink {
 public:
  // Keeps references to the run's tables and the consumer.
  TrajectorySink(RunData& data, const StoreLimits& limits, RealTrajectoryConsumer& consumer)
      : centroids_(data.centroids),
        frames_(data.frames),
        reals_(data.reals),
        status_(data.status),
        limits_(limits),
        consumer_(consumer) {}

  // Candidate n of the store becomes the next real trajectory: appended, its loaded
  // centroids claimed, handed to the consumer. Returns its number.
  std::int32_t accept(const CandidateStore& candidates, std::int32_t n);

  // The path becomes the next real trajectory: appended (each imaginary point a new
  // permanent one), its loaded centroids (free until then) claimed, handed to the
  // consumer. Consecutive points lie in consecutive frames. At most MAX_TRAJ_LENGTH
  // points. Returns its number.
  std::int32_t append(std::span<const PathPoint> path);

  // A linker that holds a trajectory back before it appends it (to join it to others
  // after the search) holds its centroids at once, so that every later test passes them
  // by. It may release a held centroid again, and appends the path with append_held,
  // every loaded centroid of it held.
  void hold(std::int32_t c) { claim(c); }
  void release(std::int32_t c);
  std::int32_t append_held(std::span<const PathPoint> path);

  // The claims on the loaded centroids.
  const CentroidStatus& status() const { return status_; }
  // The free centroids of every frame, a claimed one set aside: made from the claims the
  // first time it is asked for, then kept in step by every claim and release.
  const CentroidGrid& free_centroids();
  // The free centroid of frame t nearest to at, at a distance below tol (the smaller x,
  // then the smaller number, among equals); 0 when there is none.
  std::int32_t nearest_free(std::int64_t t, Point at, double tol);
  // Frees the index once its look-ups are done (the next one makes it again).
  void drop_free_centroids();

  const CentroidTable& centroids() const { return centroids_; }
  const RealTrajectoryStore& reals() const { return reals_; }
  const StoreLimits& limits() const { return limits_; }

 private:
  void claim(std::int32_t c);

  const CentroidTable& centroids_;
  const FrameIndex& frames_;
  RealTrajectoryStore& reals_;
  CentroidStatus& status_;
  StoreLimits limits_;
  RealTrajectoryConsumer& consumer_;
  CentroidGrid free_;
  bool indexed_ = false;             // free_ is made
  std::vector<PathPoint> accepted_;  // the candidate being accepted
};

}  // namespace trajid
