#include "tracking/candidate_scan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace trajid {

namespace {

// A centroid outside this bound lies at a distance the float test computes as at least
// the radius: the relative error of the computed distance is a few units in 1e-7.
double safe_radius(float radius) { return static_cast<double>(radius) * 1.001 + 1e-3; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void CandidateScan::build(const Store& st, bool literal) {
  st_ = &st;
  literal_ = literal;
  offset_.clear();
  sx_.clear();
  sy_.clear();
  snum_.clear();
  if (literal) return;
  const std::int64_t frames = st.number_of_centroids_in_frame.hi();
  offset_.assign(static_cast<std::size_t>(frames > 0 ? frames + 1 : 1), 0);
  std::vector<std::int32_t> order;
  for (std::int64_t t = 1; t <= frames; ++t) {
    const FrameRange r = frame_range(st, t);
    order.clear();
    for (std::int32_t c = r.first; c <= r.last; ++c) {
      // a centroid with a non-finite coordinate passes no test with a finite region
      if (std::isfinite(st.x(c)) && std::isfinite(st.y(c))) order.push_back(c);
    }
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return st.x(a) < st.x(b) || (st.x(a) == st.x(b) && a < b);
    });
    for (std::int32_t c : order) {
      sx_.push_back(st.x(c));
      sy_.push_back(st.y(c));
      snum_.push_back(c);
    }
    offset_[static_cast<std::size_t>(t)] = static_cast<std::int64_t>(snum_.size());
  }
}

void CandidateScan::candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs,
                               std::vector<std::int32_t>& out) const {
  out.clear();
  const FrameRange r = frame_range(*st_, t);
  if (r.empty()) return;
  const std::int32_t from = std::max(start, r.first);
  bool whole_frame = literal_;
  if (!whole_frame) {
    for (const Disc& d : discs) {
      if (!finite(d.centre) || std::isinf(d.radius)) whole_frame = true;  // no bound to rely on
    }
  }
  if (whole_frame) {
    for (std::int32_t c = from; c <= r.last; ++c) out.push_back(c);
    return;
  }
  const auto lo = static_cast<std::size_t>(offset_[static_cast<std::size_t>(t - 1)]);
  const auto hi = static_cast<std::size_t>(offset_[static_cast<std::size_t>(t)]);
  for (const Disc& d : discs) {
    if (!(d.radius >= 0.0f)) continue;
    const double reach = safe_radius(d.radius);
    const double cx = d.centre.x, cy = d.centre.y;
    auto first = std::lower_bound(sx_.begin() + static_cast<std::ptrdiff_t>(lo),
                                  sx_.begin() + static_cast<std::ptrdiff_t>(hi), cx - reach,
                                  [](float x, double bound) { return static_cast<double>(x) < bound; });
    for (auto i = static_cast<std::size_t>(first - sx_.begin()); i < hi && static_cast<double>(sx_[i]) <= cx + reach; ++i) {
      if (snum_[i] < from) continue;
      const double dx = static_cast<double>(sx_[i]) - cx;
      const double dy = static_cast<double>(sy_[i]) - cy;
      if (dx * dx + dy * dy <= reach * reach) out.push_back(snum_[i]);
    }
  }
  std::sort(out.begin(), out.end());
  if (discs.size() > 1) out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace trajid
