#pragma once
// Where every linker puts the trajectories it decides on: the real-trajectory store (each
// trajectory appended as one row, its imaginary points made permanent), the claims on
// the loaded centroids, and the hand-off to the consumer, one trajectory at a time and
// in the order appended.
#include <cstdint>
#include <span>

#include "data/run_data.h"

namespace trajid {

// A point of a trajectory a linker built itself: a loaded centroid (number > 0), or an
// imaginary point (number 0) at `at` in `frame`.
struct PathPoint {
  std::int32_t centroid = 0;
  Point at{};
  std::int64_t frame = 0;
};

class TrajectorySink {
 public:
  TrajectorySink(RealTrajectoryStore& reals, CentroidStatus& status, const StoreLimits& limits,
                 RealTrajectoryConsumer& consumer)
      : reals_(reals), status_(status), limits_(limits), consumer_(consumer) {}

  // Candidate n of the store becomes the next real trajectory: appended, its loaded
  // centroids claimed, handed to the consumer. Returns its number.
  std::int32_t accept(const CandidateStore& candidates, std::int32_t n);

  // Claims loaded centroid c at once: a linker that holds trajectories back before it
  // appends them still keeps their centroids from every later test.
  void claim(std::int32_t c) { status_.status_centroid(c) = STATUS_IN_REAL_TRAJ; }
  // Sets loaded centroid c free again: a held trajectory gives it up before it is appended.
  void release(std::int32_t c) { status_.status_centroid(c) = STATUS_FREE; }

  // The path becomes the next real trajectory: appended (each imaginary point a new
  // permanent one), its loaded centroids claimed, handed to the consumer. Consecutive
  // points lie in consecutive frames. At most MAX_TRAJ_LENGTH points. Returns its number.
  std::int32_t append(std::span<const PathPoint> path);

  const RealTrajectoryStore& reals() const { return reals_; }
  const StoreLimits& limits() const { return limits_; }

 private:
  void check_room(std::int64_t length) const;

  RealTrajectoryStore& reals_;
  CentroidStatus& status_;
  StoreLimits limits_;
  RealTrajectoryConsumer& consumer_;
};

}  // namespace trajid
