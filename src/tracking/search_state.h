#pragma once
// State of the identification shared by the progenitor scan, the tree growing and the
// selection: the current level and frame, the candidate scan, the path record of the tree
// being grown, and what each stored candidate keeps of its imaginary points.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "driver/run_context.h"
#include "tracking/candidate_scan.h"
#include "tracking/search_schedule.h"

namespace trajid {

// c0_at, c1_at, cc_at of every position of the current path; grows with the deepest path.
struct PathRecord {
  std::vector<std::int32_t> c0_at, c1_at, cc_at;  // index = position

  void ensure(std::int32_t position) {
    if (position < 0) fatal("internal error: path position " + std::to_string(position));
    const auto need = static_cast<std::size_t>(position) + 1;
    if (need > c0_at.size()) {
      const std::size_t n = std::max(need, 2 * c0_at.size());
      c0_at.resize(n, 0);
      c1_at.resize(n, 0);
      cc_at.resize(n, 0);
    }
  }
  // positions 1 to 250 are cleared when a tree starts
  void clear_start() {
    ensure(250);
    for (std::size_t k = 1; k <= 250; ++k) c0_at[k] = c1_at[k] = cc_at[k] = 0;
  }
};

// Positions and frames of the imaginary points of the stored candidates, as they were at
// the store: later trees of the same progenitor give out the same temporary numbers again.
struct CandidateImaginaries {
  std::vector<std::int64_t> first;  // per candidate: its first entry in the pool
  std::vector<float> x, y;
  std::vector<std::int32_t> frame;

  void clear() {
    x.clear();
    y.clear();
    frame.clear();
  }
};

struct Search {
  SearchLevel level;
  std::int32_t scan_frame = 0;
  CandidateScan scan;
  PathRecord path;
  CandidateImaginaries cand_imag;
  std::vector<Disc> discs;                       // scratch
  std::vector<std::int32_t> first_descendants;   // of the current progenitor
  std::vector<std::int32_t> descendants;         // of the current tree position
};

// Row of a temporary imaginary centroid of the tree being grown.
inline std::size_t tree_imaginary_row(const Store& st, std::int32_t c) {
  if (c == 0) fatal("internal error: centroid 0 on a path");
  const std::size_t row = ImaginaryStore::row(c);
  if (row >= st.temporary_imaginary.x.size())
    fatal("internal error: imaginary centroid " + std::to_string(c) + " unknown");
  return row;
}

// Position, status and frame of a point of the tree being grown: a loaded centroid or a
// temporary imaginary one.
inline Point tree_point(const Store& st, std::int32_t c) {
  if (c > 0) return {st.x(c), st.y(c)};
  const std::size_t row = tree_imaginary_row(st, c);
  return {st.temporary_imaginary.x[row], st.temporary_imaginary.y[row]};
}

inline std::int32_t tree_status(const Store& st, std::int32_t c) {
  return c > 0 ? st.status_centroid(c) : st.temporary_imaginary.status[tree_imaginary_row(st, c)];
}

inline std::int32_t tree_frame(const Store& st, std::int32_t c) {
  return c > 0 ? st.frame_of_centroid(c) : st.temporary_imaginary.frame[tree_imaginary_row(st, c)];
}

}  // namespace trajid
