#include "tracking/candidate_scan.h"

#include <algorithm>
#include <cmath>

#include "common/fatal.h"

namespace trajid {

namespace {

// A centroid outside this bound lies at a distance the float test computes as at least
// the radius: the relative error of the computed distance is a few units in 1e-7.
double safe_radius(float radius) { return static_cast<double>(radius) * 1.001 + 1e-3; }

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool within(float x, float y, double cx, double cy, double reach) {
  const double dx = static_cast<double>(x) - cx;
  const double dy = static_cast<double>(y) - cy;
  return dx * dx + dy * dy <= reach * reach;
}

// A disc with no finite bound: the whole frame is offered.
bool unbounded(std::span<const Disc> discs) {
  for (const Disc& d : discs)
    if (!finite(d.centre) || std::isinf(d.radius)) return true;
  return false;
}

// Cells per frame: about two centroids to a cell, never more cells than four per centroid.
constexpr double kCentroidsPerCell = 2.0;

}  // namespace

void CandidateScan::build(const CentroidTable& centroids, const FrameIndex& frames, const CentroidStatus& status,
                          bool literal) {
  centroids_ = &centroids;
  frames_ = &frames;
  status_ = &status;
  literal_ = literal;
  grids_.clear();
  hint_ = 0;
  cell_start_.clear();
  entries_.clear();
  entry_of_.clear();
  if (literal) return;
  const std::int32_t total_centroids = centroids.total_no_centroids;
  entries_.resize(static_cast<std::size_t>(total_centroids > 0 ? total_centroids : 0) + 1, Entry{0.0f, 0.0f, 0});
  entry_of_.assign(entries_.size(), 0);
  std::vector<std::int32_t> cell_of;  // of each centroid of the frame; -1: in no cell
  // the list is ordered by frame: each run of equal frame numbers is one frame's range
  for (std::int32_t first = 1; first <= total_centroids;) {
    std::int32_t last = first;
    while (last < total_centroids && centroids.frame_of_centroid(last + 1) == centroids.frame_of_centroid(first)) ++last;
    Grid g;
    g.first = first;
    g.last = last;
    double x_lo = 0.0, x_hi = 0.0, y_lo = 0.0, y_hi = 0.0;
    std::int32_t m = 0;
    for (std::int32_t c = first; c <= last; ++c) {
      if (!finite(centroids.point(c))) continue;
      const double x = centroids.x(c), y = centroids.y(c);
      if (m++ == 0) {
        x_lo = x_hi = x;
        y_lo = y_hi = y;
      }
      x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
      y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
    }
    const double w = x_hi - x_lo, h = y_hi - y_lo;
    double side = std::sqrt(w * h * kCentroidsPerCell / std::max(m, 1));
    if (!(side > 0.0) || !std::isfinite(side)) side = std::max(w, h) * kCentroidsPerCell / std::max(m, 1);
    if (!(side > 0.0) || !std::isfinite(side)) side = 1.0;
    const double max_cells = 4.0 * m + 4.0;
    double nx = std::floor(w / side) + 1.0, ny = std::floor(h / side) + 1.0;
    while (!(nx * ny <= max_cells)) {
      side *= 2.0;
      nx = std::floor(w / side) + 1.0;
      ny = std::floor(h / side) + 1.0;
    }
    g.x0 = x_lo;
    g.y0 = y_lo;
    g.inv_side = 1.0 / side;
    g.gx = static_cast<std::int32_t>(nx);
    g.gy = static_cast<std::int32_t>(ny);
    g.base = cell_start_.size();
    const auto cells = static_cast<std::size_t>(g.gx) * static_cast<std::size_t>(g.gy);

    // counting sort into the cells; numbers stay ascending within a cell
    cell_start_.resize(g.base + cells + 1, 0);
    cell_of.assign(static_cast<std::size_t>(last - first + 1), -1);
    for (std::int32_t c = first; c <= last; ++c) {
      if (!finite(centroids.point(c))) continue;
      const std::int32_t k = cell_y(g, centroids.y(c)) * g.gx + cell_x(g, centroids.x(c));
      cell_of[static_cast<std::size_t>(c - first)] = k;
      ++cell_start_[g.base + static_cast<std::size_t>(k) + 1];
    }
    for (std::size_t k = 1; k <= cells; ++k) cell_start_[g.base + k] += cell_start_[g.base + k - 1];
    std::vector<std::int32_t> fill(cell_start_.begin() + static_cast<std::ptrdiff_t>(g.base),
                                   cell_start_.begin() + static_cast<std::ptrdiff_t>(g.base + cells));
    for (std::int32_t c = first; c <= last; ++c) {
      const std::int32_t k = cell_of[static_cast<std::size_t>(c - first)];
      if (k < 0) continue;
      const std::int32_t slot = first + fill[static_cast<std::size_t>(k)]++;
      entries_[static_cast<std::size_t>(slot)] = {centroids.x(c), centroids.y(c), status.claimed(c) ? -c : c};
      entry_of_[static_cast<std::size_t>(c)] = slot;
    }
    grids_.push_back(g);
    first = last + 1;
  }
}

std::int32_t CandidateScan::cell_x(const Grid& g, double x) const {
  const double k = std::floor((x - g.x0) * g.inv_side);
  return static_cast<std::int32_t>(std::clamp(k, 0.0, static_cast<double>(g.gx - 1)));
}

std::int32_t CandidateScan::cell_y(const Grid& g, double y) const {
  const double k = std::floor((y - g.y0) * g.inv_side);
  return static_cast<std::int32_t>(std::clamp(k, 0.0, static_cast<double>(g.gy - 1)));
}

const CandidateScan::Grid* CandidateScan::grid_holding(std::int32_t c) const {
  // the searches and the claims go from frame to frame: try the grid of the last look-up
  // and the one after it before searching
  auto it = grids_.end();
  for (std::size_t k = hint_; k < grids_.size() && k <= hint_ + 1; ++k)
    if (grids_[k].first <= c && c <= grids_[k].last) it = grids_.begin() + static_cast<std::ptrdiff_t>(k);
  if (it == grids_.end()) {
    it = std::upper_bound(grids_.begin(), grids_.end(), c, [](std::int32_t n, const Grid& g) { return n < g.first; });
    if (it == grids_.begin()) return nullptr;
    --it;
    if (c > it->last) return nullptr;
  }
  hint_ = static_cast<std::size_t>(it - grids_.begin());
  const auto cells = static_cast<std::size_t>(it->gx) * static_cast<std::size_t>(it->gy);
  // checked once here: every cell of the grid and every entry of the frame lie in the tables
  if (it->base + cells + 1 > cell_start_.size() || static_cast<std::size_t>(it->last) >= entries_.size())
    index_out_of_range("candidate grid", it->last, 1, static_cast<long long>(entries_.size()) - 1);
  return &*it;
}

const CandidateScan::Grid* CandidateScan::grid_of(std::int64_t t) const {
  const FrameRange r = frames_->range(t);
  if (r.empty()) return nullptr;
  const Grid* g = grid_holding(r.first);
  return g && g->first == r.first ? g : nullptr;
}

template <class F>
void CandidateScan::for_cells(const Grid& g, double cx, double cy, double reach, F&& f) const {
  const std::int32_t x_from = cell_x(g, cx - reach), x_to = cell_x(g, cx + reach);
  const std::int32_t y_from = cell_y(g, cy - reach), y_to = cell_y(g, cy + reach);
  // The cells of a row are consecutive: one run of entries. The runs of a few rows are
  // found first and their entries fetched ahead, so that the memory accesses overlap.
  constexpr std::int32_t kRows = 8;
  for (std::int32_t from = y_from; from <= y_to; from += kRows) {
    const std::int32_t rows = std::min(kRows, y_to - from + 1);
    std::size_t begin[kRows], end[kRows];
    for (std::int32_t k = 0; k < rows; ++k) {
      const std::size_t row = g.base + static_cast<std::size_t>(from + k) * static_cast<std::size_t>(g.gx);
      begin[k] = static_cast<std::size_t>(g.first + cell_start_[row + static_cast<std::size_t>(x_from)]);
      end[k] = static_cast<std::size_t>(g.first + cell_start_[row + static_cast<std::size_t>(x_to) + 1]);
    }
    for (std::int32_t k = 0; k < rows; ++k)
      if (begin[k] < end[k]) __builtin_prefetch(&entries_[begin[k]]);
    for (std::int32_t k = 0; k < rows; ++k)
      for (std::size_t i = begin[k]; i < end[k]; ++i) f(entries_[i]);
  }
}

void CandidateScan::whole_frame(std::int64_t t, std::int32_t start, std::vector<std::int32_t>& out) const {
  const FrameRange r = frames_->range(t);
  for (std::int32_t c = std::max(start, r.first); c <= r.last; ++c) out.push_back(c);
}

void CandidateScan::candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs,
                               std::vector<std::int32_t>& out) const {
  out.clear();
  if (frames_->range(t).empty()) return;
  if (literal_ || unbounded(discs)) return whole_frame(t, start, out);
  const Grid* g = grid_of(t);
  if (!g) return;
  for (const Disc& d : discs) {
    if (!(d.radius >= 0.0f)) continue;
    const double reach = safe_radius(d.radius);
    const double cx = d.centre.x, cy = d.centre.y;
    for_cells(*g, cx, cy, reach, [&](const Entry& e) {
      if (e.number > 0 && e.number >= start && within(e.x, e.y, cx, cy, reach)) out.push_back(e.number);
    });
  }
  std::sort(out.begin(), out.end());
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
  const Grid* g = grid_of(t);
  if (!g) return;
  for (std::size_t k = 0; k < discs.size(); ++k) {
    const Disc& d = discs[k];
    if (!(d.radius >= 0.0f)) continue;
    const double reach = safe_radius(d.radius);
    const double cx = d.centre.x, cy = d.centre.y;
    for_cells(*g, cx, cy, reach, [&](const Entry& e) {
      if (e.number <= 0 || !within(e.x, e.y, cx, cy, reach)) return;
      // each centroid once: one in an earlier disc is there already
      for (std::size_t j = 0; j < k; ++j) {
        if (discs[j].radius >= 0.0f &&
            within(e.x, e.y, discs[j].centre.x, discs[j].centre.y, safe_radius(discs[j].radius)))
          return;
      }
      out.push_back({e.number, {e.x, e.y}});
    });
  }
}

void CandidateScan::claim(std::int32_t c) {
  if (literal_ || c <= 0 || static_cast<std::size_t>(c) >= entry_of_.size()) return;
  const std::int32_t slot = entry_of_[static_cast<std::size_t>(c)];
  if (slot != 0) entries_.at(static_cast<std::size_t>(slot)).number = -c;
}

}  // namespace trajid
