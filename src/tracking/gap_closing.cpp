/*
 * Repairs and joins held paths, in which a centroid number of 0 or less marks an imaginary point.
 * departure_scale takes the 95th percentile of how far loaded points depart from the position
 * their two predecessors predict. cut_departures splits paths at points departing beyond a limit
 * and releases centroids it drops. chain_paths joins path ends to later starts greedily, cheapest
 * first, under a length cap. join_chain concatenates a chain, bridging gaps with interpolated
 * points. extend_path fills imaginary points with free centroids and grows the path at both ends,
 * holding each centroid it takes.
 */
#include "tracking/gap_closing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "motion/next_position.h"
#include "motion/percentile.h"

namespace trajid {

namespace {

struct Motion {
  double x = 0.0, y = 0.0;    // the end (or start) point
  double vx = 0.0, vy = 0.0;  // pixels a frame, forward in time
  std::int64_t frame = 0;
};

// The point at index `from` with its velocity to the loaded centroid three steps before
// it (end) or after it (start), or the nearest loaded one beyond when that is imaginary.
Motion motion_at(const HeldPath& p, std::size_t from, bool end) {
  // The walk takes at least three steps and keeps going while it stands on an imaginary point,
  // stopping at the path's edge; other is the last loaded point passed. Example: end at frame 10
  // with x 50, frame 9 loaded, frame 8 imaginary, frame 7 loaded with x 41. Then other is frame 7
  // and vx is 3. With no loaded point found, the velocity stays 0.
  Motion m;
  const PathPoint& a = p[from];
  m.x = a.at.x;
  m.y = a.at.y;
  m.frame = a.frame;
  std::size_t other = from;
  std::int32_t steps = 0;
  for (std::size_t k = from; steps < 3 || p[k].centroid <= 0;) {
    if (end ? k == 0 : k + 1 >= p.size()) break;
    k = end ? k - 1 : k + 1;
    ++steps;
    if (p[k].centroid > 0) other = k;
  }
  if (other == from) return m;
  const PathPoint& b = p[other];
  const double frames = static_cast<double>(a.frame - b.frame);
  if (frames == 0.0) return m;
  m.vx = (static_cast<double>(a.at.x) - b.at.x) / frames;
  m.vy = (static_cast<double>(a.at.y) - b.at.y) / frames;
  return m;
}

struct Link {
  double cost;
  std::size_t end, start;
};

std::size_t last_loaded(const HeldPath& p) {
  std::size_t k = p.size() - 1;
  while (k > 0 && p[k].centroid <= 0) --k;
  return k;
}

Point interpolated(const PathPoint& a, const PathPoint& b, std::int64_t f) {
  // Linear in frame: a at frame 10 (0,0), b at frame 14 (8,4) and f 12 give w 0.5 and the point
  // (4,2).
  const double w = static_cast<double>(f - a.frame) / static_cast<double>(b.frame - a.frame);
  return {static_cast<float>(a.at.x + w * (b.at.x - a.at.x)), static_cast<float>(a.at.y + w * (b.at.y - a.at.y))};
}

// The candidate joins of every end to the starts of the frames after it.
std::vector<Link> candidate_links(const std::vector<Motion>& ends, const std::vector<Motion>& starts,
                                  std::int32_t max_missed, double scale) {
  const std::size_t n = ends.size();
  std::vector<std::size_t> order(n);  // the starts by frame, then x
  std::iota(order.begin(), order.end(), 0);
  // Sorting by frame then x lets lower_bound find the first start of a frame at or right of px -
  // tol. The scan then stops past px + tol.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return starts[a].frame != starts[b].frame ? starts[a].frame < starts[b].frame : starts[a].x < starts[b].x;
  });
  std::vector<Link> links;
  for (std::size_t i = 0; i < n; ++i) {
    const Motion& e = ends[i];
    for (std::int64_t k = 1; k <= static_cast<std::int64_t>(max_missed) + 1; ++k) {
      // The tolerance widens with the frames bridged: with scale 2, k = 1 allows 4 pixels and k =
      // 3 allows 8.
      const double tol = scale * static_cast<double>(k + 1);
      const double px = e.x + e.vx * static_cast<double>(k), py = e.y + e.vy * static_cast<double>(k);
      const std::int64_t f = e.frame + k;
      auto it = std::lower_bound(order.begin(), order.end(), 0, [&](std::size_t a, int) {
        return starts[a].frame != f ? starts[a].frame < f : starts[a].x < px - tol;
      });
      for (; it != order.end() && starts[*it].frame == f && starts[*it].x <= px + tol; ++it) {
        const Motion& s = starts[*it];
        if (*it == i) continue;
        const double d1 = std::hypot(s.x - px, s.y - py);
        const double d2 =
            std::hypot(e.x - (s.x - s.vx * static_cast<double>(k)), e.y - (s.y - s.vy * static_cast<double>(k)));
        const double dv = std::hypot(s.vx - e.vx, s.vy - e.vy);
        // Each side's extrapolation must land within tol of the other's point, and the velocities
        // may differ by at most twice the scale. The cost is the two misses relative to tol, so 0
        // means the two meet exactly.
        if (d1 > tol || d2 > tol || dv > 2.0 * scale) continue;
        links.push_back({(d1 * d1 + d2 * d2) / (tol * tol), i, *it});
      }
    }
  }
  return links;
}

}  // namespace

double departure_scale(const std::vector<HeldPath>& paths) {
  std::vector<double> d;
  for (const HeldPath& p : paths)
    for (std::size_t k = 2; k < p.size(); ++k) {
      if (p[k].centroid <= 0 || p[k - 1].centroid <= 0 || p[k - 2].centroid <= 0) continue;
      d.push_back(trajid::departure(p[k - 2].at, p[k - 1].at, p[k].at));
    }
  // Without three consecutive loaded points there is nothing to measure, so the scale is 1. The
  // 1e-3 floor keeps later tolerances positive.
  if (d.empty()) return 1.0;
  return std::max(quantile_rounded_down(d, 0.95), 1e-3);
}

namespace {

// How far point k departs from the position points k - 1 and k - 2 predict (backward:
// k + 1 and k + 2); -1 when one of them is missing or imaginary.
double departure(const HeldPath& p, std::size_t k, bool backward) {
  if (p[k].centroid <= 0) return -1.0;
  if (backward ? k + 2 >= p.size() : k < 2) return -1.0;
  const PathPoint& a = backward ? p[k + 1] : p[k - 1];
  const PathPoint& b = backward ? p[k + 2] : p[k - 2];
  if (a.centroid <= 0 || b.centroid <= 0) return -1.0;
  return trajid::departure(b.at, a.at, p[k].at);
}

}  // namespace

std::vector<HeldPath> cut_departures(const std::vector<HeldPath>& paths, double limit, TrajectorySink& sink,
                                     std::vector<std::size_t>& origin) {
  std::vector<HeldPath> pieces;
  origin.clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const HeldPath& p = paths[i];
    const std::size_t n = p.size();
    std::vector<bool> cut(n, false);
    for (std::size_t k = 2; k < n; ++k)
      cut[k] = departure(p, k, false) > limit && (k + 1 == n || departure(p, k + 1, false) > limit);
    // The first point is judged backwards, from points 1 and 2, by the same paired rule.
    if (n >= 3) cut[0] = departure(p, 0, true) > limit && departure(p, 1, true) > limit;
    HeldPath piece;
    // Trailing imaginary points are dropped. A piece of three or more points is kept, with its
    // source path's index in origin. A shorter piece returns its loaded centroids to the sink.
    auto finish_piece = [&] {
      while (!piece.empty() && piece.back().centroid <= 0) piece.pop_back();
      if (piece.size() >= 3) {
        pieces.push_back(std::move(piece));
        origin.push_back(i);
      } else {
        for (const PathPoint& q : piece)
          if (q.centroid > 0) sink.release(q.centroid);
      }
      piece.clear();
    };
    for (std::size_t k = 0; k < n; ++k) {
      if (cut[k]) {
        sink.release(p[k].centroid);
        finish_piece();
        continue;
      }
      if (piece.empty() && p[k].centroid <= 0) continue;  // a piece starts at a loaded centroid
      piece.push_back(p[k]);
    }
    finish_piece();
  }
  return pieces;
}

std::vector<std::vector<std::size_t>> chain_paths(const std::vector<HeldPath>& paths, std::int32_t max_missed,
                                                  std::int32_t max_length, double scale) {
  const std::size_t n = paths.size();
  // n marks no neighbour. With max_missed negative or a single path, every path is its own chain.
  std::vector<std::size_t> next(n, n), prev(n, n);
  if (max_missed >= 0 && n > 1) {
    std::vector<Motion> ends(n), starts(n);
    for (std::size_t i = 0; i < n; ++i) {
      ends[i] = motion_at(paths[i], last_loaded(paths[i]), true);
      starts[i] = motion_at(paths[i], 0, false);
    }
    std::vector<Link> links = candidate_links(ends, starts, max_missed, scale);
    // Ties are broken by index, so the order does not depend on the sort. Each end and each start
    // is used at most once.
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) {
      return a.cost != b.cost ? a.cost < b.cost : a.end != b.end ? a.end < b.end : a.start < b.start;
    });
    std::vector<std::int64_t> length(n);  // of the chain through each path, kept at its head
    for (std::size_t i = 0; i < n; ++i) length[i] = static_cast<std::int64_t>(paths[i].size());
    for (const Link& l : links) {
      if (next[l.end] != n || prev[l.start] != n) continue;
      std::size_t h = l.end;
      while (prev[h] != n) h = prev[h];
      // length is kept at chain heads, and l.start has no predecessor, so it is a head. Example: a
      // head chain of 20 points, a start path of 15, end frame 100 and start frame 103 give 20 +
      // 15 + 2 = 37.
      const std::int64_t joined = length[h] + length[l.start] + (starts[l.start].frame - ends[l.end].frame - 1);
      if (joined > max_length) continue;
      next[l.end] = l.start;
      prev[l.start] = l.end;
      length[h] = joined;
    }
  }
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t i = 0; i < n; ++i) {
    if (prev[i] != n) continue;
    std::vector<std::size_t>& chain = chains.emplace_back();
    for (std::size_t k = i; k != n; k = next[k]) chain.push_back(k);
  }
  return chains;
}

HeldPath join_chain(const std::vector<HeldPath>& paths, const std::vector<std::size_t>& chain) {
  HeldPath out;
  for (const std::size_t i : chain) {
    const HeldPath& p = paths[i];
    if (!out.empty()) {
      // The bridge runs from the last loaded point, with one imaginary point for each frame
      // strictly between it and the next path's first point.
      out.resize(last_loaded(out) + 1);  // trailing imaginary points give way to the bridge
      const PathPoint a = out.back();
      for (std::int64_t f = a.frame + 1; f < p.front().frame; ++f) out.push_back({0, interpolated(a, p.front(), f), f});
    }
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

namespace {

// The free centroid of frame t, from first_frame on, nearest to at, closer than tol; 0
// when there is none.
std::int32_t nearest_free(TrajectorySink& sink, std::int64_t first_frame, std::int64_t t, Point at, double tol) {
  return t < first_frame ? 0 : sink.nearest_free(t, at, tol);
}

// The first (forward: the next) free centroid the motion at the path's end predicts,
// with the missed frames before it bridged; false when there is none.
bool extend_once(HeldPath& path, TrajectorySink& sink, std::int64_t first_frame, std::int32_t max_missed,
                 std::int32_t max_length, double scale, bool forward) {
  const Motion m = motion_at(path, forward ? path.size() - 1 : 0, forward);
  for (std::int64_t k = 1; k <= static_cast<std::int64_t>(max_missed) + 1; ++k) {
    // Growth stops when k more points would pass max_length, which also ends the loops of
    // extend_path.
    if (static_cast<std::int64_t>(path.size()) + k > max_length) return false;
    // Backward, the velocity still points forward in time, so the prediction steps by -k.
    const double s = forward ? static_cast<double>(k) : -static_cast<double>(k);
    const Point at{static_cast<float>(m.x + m.vx * s), static_cast<float>(m.y + m.vy * s)};
    const std::int64_t f = forward ? m.frame + k : m.frame - k;
    const std::int32_t c = nearest_free(sink, first_frame, f, at, scale * static_cast<double>(k + 1));
    if (c == 0) continue;
    sink.hold(c);
    const PathPoint found{c, sink.centroids().point(c), f};
    const PathPoint end = forward ? path.back() : path.front();
    HeldPath bridge;
    for (std::int64_t g = 1; g < k; ++g) {
      const std::int64_t fg = forward ? m.frame + g : m.frame - g;
      bridge.push_back({0, interpolated(end, found, fg), fg});
    }
    bridge.push_back(found);
    if (forward) {
      path.insert(path.end(), bridge.begin(), bridge.end());
    } else {
      // Backward, the bridge was built outwards from the end, so it is inserted reversed to keep
      // the frames ascending. Example: forward from frame 50 with a centroid found at k = 3 adds
      // imaginary points at frames 51 and 52, then the centroid at 53.
      path.insert(path.begin(), bridge.rbegin(), bridge.rend());
    }
    return true;
  }
  return false;
}

}  // namespace

void extend_path(HeldPath& path, TrajectorySink& sink, std::int64_t first_frame, std::int32_t max_missed,
                 std::int32_t max_length, double scale) {
  // Imaginary points are first filled within 2 * scale, the k = 1 tolerance. Then the path grows
  // backward until nothing is found, then forward.
  for (PathPoint& p : path) {
    if (p.centroid > 0) continue;
    const std::int32_t c = nearest_free(sink, first_frame, p.frame, p.at, 2.0 * scale);
    if (c == 0) continue;
    sink.hold(c);
    p = {c, sink.centroids().point(c), p.frame};
  }
  while (extend_once(path, sink, first_frame, max_missed, max_length, scale, false)) {
  }
  while (extend_once(path, sink, first_frame, max_missed, max_length, scale, true)) {
  }
}

}  // namespace trajid
