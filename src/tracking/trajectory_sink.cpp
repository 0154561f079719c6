#include "tracking/trajectory_sink.h"

namespace trajid {

std::int32_t TrajectorySink::accept(const CandidateStore& candidates, std::int32_t n) {
  candidates.path(centroids_, n, accepted_);
  return append(accepted_);
}

std::int32_t TrajectorySink::append(std::span<const PathPoint> path) {
  const std::int32_t k = reals_.append(limits_, path);
  for (const PathPoint& p : path)
    if (p.centroid > 0) claim(p.centroid);
  consumer_.accept(reals_, k);
  return k;
}

}  // namespace trajid
