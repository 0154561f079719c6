#pragma once
// The assignment of least total cost between two sets, rows and columns (the ends of the
// trajectories alive in a frame and the centroids of the next frame), where each row and
// each column may also stay unassigned at a cost of its own and only a few pairs can be
// assigned at all (those within a gate). Assigning row i to column j costs c; leaving
// them both unassigned costs skip_row[i] + skip_col[j]; so a pair is worth its gain
// skip_row[i] + skip_col[j] - c, and the assignment of least cost is the matching of
// greatest total gain. Pairs without a positive gain are never assigned.
//
// Solved exactly by successive shortest augmenting paths (Dijkstra over reduced costs)
// within each connected set of rows and columns: the cost grows with the pairs of a set,
// not with the whole frame.
#include <cstdint>
#include <span>
#include <vector>

namespace trajid {

struct AssignmentPair {
  std::int32_t row, col;
  double cost;
};

class SparseAssignment {
 public:
  // The assignment of rows 0..rows-1 to columns 0..cols-1 through the pairs (any order; a
  // pair named twice keeps its lower cost): row_of_col[j] is the row assigned to column
  // j or -1, col_of_row[i] likewise. Costs and skips must be finite.
  void solve(std::int32_t rows, std::int32_t cols, std::span<const AssignmentPair> pairs,
             std::span<const double> skip_row, std::span<const double> skip_col);

  std::span<const std::int32_t> col_of_row() const { return col_of_row_; }
  std::span<const std::int32_t> row_of_col() const { return row_of_col_; }

 private:
  struct Edge {
    std::int32_t col;
    double weight;  // the pair's gain
  };
  void solve_component(std::span<const std::int32_t> rows);

  std::vector<std::int32_t> col_of_row_, row_of_col_;
  // the pairs of positive gain by row (compressed rows)
  std::vector<std::int32_t> edge_start_;
  std::vector<Edge> edges_;
  // scratch: union-find over rows and columns (columns after the rows), the search
  std::vector<std::int32_t> parent_, members_, member_start_;
  std::vector<double> pot_row_, pot_col_, dist_row_, dist_col_;
  // the column through which a row was reached (its matched one; -1: from the source), the
  // row from which a column was reached
  std::vector<std::int32_t> via_row_, col_from_, touched_cols_;
  std::int32_t stamp_ = 0;
  std::vector<std::int32_t> seen_stamp_row_, seen_stamp_col_;
};

// The same assignment found by trying every matching: a reference for the tests, for a
// handful of rows and columns only.
std::vector<std::int32_t> literal_assignment(std::int32_t rows, std::int32_t cols, std::span<const AssignmentPair> pairs,
                                             std::span<const double> skip_row, std::span<const double> skip_col);

}  // namespace trajid
