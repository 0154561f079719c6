#pragma once
// Which centroids of a frame a test is offered.
//
// The literal scan offers every centroid of the frame from a start number on, in
// ascending order. The indexed scan keeps, per frame, a uniform grid of square cells
// with the coordinates and claim status of the frame's centroids (numbers ascending
// within a cell), and offers only the free centroids that lie in a region the test can
// accept at all: discs around given points, enlarged by a safety margin so that rounding
// never drops a centroid the exact test would accept. Every offered centroid still goes
// through the exact test, so both scans give the same results.
#include <cstdint>
#include <span>
#include <vector>

#include "data/run_data.h"

namespace trajid {

struct Disc {
  Point centre;
  float radius;  // a centroid at distance below radius may pass; NaN or negative: none
};

// A centroid offered by the indexed scan, with its coordinates.
struct Offer {
  std::int32_t number;
  Point at;
};

class CandidateScan {
 public:
  // literal: offer whole frames. Otherwise builds the grid of every frame from the loaded
  // centroids and their claim status. Keeps references to the tables.
  void build(const CentroidTable& centroids, const FrameIndex& frames, const CentroidStatus& status, bool literal);

  // Fills out with the centroids of frame t numbered from start on that may lie in one
  // of the discs, ascending. The indexed scan leaves out claimed centroids. Each caller
  // keeps its own list: a tree is grown while the list of first descendants is still
  // being walked.
  void candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs, std::vector<std::int32_t>& out) const;

  // Indexed scan only: fills out with every free centroid of frame t that may lie in one
  // of the discs, each once, in no particular order.
  void offers(std::int64_t t, std::span<const Disc> discs, std::vector<Offer>& out) const;

  // Marks loaded centroid c claimed in the index (a no-op for the literal scan).
  void claim(std::int32_t c);

  bool literal() const { return literal_; }

 private:
  // The grid of one frame: gx by gy cells of side 1/inv_side from (x0, y0); the cells'
  // entries lie in the frame's own range of centroid numbers, cell k holding entries
  // first + cell_start[base + k] .. first + cell_start[base + k + 1] - 1.
  struct Grid {
    std::int32_t first = 0, last = -1;
    double x0 = 0.0, y0 = 0.0, inv_side = 1.0;
    std::int32_t gx = 1, gy = 1;
    std::size_t base = 0;
  };
  // An entry of a cell; number is negative once the centroid is claimed.
  struct Entry {
    float x, y;
    std::int32_t number;
  };

  const Grid* grid_of(std::int64_t t) const;
  const Grid* grid_holding(std::int32_t c) const;
  std::int32_t cell_x(const Grid& g, double x) const;
  std::int32_t cell_y(const Grid& g, double y) const;
  // Calls f(entry) for every entry of every cell the disc's bounding box touches.
  template <class F>
  void for_cells(const Grid& g, double cx, double cy, double reach, F&& f) const;
  void whole_frame(std::int64_t t, std::int32_t start, std::vector<std::int32_t>& out) const;

  const CentroidTable* centroids_ = nullptr;
  const FrameIndex* frames_ = nullptr;
  const CentroidStatus* status_ = nullptr;
  bool literal_ = true;
  // One grid per frame with centroids, in frame order. A centroid with a non-finite
  // coordinate passes no test with a finite region and is in no cell.
  std::vector<Grid> grids_;
  mutable std::size_t hint_ = 0;  // the grid of the last look-up
  std::vector<std::int32_t> cell_start_;
  // Entries in the centroids' own numbering: entry i belongs to the frame of centroid i.
  std::vector<Entry> entries_;
  // The entry of each centroid; 0: in no cell.
  std::vector<std::int32_t> entry_of_;
};

}  // namespace trajid
