/*
 * Builds one uniform grid per frame. add_frame checks that the frame follows those already added,
 * grows the number-indexed entry tables, sizes the cells from the bounding box and counting-sorts
 * the centroids into them. The cell offsets of all frames share one cell_start_ vector, each
 * frame's block starting at its base and closed by one extra offset. frame_holding finds a frame
 * by centroid number, trying the last frame looked up and the next one first. set_aside and
 * put_back flip the sign of a centroid's number in its entry, and visit skips entries whose number
 * is not positive.
 */
#include "data/centroid_grid.h"

#include <limits>
#include <string>

#include "common/fatal.h"

namespace trajid {

namespace {

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Cells per frame: about two centroids to a cell, never more cells than four per centroid.
constexpr double kCentroidsPerCell = 2.0;

}  // namespace

void CentroidGrid::clear(std::int32_t highest) {
  frames_.clear();
  hint_ = 0;
  cell_start_.clear();
  entries_.clear();
  entry_of_.clear();
  const auto numbers = static_cast<std::size_t>(std::max(highest, 0)) + 1;
  entries_.reserve(numbers);
  entry_of_.reserve(numbers);
}

void CentroidGrid::size_cells(Frame& g, std::span<const Point> points) {
  double x_lo = 0.0, x_hi = 0.0, y_lo = 0.0, y_hi = 0.0;
  std::int32_t m = 0;
  for (const Point p : points) {
    if (!finite(p)) continue;
    const double x = p.x, y = p.y;
    if (m++ == 0) {
      x_lo = x_hi = x;
      y_lo = y_hi = y;
    }
    x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
    y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
  }
  const double w = x_hi - x_lo, h = y_hi - y_lo;
  // Gives each cell about two centroids' share of the box area: 100 points in a 50 by 40 box give
  // sqrt(50*40*2/100) = sqrt(40), about 6.3.
  double side = std::sqrt(w * h * kCentroidsPerCell / std::max(m, 1));
  if (!(side > 0.0) || !std::isfinite(side)) side = std::max(w, h) * kCentroidsPerCell / std::max(m, 1);
  if (!(side > 0.0) || !std::isfinite(side)) side = 1.0;
  const double max_cells = 4.0 * m + 4.0;
  double nx = std::floor(w / side) + 1.0, ny = std::floor(h / side) + 1.0;
  // Doubling the side until at most 4m + 4 cells remain bounds each frame's cell storage; the flat
  // example gives 6 by 1 cells, within 44.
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
}

void CentroidGrid::sort_into_cells(const Frame& g, std::span<const Point> points) {
  // counting sort into the cells; numbers stay ascending within a cell
  const auto cells = static_cast<std::size_t>(g.gx) * static_cast<std::size_t>(g.gy);
  // Appends this frame's block of gx*gy counts plus one; each count goes one slot ahead, so the
  // prefix sum below turns the counts into start offsets.
  cell_start_.resize(g.base + cells + 1, 0);
  cell_of_.assign(points.size(), -1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p = points[i];
    if (!finite(p)) continue;
    const std::int32_t k = cell_along(p.y, g.y0, g.inv_side, g.gy) * g.gx + cell_along(p.x, g.x0, g.inv_side, g.gx);
    cell_of_[i] = k;
    ++cell_start_[g.base + static_cast<std::size_t>(k) + 1];
  }
  for (std::size_t k = 1; k <= cells; ++k) cell_start_[g.base + k] += cell_start_[g.base + k - 1];
  fill_.assign(cell_start_.begin() + static_cast<std::ptrdiff_t>(g.base),
               cell_start_.begin() + static_cast<std::ptrdiff_t>(g.base + cells));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::int32_t k = cell_of_[i];
    if (k < 0) continue;
    const std::int32_t c = g.first + static_cast<std::int32_t>(i);
    // A slot is the frame's first number plus an offset, so the frame's entries fill exactly its
    // own centroid numbers, reordered by cell; points taken in ascending i keep numbers ascending
    // within each cell.
    const std::int32_t slot = g.first + fill_[static_cast<std::size_t>(k)]++;
    entries_[static_cast<std::size_t>(slot)] = {points[i].x, points[i].y, c};
    entry_of_[static_cast<std::size_t>(c)] = slot;
  }
}

void CentroidGrid::add_frame(std::int32_t first, std::span<const Point> points) {
  if (points.empty()) return;
  const std::int32_t after = frames_.empty() ? 1 : frames_.back().last + 1;
  if (first < after || points.size() - 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - first))
    fatal("internal error: centroids " + std::to_string(first) + " to " +
          std::to_string(static_cast<long long>(first) + static_cast<long long>(points.size()) - 1) +
          " added to the grid out of order or beyond the numbers it holds");
  Frame g;
  g.first = first;
  g.last = first + static_cast<std::int32_t>(points.size() - 1);
  const auto numbers = static_cast<std::size_t>(g.last) + 1;
  if (entries_.size() < numbers) {
    entries_.resize(numbers, Entry{0.0f, 0.0f, 0});
    entry_of_.resize(numbers, 0);
  }
  size_cells(g, points);
  g.base = cell_start_.size();
  sort_into_cells(g, points);
  frames_.push_back(g);
}

const CentroidGrid::Frame* CentroidGrid::frame_holding(std::int32_t c) const {
  // the searches and the claims go from frame to frame: try the frame of the last look-up
  // and the one after it before searching
  auto it = frames_.end();
  // Look-ups that go from frame to frame usually stay in the same frame or move to the next one,
  // so these two checks often avoid the binary search.
  for (std::size_t k = hint_; k < frames_.size() && k <= hint_ + 1; ++k)
    if (frames_[k].first <= c && c <= frames_[k].last) it = frames_.begin() + static_cast<std::ptrdiff_t>(k);
  if (it == frames_.end()) {
    // The frame before the first one starting after c holds c unless c lies past its last number,
    // in a gap or beyond every frame.
    it = std::upper_bound(frames_.begin(), frames_.end(), c, [](std::int32_t n, const Frame& g) { return n < g.first; });
    if (it == frames_.begin()) return nullptr;
    --it;
    if (c > it->last) return nullptr;
  }
  hint_ = static_cast<std::size_t>(it - frames_.begin());
  const auto cells = static_cast<std::size_t>(it->gx) * static_cast<std::size_t>(it->gy);
  // checked once here: every cell of the frame and every entry of the frame lie in the tables
  if (it->base + cells + 1 > cell_start_.size() || static_cast<std::size_t>(it->last) >= entries_.size())
    index_out_of_range("candidate grid", it->last, 1, static_cast<long long>(entries_.size()) - 1);
  return &*it;
}

const CentroidGrid::Frame* CentroidGrid::frame_from(std::int32_t first) const {
  const Frame* g = frame_holding(first);
  return g && g->first == first ? g : nullptr;
}

void CentroidGrid::set_aside(std::int32_t c) {
  if (c <= 0 || static_cast<std::size_t>(c) >= entry_of_.size()) return;
  const std::int32_t slot = entry_of_[static_cast<std::size_t>(c)];
  // Negating rather than removing keeps the cells intact, so put_back restores the number in
  // place.
  if (slot != 0) entries_.at(static_cast<std::size_t>(slot)).number = -c;
}

void CentroidGrid::put_back(std::int32_t c) {
  if (c <= 0 || static_cast<std::size_t>(c) >= entry_of_.size()) return;
  const std::int32_t slot = entry_of_[static_cast<std::size_t>(c)];
  if (slot != 0) entries_.at(static_cast<std::size_t>(slot)).number = c;
}

}  // namespace trajid
