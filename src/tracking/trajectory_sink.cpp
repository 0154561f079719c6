#include "tracking/trajectory_sink.h"

#include <limits>
#include <string>

#include "common/fatal.h"

namespace trajid {

std::int32_t TrajectorySink::accept(const CandidateStore& candidates, std::int32_t n) {
  const std::int32_t traj_no = reals_.accept(limits_, candidates, n, status_);
  consumer_.accept(reals_, traj_no);
  return traj_no;
}

void TrajectorySink::check_room(std::int64_t length) const {
  if (reals_.traj_no >= limits_.TOTAL_NUMBER_REAL_TRAJS)
    fatal("more than TOTAL_NUMBER_REAL_TRAJS = " + std::to_string(limits_.TOTAL_NUMBER_REAL_TRAJS) +
          " real trajectories; raise TOTAL_NUMBER_REAL_TRAJS");
  if (length > limits_.MAX_TRAJ_LENGTH || length < 1)
    fatal("a real trajectory of " + std::to_string(length) + " points exceeds MAX_TRAJ_LENGTH = " +
          std::to_string(limits_.MAX_TRAJ_LENGTH) + "; raise MAX_TRAJ_LENGTH");
}

std::int32_t TrajectorySink::append(std::span<const PathPoint> path) {
  check_room(static_cast<std::int64_t>(path.size()));
  const auto length = static_cast<std::int32_t>(path.size());
  reals_.traj_no += 1;
  const std::int32_t k = reals_.traj_no;
  reals_.real_traj_length(k) = length;
  reals_.real_traj.start_row(k, length);
  for (std::int32_t tt = 1; tt <= length; ++tt) {
    const PathPoint& p = path[static_cast<std::size_t>(tt - 1)];
    if (p.centroid > 0) {
      reals_.real_traj(k, tt) = p.centroid;
      claim(p.centroid);
      continue;
    }
    if (reals_.real_imag_counter == std::numeric_limits<std::int32_t>::min())
      fatal("more than 2147483648 imaginary points in the real trajectories of one run; analyse fewer frames");
    reals_.real_imag_counter -= 1;
    const std::int32_t kept = reals_.real_imag_counter;
    ImaginaryStore& im = reals_.permanent_imaginary;
    im.ensure(kept);
    const std::size_t row = ImaginaryStore::row(kept);
    im.status[row] = STATUS_IMAGINARY;
    im.x[row] = p.at.x;
    im.y[row] = p.at.y;
    im.frame[row] = p.frame;
    reals_.real_traj(k, tt) = kept;
  }
  consumer_.accept(reals_, k);
  return k;
}

}  // namespace trajid
