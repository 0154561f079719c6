#include "tracking/candidate_scan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/fatal.h"

namespace trajid {

namespace {

// A centroid outside this bound lies at a distance the float test computes as at least
// the radius: the relative error of the computed distance is a few units in 1e-7.
double safe_radius(float radius) { return static_cast<double>(radius) * 1.001 + 1e-3; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void CandidateScan::build(const CentroidTable& st, const FrameIndex& frames, bool literal) {
  frames_ = &frames;
  const std::int32_t total_centroids = st.total_no_centroids;
  literal_ = literal;
  sx_.clear();
  sy_.clear();
  snum_.clear();
  if (literal) return;
  const auto n = static_cast<std::size_t>(total_centroids > 0 ? total_centroids : 0);
  sx_.resize(n + 1);
  sy_.resize(n + 1);
  snum_.resize(n + 1);
  auto key = [&](std::int32_t c) {
    return std::isfinite(st.x(c)) && std::isfinite(st.y(c)) ? st.x(c) : std::numeric_limits<float>::infinity();
  };
  // the list is ordered by frame: each run of equal frame numbers is one frame's range
  std::vector<std::int32_t> order;
  for (std::int32_t first = 1; first <= total_centroids;) {
    std::int32_t last = first;
    while (last < total_centroids && st.frame_of_centroid(last + 1) == st.frame_of_centroid(first)) ++last;
    order.clear();
    for (std::int32_t c = first; c <= last; ++c) order.push_back(c);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      const float ka = key(a), kb = key(b);
      return ka < kb || (ka == kb && a < b);
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
      const auto slot = static_cast<std::size_t>(first) + k;
      sx_[slot] = key(order[k]);
      sy_[slot] = st.y(order[k]);
      snum_[slot] = order[k];
    }
    first = last + 1;
  }
}

void CandidateScan::candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs,
                               std::vector<std::int32_t>& out) const {
  out.clear();
  const FrameRange r = frames_->range(t);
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
  const auto lo = static_cast<std::size_t>(r.first);
  const auto hi = static_cast<std::size_t>(r.last) + 1;
  if (hi > snum_.size()) index_out_of_range("sorted centroids", r.last, 1, static_cast<long long>(snum_.size()) - 1);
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
