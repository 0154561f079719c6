#pragma once
// Which centroids of a frame a test is offered, in ascending centroid order.
//
// The literal scan offers every centroid of the frame from a start number on. The indexed
// scan keeps, per frame, the centroids sorted along x and offers only those that lie in a
// region the test can accept at all: discs around given points, enlarged by a safety
// margin so that rounding never drops a centroid the exact test would accept. Every
// offered centroid still goes through the exact test, so both scans give the same results.
#include <cstdint>
#include <span>
#include <vector>

#include "data/run_data.h"

namespace trajid {

struct Disc {
  Point centre;
  float radius;  // a centroid at distance below radius may pass; NaN or negative: none
};

class CandidateScan {
 public:
  // literal: offer whole frames. Otherwise sorts the loaded centroids of every frame
  // along x. Keeps references to both tables.
  void build(const CentroidTable& centroids, const FrameIndex& frames, bool literal);

  // Fills out with the centroids of frame t numbered from start on that may lie in one
  // of the discs, ascending. Each caller keeps its own list: a tree is grown while the
  // list of first descendants is still being walked.
  void candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs, std::vector<std::int32_t>& out) const;

  bool literal() const { return literal_; }

 private:
  const FrameIndex* frames_ = nullptr;
  bool literal_ = true;
  // The centroids of each frame sorted along x, stored in the frame's own range of
  // centroid numbers: entries first..last of these arrays belong to the frame whose
  // centroids are first..last. A centroid with a non-finite coordinate passes no test
  // with a finite region; it sorts last, under an x of +infinity.
  std::vector<float> sx_, sy_;
  std::vector<std::int32_t> snum_;
};

}  // namespace trajid
