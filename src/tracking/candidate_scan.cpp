/*
 * Decides which centroids of a frame a test is tried on. build records the tables, the sink's
 * claim status and, unless the scan is literal, the sink's grid of free centroids. candidates and
 * offers then read only those. Both fall back to the frame's whole numbered range when some disc
 * has no finite bound. Otherwise they collect what the grid's visit yields for each disc.
 */
#include "tracking/candidate_scan.h"

#include <algorithm>
#include <cmath>

#include "common/fatal.h"

namespace trajid {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A disc with no finite bound: the whole frame is offered.
bool unbounded(std::span<const Disc> discs) {
  for (const Disc& d : discs)
    if (!finite(d.centre) || std::isinf(d.radius)) return true;
  return false;
}

}  // namespace

void CandidateScan::build(const CentroidTable& centroids, const FrameIndex& frames, TrajectorySink& sink,
                          bool literal) {
  centroids_ = &centroids;
  frames_ = &frames;
  status_ = &sink.status();
  literal_ = literal;
  // The literal scan keeps no grid. The indexed branches dereference grid_, so they are reached
  // only when literal_ is false.
  grid_ = literal ? nullptr : &sink.free_centroids();
}

const CentroidGrid::Frame* CandidateScan::grid_of(std::int64_t t) const {
  const FrameRange r = frames_->range(t);
  return r.empty() ? nullptr : grid_->frame_from(r.first);
}

void CandidateScan::whole_frame(std::int64_t t, std::int32_t start, std::vector<std::int32_t>& out) const {
  const FrameRange r = frames_->range(t);
  for (std::int32_t c = std::max(start, r.first); c <= r.last; ++c) out.push_back(c);
}

void CandidateScan::candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs,
                               std::vector<std::int32_t>& out) const {
  out.clear();
  if (frames_->range(t).empty()) return;
  // A disc with a non-finite centre or radius bounds nothing, so the whole frame from start on is
  // offered, as in the literal scan.
  if (literal_ || unbounded(discs)) return whole_frame(t, start, out);
  const CentroidGrid::Frame* g = grid_of(t);
  if (!g) return;
  for (const Disc& d : discs)
    grid_->visit(*g, d, [&](const CentroidGrid::Entry& e) {
      if (e.number >= start) out.push_back(e.number);
    });
  std::sort(out.begin(), out.end());
  // Overlapping discs can yield one centroid twice. Sorting first lets std::unique drop the
  // repeats, which can only occur with several discs.
  if (discs.size() > 1) out.erase(std::unique(out.begin(), out.end()), out.end());
}

void CandidateScan::offers(std::int64_t t, std::span<const Disc> discs, std::vector<Offer>& out) const {
  out.clear();
  const FrameRange r = frames_->range(t);
  if (r.empty()) return;
  if (literal_) fatal("internal error: offers asked of the literal scan");
  if (unbounded(discs)) {
    for (std::int32_t c = r.first; c <= r.last; ++c)
      if (!status_->claimed(c)) out.push_back({c, centroids_->point(c)});
    return;
  }
  const CentroidGrid::Frame* g = grid_of(t);
  if (!g) return;
  for (std::size_t k = 0; k < discs.size(); ++k)
    grid_->visit(*g, discs[k], [&](const CentroidGrid::Entry& e) {
      // each centroid once: one in an earlier disc is there already
      for (std::size_t j = 0; j < k; ++j)
        if (CentroidGrid::may_hold(discs[j], e.x, e.y)) return;
      out.push_back({e.number, {e.x, e.y}});
    });
}

}  // namespace trajid
