#include "tracking/sparse_assignment.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>

namespace trajid {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::int32_t find_root(std::vector<std::int32_t>& parent, std::int32_t a) {
  while (parent[static_cast<std::size_t>(a)] != a) {
    const std::int32_t up = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
    parent[static_cast<std::size_t>(a)] = up;
    a = up;
  }
  return a;
}

}  // namespace

void SparseAssignment::solve(std::int32_t rows, std::int32_t cols, std::span<const AssignmentPair> pairs,
                             std::span<const double> skip_row, std::span<const double> skip_col) {
  const auto nr = static_cast<std::size_t>(rows), nc = static_cast<std::size_t>(cols);
  col_of_row_.assign(nr, -1);
  row_of_col_.assign(nc, -1);

  // the pairs worth assigning, by row, the lower cost of a pair named twice kept
  edge_start_.assign(nr + 1, 0);
  for (const AssignmentPair& p : pairs) {
    const double gain = skip_row[static_cast<std::size_t>(p.row)] + skip_col[static_cast<std::size_t>(p.col)] - p.cost;
    if (gain > 0.0) ++edge_start_[static_cast<std::size_t>(p.row) + 1];
  }
  std::partial_sum(edge_start_.begin(), edge_start_.end(), edge_start_.begin());
  edges_.resize(static_cast<std::size_t>(edge_start_[nr]));
  std::vector<std::int32_t>& fill = via_row_;
  fill.assign(edge_start_.begin(), edge_start_.end() - 1);
  for (const AssignmentPair& p : pairs) {
    const double gain = skip_row[static_cast<std::size_t>(p.row)] + skip_col[static_cast<std::size_t>(p.col)] - p.cost;
    if (gain > 0.0) edges_[static_cast<std::size_t>(fill[static_cast<std::size_t>(p.row)]++)] = {p.col, gain};
  }
  for (std::size_t r = 0; r < nr; ++r) {
    const auto begin = edges_.begin() + edge_start_[r], end = edges_.begin() + edge_start_[r + 1];
    std::sort(begin, end, [](const Edge& a, const Edge& b) { return a.col != b.col ? a.col < b.col : a.weight > b.weight; });
    const auto last = std::unique(begin, end, [](const Edge& a, const Edge& b) { return a.col == b.col; });
    std::fill(last, end, Edge{-1, 0.0});  // duplicates: never taken
  }

  // connected sets of rows and columns (columns numbered after the rows)
  parent_.resize(nr + nc);
  std::iota(parent_.begin(), parent_.end(), 0);
  for (std::size_t r = 0; r < nr; ++r)
    for (std::int32_t e = edge_start_[r]; e < edge_start_[r + 1]; ++e) {
      const Edge& edge = edges_[static_cast<std::size_t>(e)];
      if (edge.col < 0) continue;
      const std::int32_t a = find_root(parent_, static_cast<std::int32_t>(r));
      const std::int32_t b = find_root(parent_, rows + edge.col);
      if (a != b) parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
  // the rows of each set, grouped by the set's root (a row)
  member_start_.assign(nr + 1, 0);
  for (std::size_t r = 0; r < nr; ++r)
    if (edge_start_[r] < edge_start_[r + 1]) ++member_start_[static_cast<std::size_t>(find_root(parent_, static_cast<std::int32_t>(r))) + 1];
  std::partial_sum(member_start_.begin(), member_start_.end(), member_start_.begin());
  members_.resize(static_cast<std::size_t>(member_start_[nr]));
  fill.assign(member_start_.begin(), member_start_.end() - 1);
  for (std::size_t r = 0; r < nr; ++r)
    if (edge_start_[r] < edge_start_[r + 1])
      members_[static_cast<std::size_t>(fill[static_cast<std::size_t>(find_root(parent_, static_cast<std::int32_t>(r)))]++)] =
          static_cast<std::int32_t>(r);

  pot_row_.assign(nr, 0.0);
  dist_row_.assign(nr, kInfinity);
  via_row_.assign(nr, -1);
  pot_col_.assign(nc, 0.0);
  dist_col_.assign(nc, kInfinity);
  col_from_.assign(nc, -1);
  seen_stamp_row_.assign(nr, 0);
  seen_stamp_col_.assign(nc, 0);
  stamp_ = 0;
  for (std::size_t root = 0; root < nr; ++root) {
    const auto begin = static_cast<std::size_t>(member_start_[root]), end = static_cast<std::size_t>(member_start_[root + 1]);
    if (begin == end) continue;
    solve_component(std::span<const std::int32_t>(members_).subspan(begin, end - begin));
  }
}

// Successive shortest augmenting paths for the matching of greatest gain among the rows of
// one connected set. A path runs from the source to a free row, along an unmatched pair
// (cost -gain) to a column, back along a matched pair (cost +gain) to a row, ..., and
// from a free column to the sink. Potentials keep every reduced cost non-negative, so
// Dijkstra finds the shortest; the paths' costs never fall, and the search stops at the
// first path that no longer gains.
void SparseAssignment::solve_component(std::span<const std::int32_t> rows) {
  auto edges_of = [&](std::int32_t r) {
    const auto s = static_cast<std::size_t>(r);
    return std::span<const Edge>(edges_).subspan(static_cast<std::size_t>(edge_start_[s]),
                                                 static_cast<std::size_t>(edge_start_[s + 1] - edge_start_[s]));
  };
  // one row: its best pair
  if (rows.size() == 1) {
    const std::int32_t r = rows[0];
    const Edge* best = nullptr;
    for (const Edge& e : edges_of(r))
      if (e.col >= 0 && (!best || e.weight > best->weight)) best = &e;
    if (best) {
      col_of_row_[static_cast<std::size_t>(r)] = best->col;
      row_of_col_[static_cast<std::size_t>(best->col)] = r;
    }
    return;
  }

  // the columns of the set, and the initial potentials: rows 0, a column the least cost
  // into it, the sink the least of those (the graph has no cycle yet)
  touched_cols_.clear();
  ++stamp_;
  for (const std::int32_t r : rows)
    for (const Edge& e : edges_of(r)) {
      if (e.col < 0) continue;
      const auto c = static_cast<std::size_t>(e.col);
      if (seen_stamp_col_[c] != stamp_) {
        seen_stamp_col_[c] = stamp_;
        pot_col_[c] = 0.0;
        touched_cols_.push_back(e.col);
      }
      pot_col_[c] = std::min(pot_col_[c], -e.weight);
    }
  double pot_sink = 0.0;
  for (const std::int32_t c : touched_cols_) pot_sink = std::min(pot_sink, pot_col_[static_cast<std::size_t>(c)]);
  for (const std::int32_t r : rows) pot_row_[static_cast<std::size_t>(r)] = 0.0;
  const double pot_source = 0.0;

  // heap entries: (distance, node), node >= 0 a row, < 0 column -node - 1
  using Item = std::pair<double, std::int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  for (;;) {
    ++stamp_;  // nodes settled in this search carry it
    for (const std::int32_t r : rows) dist_row_[static_cast<std::size_t>(r)] = kInfinity;
    for (const std::int32_t c : touched_cols_) dist_col_[static_cast<std::size_t>(c)] = kInfinity;
    for (const std::int32_t r : rows)
      if (col_of_row_[static_cast<std::size_t>(r)] < 0) {
        const double d = pot_source - pot_row_[static_cast<std::size_t>(r)];
        dist_row_[static_cast<std::size_t>(r)] = d;
        via_row_[static_cast<std::size_t>(r)] = -1;
        heap.emplace(d, r);
      }
    double dist_sink = kInfinity;
    std::int32_t end_col = -1;
    while (!heap.empty()) {
      const auto [d, node] = heap.top();
      heap.pop();
      if (d >= dist_sink) break;
      if (node >= 0) {
        const auto r = static_cast<std::size_t>(node);
        if (d > dist_row_[r] || seen_stamp_row_[r] == stamp_) continue;
        seen_stamp_row_[r] = stamp_;
        for (const Edge& e : edges_of(node)) {
          if (e.col < 0 || e.col == col_of_row_[r]) continue;
          const auto c = static_cast<std::size_t>(e.col);
          const double nd = d + (-e.weight + pot_row_[r] - pot_col_[c]);
          if (nd < dist_col_[c]) {
            dist_col_[c] = nd;
            col_from_[c] = node;
            heap.emplace(nd, -e.col - 1);
          }
        }
      } else {
        const std::int32_t col = -node - 1;
        const auto c = static_cast<std::size_t>(col);
        if (d > dist_col_[c] || seen_stamp_col_[c] == stamp_) continue;
        seen_stamp_col_[c] = stamp_;
        const std::int32_t owner = row_of_col_[c];
        if (owner < 0) {  // a free column: on to the sink
          const double nd = d + (pot_col_[c] - pot_sink);
          if (nd < dist_sink) {
            dist_sink = nd;
            end_col = col;
          }
          continue;
        }
        const auto o = static_cast<std::size_t>(owner);
        double w = 0.0;
        for (const Edge& e : edges_of(owner))
          if (e.col == col) w = e.weight;
        const double nd = d + (w + pot_col_[c] - pot_row_[o]);
        if (nd < dist_row_[o]) {
          dist_row_[o] = nd;
          via_row_[o] = col;
          heap.emplace(nd, owner);
        }
      }
    }
    while (!heap.empty()) heap.pop();
    if (end_col < 0) return;
    const double path_cost = dist_sink - pot_source + pot_sink;
    if (path_cost >= 0.0) return;  // no further gain
    // augment: back from the end column along the rows that reached each column
    for (std::int32_t col = end_col; col >= 0;) {
      const std::int32_t r = col_from_[static_cast<std::size_t>(col)];
      const std::int32_t previous = col_of_row_[static_cast<std::size_t>(r)];
      col_of_row_[static_cast<std::size_t>(r)] = col;
      row_of_col_[static_cast<std::size_t>(col)] = r;
      col = via_row_[static_cast<std::size_t>(r)] < 0 ? -1 : previous;
    }
    // new potentials: every node moves by its distance, capped at the sink's
    for (const std::int32_t r : rows)
      pot_row_[static_cast<std::size_t>(r)] += std::min(dist_row_[static_cast<std::size_t>(r)], dist_sink);
    for (const std::int32_t c : touched_cols_)
      pot_col_[static_cast<std::size_t>(c)] += std::min(dist_col_[static_cast<std::size_t>(c)], dist_sink);
    pot_sink += dist_sink;
  }
}

std::vector<std::int32_t> literal_assignment(std::int32_t rows, std::int32_t cols, std::span<const AssignmentPair> pairs,
                                             std::span<const double> skip_row, std::span<const double> skip_col) {
  std::vector<std::int32_t> best(static_cast<std::size_t>(rows), -1), now(static_cast<std::size_t>(rows), -1);
  std::vector<bool> used(static_cast<std::size_t>(cols), false);
  double best_cost = kInfinity;
  auto total = [&] {
    double sum = 0.0;
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::int32_t c = now[static_cast<std::size_t>(r)];
      if (c < 0) {
        sum += skip_row[static_cast<std::size_t>(r)];
        continue;
      }
      double cost = kInfinity;
      for (const AssignmentPair& p : pairs)
        if (p.row == r && p.col == c) cost = std::min(cost, p.cost);
      sum += cost;
    }
    for (std::int32_t c = 0; c < cols; ++c)
      if (!used[static_cast<std::size_t>(c)]) sum += skip_col[static_cast<std::size_t>(c)];
    return sum;
  };
  std::function<void(std::int32_t)> place = [&](std::int32_t r) {
    if (r == rows) {
      const double cost = total();
      if (cost < best_cost) best_cost = cost, best = now;
      return;
    }
    now[static_cast<std::size_t>(r)] = -1;
    place(r + 1);
    for (const AssignmentPair& p : pairs) {
      if (p.row != r || used[static_cast<std::size_t>(p.col)]) continue;
      used[static_cast<std::size_t>(p.col)] = true;
      now[static_cast<std::size_t>(r)] = p.col;
      place(r + 1);
      used[static_cast<std::size_t>(p.col)] = false;
      now[static_cast<std::size_t>(r)] = -1;
    }
  };
  place(0);
  return best;
}

}  // namespace trajid
