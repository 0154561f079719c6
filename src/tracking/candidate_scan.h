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

#include "driver/store.h"
#include "input/frame_index.h"
#include "tracking/direction_criteria.h"

namespace trajid {

struct Disc {
  Point centre;
  float radius;  // a centroid at distance below radius may pass; NaN or negative: none
};

class CandidateScan {
 public:
  // literal: offer whole frames. Otherwise builds the per-frame index of the loaded
  // centroids (frames of the frame index).
  void build(const Store& st, bool literal);

  // Fills out with the centroids of frame t numbered from start on that may lie in one
  // of the discs, ascending. Each caller keeps its own list: a tree is grown while the
  // list of first descendants is still being walked.
  void candidates(std::int64_t t, std::int32_t start, std::span<const Disc> discs, std::vector<std::int32_t>& out) const;

  bool literal() const { return literal_; }

 private:
  const Store* st_ = nullptr;
  bool literal_ = true;
  // per frame: entries offset_[t - 1] .. offset_[t] - 1 of the sorted arrays
  std::vector<std::int64_t> offset_;
  std::vector<float> sx_, sy_;
  std::vector<std::int32_t> snum_;
};

}  // namespace trajid
