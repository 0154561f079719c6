#pragma once
// Where every linker puts the trajectories it decides on: the real-trajectory store (each
// trajectory appended as one row, its imaginary points made permanent), the claims on
// the loaded centroids, and the hand-off to the consumer, one trajectory at a time and
// in the order appended.
#include <cstdint>
#include <span>
#include <vector>

#include "data/run_data.h"

namespace trajid {

class TrajectorySink {
 public:
  // Keeps references to the run's tables and the consumer.
  TrajectorySink(RunData& data, const StoreLimits& limits, RealTrajectoryConsumer& consumer)
      : centroids_(data.centroids), reals_(data.reals), status_(data.status), limits_(limits), consumer_(consumer) {}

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
  const CentroidTable& centroids_;
  RealTrajectoryStore& reals_;
  CentroidStatus& status_;
  StoreLimits limits_;
  RealTrajectoryConsumer& consumer_;
  std::vector<PathPoint> accepted_;  // the candidate being accepted
};

}  // namespace trajid
