#pragma once
// Which centroids of a frame a test is offered.
//
// The literal scan offers every centroid of the frame from a start number on, in
// ascending order. The indexed scan looks the centroids up in the sink's CentroidGrid of
// the free centroids, where a claimed centroid is set aside, and offers only those that lie in a
// region the test can accept at all: discs around given points, enlarged by a safety
// margin so that rounding never drops a centroid the exact test would accept. Every
// offered centroid still goes through the exact test, so both scans give the same
// results.
#include <cstdint>
#include <span>
#include <vector>

#include "data/centroid_grid.h"
#include "data/run_data.h"
#include "tracking/trajectory_sink.h"

namespace trajid {

// A centroid offered by the indexed scan, with its coordinates.
struct Offer {
  std::int32_t number;
  Point at;
};

class CandidateScan {
 public:
  // literal: offer whole frames. Otherwise the free centroids are looked up in the
  // sink's index (made now if it is not yet). Keeps references to the tables and the index.
  void build(const CentroidTable& centroids, const FrameIndex& frames, TrajectorySink& sink, bool literal);

  // Fills out with the centroids of frame t numbered from start on that may lie in one
  // of the discs, ascending. The indexed scan leaves out claimed centroids. Each caller
  // keeps its own list: a tree is grown while the list of first descendants is still
  // being walked.
  void candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs, std::vector<std::int32_t>& out) const;

  // Indexed scan only: fills out with every free centroid of frame t that may lie in one
  // of the discs, each once, in no particular order.
  void offers(std::int64_t t, std::span<const Disc> discs, std::vector<Offer>& out) const;

  bool literal() const { return literal_; }

 private:
  const CentroidGrid::Frame* grid_of(std::int64_t t) const;
  void whole_frame(std::int64_t t, std::int32_t start, std::vector<std::int32_t>& out) const;

  const CentroidTable* centroids_ = nullptr;
  const FrameIndex* frames_ = nullptr;
  const CentroidStatus* status_ = nullptr;
  bool literal_ = true;
  // The sink's grid of the free centroids of every frame (null for the literal scan). A
  // centroid with a non-finite coordinate passes no test with a finite region and is in
  // no cell.
  const CentroidGrid* grid_ = nullptr;
};

}  // namespace trajid
