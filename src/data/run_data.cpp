/*
 * Sizes the run's arrays from the parameters, estimates their memory, and keeps the two trajectory
 * stores. For one progenitor, add_imaginary numbers new imaginary points downward, store_path
 * records candidate paths and copies their imaginary points aside, and longest and path pick one
 * and rebuild it; RealTrajectoryStore::append then stores it, giving each imaginary point a
 * permanent number of its own.
 */
#include "data/run_data.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/out_file.h"
#include "data/params.h"

namespace trajid {

void memory_report(const Params& par, OutFile& console, OutFile& record) {
  static constexpr CompiledLayout<R"("")"> empty_line;
  static constexpr CompiledLayout<R"("******************* Memory Usage *********************")"> title;
  static constexpr CompiledLayout<R"("memory_required_by_largest_arrays =",F13.2," MegaBytes")"> mb;
  static constexpr CompiledLayout<R"("memory_required_by_largest_arrays =",F13.2," GigaBytes")"> gb;
  // 64-bit integer arithmetic that wraps instead of overflowing: the products and sums in
  // unsigned arithmetic, the division by 8 on the signed value, so that capacities whose
  // estimate comes out negative give a negative estimate.
  const std::uint64_t tc = static_cast<std::uint64_t>(par.TOTAL_NUMBER_OF_CENTROIDS);
  // The 32-bit counts are widened to signed 64 bits first, so a negative one sign-extends: -1
  // becomes 2^64 - 1 and acts as -1 in the wrapping sums.
  const std::uint64_t rt = static_cast<std::uint64_t>(static_cast<std::int64_t>(par.TOTAL_NUMBER_REAL_TRAJS));
  const std::uint64_t ml = static_cast<std::uint64_t>(static_cast<std::int64_t>(par.MAX_TRAJ_LENGTH));
  const std::uint64_t nf = static_cast<std::uint64_t>(static_cast<std::int64_t>(par.number_of_frames_to_analyze));
  const std::int64_t bits = static_cast<std::int64_t>((5 * tc + 3 * rt * ml + 10 * nf) * 64);
  // With TOTAL_NUMBER_OF_CENTROIDS = -1 and the rest 0, the product reads -320 as signed and this
  // gives -40 bytes.
  const std::int64_t bytes = bits / 8;
  const float megabytes = static_cast<float>(bytes) / 1000000.0f;
  const float gigabytes = megabytes / 1000.0f;

  record.line(title);
  console.line(empty_line);
  console.line(mb, megabytes);
  record.line(empty_line);
  record.line(mb, megabytes);
  console.line(gb, gigabytes);
  console.line(empty_line);
  record.line(gb, gigabytes);
  record.line(empty_line);
}

// Braced initialization fills StoreLimits by position, so this order must match the order of its
// members.
StoreLimits store_limits(const Params& par) {
  return {par.max_no_of_cand_traj_allowed, par.MAX_CAND_TRAJ, par.MAX_TRAJ_LENGTH, par.TOTAL_NUMBER_REAL_TRAJS};
}

void allocate_run_data(const Params& par, RunData& data) {
  const std::int64_t tc = par.TOTAL_NUMBER_OF_CENTROIDS;
  const std::int64_t rt = par.TOTAL_NUMBER_REAL_TRAJS;
  const std::int64_t ml = par.MAX_TRAJ_LENGTH;
  const std::int64_t mc = par.MAX_CAND_TRAJ;
  const std::int64_t nf = par.number_of_frames_to_analyze;
  auto is = [](const char* name, std::int64_t value) { return std::string(name) + " = " + std::to_string(value); };
  const std::string by_tc = is("TOTAL_NUMBER_OF_CENTROIDS", tc);
  const std::string by_rt = is("TOTAL_NUMBER_REAL_TRAJS", rt);
  const std::string by_mc = is("MAX_CAND_TRAJ", mc);
  const std::string by_nf = is("number_of_frames_to_analyze", nf);
  CentroidTable& ct = data.centroids;
  // Candidate rows run from -1 to MAX_CAND_TRAJ, with columns up to MAX_TRAJ_LENGTH + 10, the
  // longest path store_path accepts; real trajectories get MAX_TRAJ_LENGTH columns, the bound
  // append checks.
  data.candidates.cand_traj.allocate("cand_traj", -1, mc, 1, ml + 10, false, by_mc + " and " + is("MAX_TRAJ_LENGTH", ml));
  data.reals.real_traj.allocate("real_traj", 1, rt, 1, ml, by_rt + " and " + is("MAX_TRAJ_LENGTH", ml));
  ct.x.allocate("x", 0, tc, false, by_tc);
  ct.y.allocate("y", 0, tc, false, by_tc);
  data.status.status_centroid.allocate("status_centroid", 0, tc, false, by_tc);
  ct.frame_of_centroid.allocate("frame_of_centroid", 0, tc, false, by_tc);
  data.candidates.cand_traj_length.allocate("cand_traj_length", -1, mc, true, by_mc);
  data.averages.traj_average_speed.allocate("traj_average_speed", 1, rt, true, by_rt);
  data.averages.traj_average_angle.allocate("traj_average_angle", 1, rt, true, by_rt);
  data.reals.real_traj_length.allocate("real_traj_length", 1, rt, true, by_rt);
  ct.centroid_label.allocate("centroid_label", -1, tc, false, by_tc);
  data.frames.number_of_centroids_in_frame.allocate("number_of_centroids_in_frame", 1, nf, true, by_nf);
  data.frames.first_centroid_in_frame.allocate("first_centroid_in_frame", 1, nf, true, by_nf);
  data.frames.last_centroid_in_frame.allocate("last_centroid_in_frame", 1, nf, true, by_nf);
  data.coverage.covered_area.allocate("covered_area", 1, nf, true, by_nf);
  data.coverage.Relative_Particle_Concentration.allocate("Relative_Particle_Concentration", 1, nf, true, by_nf);
  data.coverage.solids_area_fraction.allocate("solids_area_fraction", 1, nf, true, by_nf);
  data.reals.bind(ct);
}

// Any frame outside the 32-bit range ends the run as an internal error instead of being truncated.
std::int32_t frame_of_kept_point(std::int64_t frame) {
  if (frame < std::numeric_limits<std::int32_t>::min() || frame > std::numeric_limits<std::int32_t>::max())
    fatal("internal error: imaginary point of a real trajectory in frame " + std::to_string(frame));
  return static_cast<std::int32_t>(frame);
}

// Only lengths 1 to cand_traj_count are zeroed; kept_first_ stays, since store_path rewrites each
// candidate's entry, and the temporary store and imag_counter are not touched.
void CandidateStore::clear() {
  for (std::int32_t n = 1; n <= cand_traj_count; ++n) cand_traj_length(n) = 0;
  cand_traj_count = 0;
  kept_x_.clear();
  kept_y_.clear();
  kept_frame_.clear();
}

// Each call takes the number one below the previous one; ensure grows the temporary store to that
// number before its row is written.
std::int32_t CandidateStore::add_imaginary(Point at, std::int64_t frame, std::int32_t status) {
  imag_counter -= 1;
  const std::int32_t ci = imag_counter;
  ImaginaryStore& im = temporary_imaginary;
  im.ensure(ci);
  const std::size_t row = ImaginaryStore::row(ci);
  im.x[row] = at.x;
  im.y[row] = at.y;
  im.frame[row] = frame;
  im.status[row] = status;
  return ci;
}

bool CandidateStore::store_path(const StoreLimits& limits, std::int32_t p, std::int32_t first_desc,
                                const std::vector<std::int32_t>& cc_at, std::int32_t length) {
  // Storing stops with false, not fatal, once the count exceeds max_candidates_allowed: with 5
  // allowed, the call at count 5 still stores a sixth.
  if (cand_traj_count > limits.max_candidates_allowed) return false;
  if (cand_traj_count >= limits.MAX_CAND_TRAJ)
    fatal("more than MAX_CAND_TRAJ = " + std::to_string(limits.MAX_CAND_TRAJ) +
          " candidate trajectories for one progenitor; raise MAX_CAND_TRAJ");
  const std::int32_t n = cand_traj_count + 1;
  if (static_cast<std::int64_t>(length) > static_cast<std::int64_t>(limits.MAX_TRAJ_LENGTH) + 10)
    fatal("a candidate trajectory of " + std::to_string(length) + " points exceeds MAX_TRAJ_LENGTH + 10 = " +
          std::to_string(static_cast<std::int64_t>(limits.MAX_TRAJ_LENGTH) + 10) + "; raise MAX_TRAJ_LENGTH");
  cand_traj_count = n;
  cand_traj_length(n) = length;
  cand_traj(n, 1) = p;
  cand_traj(n, 2) = first_desc;
  // kept_first_[n] marks where candidate n's imaginary copies begin in the kept vectors.
  if (kept_first_.size() <= static_cast<std::size_t>(n)) kept_first_.resize(static_cast<std::size_t>(n) + 1);
  kept_first_[static_cast<std::size_t>(n)] = kept_x_.size();
  // Positions 1 and 2 hold the progenitor and first descendant; from 3 on cc_at is read at index
  // k, so it needs length + 1 entries or at throws. Imaginary points are copied in path order, the
  // order path reads them back.
  for (std::int32_t k = 3; k <= length; ++k) {
    const std::int32_t c = cc_at.at(static_cast<std::size_t>(k));
    cand_traj(n, k) = c;
    if (c < 0) {
      const std::size_t row = imaginary_row(c);
      kept_x_.push_back(temporary_imaginary.x[row]);
      kept_y_.push_back(temporary_imaginary.y[row]);
      kept_frame_.push_back(temporary_imaginary.frame[row]);
    }
  }
  return true;
}

// Only a strictly longer candidate replaces the chosen one, so lengths 4, 7, 7 give 2.
std::int32_t CandidateStore::longest() const {
  if (cand_traj_count == 0) return 0;
  std::int32_t chosen = 1;
  for (std::int32_t n = 2; n <= cand_traj_count; ++n)
    if (cand_traj_length(n) > cand_traj_length(chosen)) chosen = n;
  return chosen;
}

// Each negative number takes the next kept copy from first_kept_imaginary(n) on and comes out with
// centroid 0.
void CandidateStore::path(const CentroidTable& centroids, std::int32_t n, std::vector<PathPoint>& out) const {
  out.clear();
  std::size_t kept = first_kept_imaginary(n);
  for (std::int32_t k = 1; k <= cand_traj_length(n); ++k) {
    const std::int32_t c = cand_traj(n, k);
    if (c > 0) {
      out.push_back({c, centroids.point(c), centroids.frame_of_centroid(c)});
    } else {
      if (c == 0) fatal("internal error: centroid 0 on candidate " + std::to_string(n));
      out.push_back({0, kept_point(kept), kept_frame(kept)});
      ++kept;
    }
  }
}

// Both limits are checked before anything is written; std::max keeps a negative MAX_TRAJ_LENGTH
// from wrapping in the size_t comparison.
std::int32_t RealTrajectoryStore::append(const StoreLimits& limits, std::span<const PathPoint> path) {
  if (traj_no >= limits.TOTAL_NUMBER_REAL_TRAJS)
    fatal("more than TOTAL_NUMBER_REAL_TRAJS = " + std::to_string(limits.TOTAL_NUMBER_REAL_TRAJS) +
          " real trajectories; raise TOTAL_NUMBER_REAL_TRAJS");
  if (path.size() > static_cast<std::size_t>(std::max(limits.MAX_TRAJ_LENGTH, 0)))
    fatal("a real trajectory of " + std::to_string(path.size()) +
          " points exceeds MAX_TRAJ_LENGTH = " + std::to_string(limits.MAX_TRAJ_LENGTH) + "; raise MAX_TRAJ_LENGTH");
  if (path.empty()) fatal("internal error: a real trajectory without points");
  const auto length = static_cast<std::int32_t>(path.size());
  traj_no += 1;
  const std::int32_t k = traj_no;
  real_traj_length(k) = length;
  real_traj.start_row(k, length);
  for (std::int32_t tt = 1; tt <= length; ++tt) {
    const PathPoint& p = path[static_cast<std::size_t>(tt - 1)];
    // Anything not positive, such as the centroid 0 path gives imaginary points, gets the next
    // lower real_imag_counter number with its position, frame and STATUS_IMAGINARY in
    // permanent_imaginary.
    if (p.centroid > 0) {
      real_traj(k, tt) = p.centroid;
      continue;
    }
    if (real_imag_counter == std::numeric_limits<std::int32_t>::min())
      fatal("more than 2147483648 imaginary points in the real trajectories of one run; analyse fewer frames");
    real_imag_counter -= 1;
    const std::int32_t kept = real_imag_counter;
    permanent_imaginary.ensure(kept);
    const std::size_t row = ImaginaryStore::row(kept);
    permanent_imaginary.status[row] = STATUS_IMAGINARY;
    permanent_imaginary.x[row] = p.at.x;
    permanent_imaginary.y[row] = p.at.y;
    permanent_imaginary.frame[row] = p.frame;
    real_traj(k, tt) = kept;
  }
  return k;
}

}  // namespace trajid
