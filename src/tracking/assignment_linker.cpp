#include "tracking/assignment_linker.h"

#include <algorithm>
#include <cmath>

#include "common/interrupt.h"
#include "common/out_file.h"
#include "tracking/sparse_assignment.h"

namespace trajid {

namespace {

// Each frame a trajectory misses adds this to the cost of its next link.
constexpr double kMissCost = 2.0;
// Trajectories of fewer points are not extended: a chance alignment of a few centroids
// must not take up more.
constexpr std::size_t kExtended = 4;
// Linking passes at most, the first from the pair measure.
constexpr int kPasses = 4;

struct Prediction {
  Point at;
  double sigma;  // per axis, px
};

// Where a trajectory whose last point is p, reached with the velocity v over its last
// `steps` steps (0: none), is expected `ahead` frames later.
Prediction predict_from(const LinkModel& model, Point p, std::int32_t steps, double vx, double vy, std::int64_t ahead) {
  const Point d = model.drift.at(p);
  double ux = d.x, uy = d.y, sigma = model.sigma_start, beta = 0.0;
  if (steps > 0) {
    beta = model.persistence_for(steps);
    ux = d.x + beta * (vx - d.x);
    uy = d.y + beta * (vy - d.y);
    sigma = model.sigma_for(steps);
  }
  const auto a = static_cast<double>(ahead);
  const double growth = a + beta * (a * a - a);
  return {{static_cast<float>(p.x + a * ux), static_cast<float>(p.y + a * uy)}, sigma * std::sqrt(growth)};
}

// The velocity over the last (first) steps of a track, up to `steps` of them; returns the
// steps it spans, 0 for a track of one point.
std::int32_t track_velocity(const CentroidTable& centroids, const std::vector<std::int32_t>& track, bool at_end,
                            std::int32_t steps, double& vx, double& vy) {
  if (track.size() < 2) return 0;
  const std::size_t n = std::min(track.size() - 1, static_cast<std::size_t>(steps));
  const std::int32_t a = at_end ? track[track.size() - 1 - n] : track[0];
  const std::int32_t b = at_end ? track.back() : track[n];
  const double span = centroids.frame_of_centroid(b) - centroids.frame_of_centroid(a);
  vx = (centroids.x(b) - centroids.x(a)) / span;
  vy = (centroids.y(b) - centroids.y(a)) / span;
  return static_cast<std::int32_t>(n);
}

// The pieces of trajectory that linking each frame to the next makes: prev[c] the
// centroid before c in its piece (0: c starts one), points[c] the piece's points up to c.
class FrameLinker {
 public:
  explicit FrameLinker(const WindowFrames& window) : w_(window), centroids_(window.centroids) {}

  // Every frame of the window linked to the next with the model; the pieces, each as its
  // centroids in time order.
  std::vector<std::vector<std::int32_t>> link(const LinkModel& model, const IdentificationFiles& files) {
    const auto total = static_cast<std::size_t>(centroids_.total_no_centroids) + 1;
    prev_.assign(total, 0);
    points_.assign(total, 0);
    std::vector<std::int32_t> live, next_live, ended;
    std::vector<AssignmentPair> pairs;
    std::vector<double> skip_row, skip_col;
    const double window = static_cast<double>(w_.last_frame - w_.first_frame + 1);
    for (std::int64_t t = w_.first_frame; t <= w_.last_frame; ++t) {
      check_interrupt();
      if (files.progress)
        files.progress->searching(pass_, kPasses, static_cast<std::int32_t>(t),
                                  (static_cast<double>(pass_ - 1) * window + static_cast<double>(t - w_.first_frame)) /
                                      (window * kPasses));
      const FrameRange r = w_.range(t);
      const CentroidGrid::Frame* cells = w_.cells(t);
      const std::int32_t cols = r.empty() ? 0 : r.last - r.first + 1;
      pairs.clear();
      skip_row.assign(live.size(), 0.0);
      for (std::size_t i = 0; i < live.size(); ++i) {
        const std::int32_t c = live[i];
        const std::int64_t ahead = t - centroids_.frame_of_centroid(c);
        const Prediction p = predict(model, c, ahead);
        const double missed = static_cast<double>(ahead - 1) * kMissCost;
        skip_row[i] = 0.5 * model.gate * model.gate + missed;
        if (!cells || !(p.sigma > 0.0)) continue;
        const double radius = model.gate * p.sigma;
        const double inv = 1.0 / (p.sigma * p.sigma);
        w_.grid.visit(*cells, Disc{p.at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
          const double dx = static_cast<double>(e.x) - p.at.x, dy = static_cast<double>(e.y) - p.at.y;
          const double d2 = dx * dx + dy * dy;
          if (d2 >= radius * radius) return;
          pairs.push_back({static_cast<std::int32_t>(i), e.number - r.first, 0.5 * d2 * inv + missed});
        });
      }
      skip_col.assign(static_cast<std::size_t>(cols), 0.0);
      solver_.solve(static_cast<std::int32_t>(live.size()), cols, pairs, skip_row, skip_col);
      next_live.clear();
      for (std::size_t i = 0; i < live.size(); ++i) {
        const std::int32_t col = solver_.col_of_row()[i];
        const std::int32_t c = live[i];
        if (col >= 0) {
          const std::int32_t n = r.first + col;
          prev_[static_cast<std::size_t>(n)] = c;
          points_[static_cast<std::size_t>(n)] = points_[static_cast<std::size_t>(c)] + 1;
          next_live.push_back(n);
        } else {
          ended.push_back(c);
        }
      }
      for (std::int32_t col = 0; col < cols; ++col) {
        if (solver_.row_of_col()[static_cast<std::size_t>(col)] >= 0) continue;
        const std::int32_t n = r.first + col;
        if (!std::isfinite(centroids_.x(n)) || !std::isfinite(centroids_.y(n))) continue;
        points_[static_cast<std::size_t>(n)] = 1;
        next_live.push_back(n);
      }
      live.swap(next_live);
    }
    ended.insert(ended.end(), live.begin(), live.end());
    std::vector<std::vector<std::int32_t>> tracks;
    tracks.reserve(ended.size());
    for (const std::int32_t last : ended) {
      std::vector<std::int32_t>& track = tracks.emplace_back(static_cast<std::size_t>(points_[static_cast<std::size_t>(last)]));
      std::int32_t c = last;
      for (std::size_t k = track.size(); k-- > 0;) {
        track[k] = c;
        c = prev_[static_cast<std::size_t>(c)];
      }
    }
    ++pass_;
    return tracks;
  }

 private:
  // Where centroid c's piece is expected `ahead` frames after c's frame.
  Prediction predict(const LinkModel& model, std::int32_t c, std::int64_t ahead) const {
    const Point p = centroids_.point(c);
    const std::int32_t points = points_[static_cast<std::size_t>(c)];
    double vx = 0.0, vy = 0.0;
    const std::int32_t steps = std::min(model.velocity_steps, points - 1);
    if (steps > 0) {
      std::int32_t back = c;
      for (std::int32_t k = 0; k < steps; ++k) back = prev_[static_cast<std::size_t>(back)];
      const Point q = centroids_.point(back);
      const double span = centroids_.frame_of_centroid(c) - centroids_.frame_of_centroid(back);
      vx = (p.x - q.x) / span;
      vy = (p.y - q.y) / span;
    }
    return predict_from(model, p, steps, vx, vy, ahead);
  }

  const WindowFrames& w_;
  const CentroidTable& centroids_;
  std::int32_t pass_ = 1;
  std::vector<std::int32_t> prev_, points_;
  SparseAssignment solver_;
};

// The pieces joined into trajectories: the end of a piece to the start of a later one up
// to max_missed + 1 frames on, by the assignment of least total cost between all ends and
// starts, each pair's cost the squared distance of the start from where the end's motion
// predicts it, and, for a start of two points or more, of the end from where the start's
// motion, run backwards, predicts it.
std::vector<std::vector<std::int32_t>> close_gaps(const CentroidTable& centroids,
                                                  std::vector<std::vector<std::int32_t>> pieces,
                                                  const LinkModel& model, std::int32_t max_missed) {
  if (max_missed < 0 || pieces.empty()) return pieces;
  std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  // the starts in one grid, numbered from 1 in the order of their pieces (by frame)
  CentroidGrid starts;
  starts.clear(static_cast<std::int32_t>(pieces.size()));
  std::vector<const CentroidGrid::Frame*> frame_of_start;  // by the frame's first start
  std::vector<std::int64_t> start_frame;                  // frames holding starts, ascending
  std::vector<std::int32_t> first_start;                  // their first start (from 1)
  std::vector<Point> points;
  for (std::size_t k = 0; k < pieces.size();) {
    const std::int64_t f = centroids.frame_of_centroid(pieces[k].front());
    std::size_t e = k;
    points.clear();
    while (e < pieces.size() && centroids.frame_of_centroid(pieces[e].front()) == f)
      points.push_back(centroids.point(pieces[e++].front()));
    starts.add_frame(static_cast<std::int32_t>(k) + 1, points);
    start_frame.push_back(f);
    first_start.push_back(static_cast<std::int32_t>(k) + 1);
    k = e;
  }
  std::vector<AssignmentPair> pairs;
  std::vector<double> skip_row(pieces.size()), skip_col(pieces.size(), 0.0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& end = pieces[i];
    const std::int64_t f = centroids.frame_of_centroid(end.back());
    double vx = 0.0, vy = 0.0;
    const std::int32_t moving = track_velocity(centroids, end, true, model.velocity_steps, vx, vy);
    skip_row[i] = model.gate * model.gate + static_cast<double>(max_missed + 1) * kMissCost;
    auto at = std::lower_bound(start_frame.begin(), start_frame.end(), f + 1);
    for (; at != start_frame.end() && *at <= f + max_missed + 1; ++at) {
      const std::int64_t ahead = *at - f;
      const Prediction p = predict_from(model, centroids.point(end.back()), moving, vx, vy, ahead);
      const double radius = model.gate * p.sigma;
      const CentroidGrid::Frame* g = starts.frame_from(first_start[static_cast<std::size_t>(at - start_frame.begin())]);
      if (!g || !(radius > 0.0)) continue;
      starts.visit(*g, Disc{p.at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
        const double dx = static_cast<double>(e.x) - p.at.x, dy = static_cast<double>(e.y) - p.at.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 >= radius * radius) return;
        double cost = 0.5 * d2 / (p.sigma * p.sigma);
        const auto& start = pieces[static_cast<std::size_t>(e.number - 1)];
        double bx = 0.0, by = 0.0;
        if (const std::int32_t steps = track_velocity(centroids, start, false, model.velocity_steps, bx, by)) {
          // the start's motion run backwards: the end lies where it predicts it
          const Point s = centroids.point(start.front()), q = centroids.point(end.back());
          const Point d = model.drift.at(s);
          const double beta = model.persistence_for(steps);
          const double ux = d.x + beta * (bx - d.x), uy = d.y + beta * (by - d.y);
          const double a = static_cast<double>(ahead);
          const double ex = s.x - a * ux - q.x, ey = s.y - a * uy - q.y;
          const double back2 = ex * ex + ey * ey;
          const double sigma_back = model.sigma_for(steps) * std::sqrt(a + beta * (a * a - a));
          if (back2 >= model.gate * model.gate * sigma_back * sigma_back) return;
          cost += 0.5 * back2 / (sigma_back * sigma_back);
          if (ahead > 1 && start.size() < 3 && end.size() < 3) return;  // across a gap, one side of 3 points
        } else if (end.size() < 3 && (end.size() < 2 || ahead > 1)) {
          // two single points say nothing of one particle's motion, nor one step across a gap
          return;
        } else {
          cost += 0.5 * model.gate * model.gate * 0.5;  // no second opinion: half the range
        }
        pairs.push_back({static_cast<std::int32_t>(i), e.number - 1, cost + static_cast<double>(ahead - 1) * kMissCost});
      });
    }
  }
  SparseAssignment solver;
  const auto n = static_cast<std::int32_t>(pieces.size());
  solver.solve(n, n, pairs, skip_row, skip_col);
  // chains from the pieces nothing joins on to
  std::vector<std::vector<std::int32_t>> tracks;
  for (std::int32_t k = 0; k < n; ++k) {
    if (solver.row_of_col()[static_cast<std::size_t>(k)] >= 0) continue;
    std::vector<std::int32_t>& track = tracks.emplace_back();
    for (std::int32_t j = k; j >= 0; j = solver.col_of_row()[static_cast<std::size_t>(j)]) {
      const auto& piece = pieces[static_cast<std::size_t>(j)];
      track.insert(track.end(), piece.begin(), piece.end());
    }
  }
  return tracks;
}

// Each kept trajectory takes up the free centroids its motion predicts before its start
// and after its end, frame by frame (across up to max_missed missed frames): the one free
// centroid within the gate of the prediction, when it is the only one. A piece too short
// to keep (a first link gone astray where trajectories begin) leaves its centroids free
// for the trajectory that follows them.
void extend_tracks(const WindowFrames& w, CentroidGrid& free, std::vector<std::vector<std::int32_t>>& tracks,
                   const LinkModel& model, std::int32_t max_missed) {
  const CentroidTable& centroids = w.centroids;
  for (auto& track : tracks)
    for (const std::int32_t c : track) free.set_aside(c);
  for (auto& track : tracks) {
    if (track.size() < kExtended) continue;
    for (const bool at_end : {false, true}) {
      for (;;) {
        double vx = 0.0, vy = 0.0;
        const std::int32_t steps = track_velocity(centroids, track, at_end, model.velocity_steps, vx, vy);
        if (steps == 0) break;
        const std::int32_t from = at_end ? track.back() : track.front();
        const std::int64_t f = centroids.frame_of_centroid(from);
        std::int32_t taken = 0;
        for (std::int64_t ahead = 1; ahead <= max_missed + 1 && taken == 0; ++ahead) {
          const std::int64_t t = at_end ? f + ahead : f - ahead;
          if (t < w.first_frame || t > w.last_frame) break;
          const CentroidGrid::Frame* cells = w.cells(t);
          if (!cells) continue;
          // backwards: the motion run in reverse
          const Prediction p = at_end ? predict_from(model, centroids.point(from), steps, vx, vy, ahead)
                                      : predict_from(model, centroids.point(from), steps, -vx, -vy, ahead);
          const double radius = model.gate * p.sigma;
          std::int32_t found = 0, count = 0;
          free.visit(*cells, Disc{p.at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
            const double dx = static_cast<double>(e.x) - p.at.x, dy = static_cast<double>(e.y) - p.at.y;
            if (dx * dx + dy * dy >= radius * radius) return;
            found = e.number;
            ++count;
          });
          if (count == 1) taken = found;
          else if (count > 1) break;
        }
        if (taken == 0) break;
        free.set_aside(taken);
        if (at_end)
          track.push_back(taken);
        else
          track.insert(track.begin(), taken);
      }
    }
  }
}

// The model of the first pass: no prediction beyond the drift, the spread of the pairs'
// steps.
LinkModel first_model(const PairMeasure& m) {
  LinkModel model;
  model.drift = DriftField(m.drift);
  // a 2-D Gaussian holds 95 % within 2.45 sigma
  const double sigma = std::max(m.step95, 0.5) / 2.45;
  model.sigma_start = model.sigma_track = sigma;
  model.persistence = 0.0;
  return model;
}

// The trajectory as points in successive frames, a missed frame an imaginary point on the
// straight line between the two it lies between.
std::vector<PathPoint> as_path(const CentroidTable& centroids, const std::vector<std::int32_t>& track) {
  std::vector<PathPoint> path;
  for (std::size_t k = 0; k < track.size(); ++k) {
    const std::int32_t c = track[k];
    const std::int64_t f = centroids.frame_of_centroid(c);
    if (k > 0) {
      const std::int32_t b = track[k - 1];
      const std::int64_t fb = centroids.frame_of_centroid(b);
      const Point pb = centroids.point(b), pc = centroids.point(c);
      for (std::int64_t g = fb + 1; g < f; ++g) {
        const float s = static_cast<float>(g - fb) / static_cast<float>(f - fb);
        path.push_back({0, {pb.x + s * (pc.x - pb.x), pb.y + s * (pc.y - pb.y)}, g});
      }
    }
    path.push_back({c, centroids.point(c), f});
  }
  return path;
}

}  // namespace

std::string motion_kind(double persistence) {
  if (persistence < 0.3) return "diffusive";
  if (persistence > 0.7) return "directed";
  return "mixed";
}

void run_assignment_linker(const IdentificationInput& in, TrajectorySink& sink, const IdentificationFiles& files,
                           const AssignmentOptions& options, AssignmentReport& report) {
  const Params& par = in.par;
  CentroidGrid grid;
  grid.add_table(in.centroids, [](std::int32_t, std::int32_t) {});
  const WindowFrames window{in.centroids, in.frames, grid, par.starting_frame,
                            static_cast<std::int64_t>(par.starting_frame) + par.number_of_frames_to_analyze};
  report.pairs = measure_pairs(window);
  FrameLinker linker(window);
  LinkModel model = first_model(report.pairs);
  std::vector<std::vector<std::int32_t>> tracks;
  for (int pass = 1; pass <= kPasses; ++pass) {
    tracks = close_gaps(in.centroids, linker.link(model, files), model, options.max_missed_frames);
    report.passes = pass;
    if (pass == kPasses) break;
    const TrackMeasure measured = measure_tracks(in.centroids, tracks, model, par.x_pixels, par.y_pixels);
    if (measured.links < 50) break;
    const bool settled = pass > 1 && std::fabs(measured.model.sigma_track - model.sigma_track) < 0.05 * model.sigma_track &&
                         std::fabs(measured.model.persistence - model.persistence) < 0.05;
    report.tracks = measured;
    model = measured.model;
    if (settled) break;
  }
  report.motion = motion_kind(model.persistence);

  // kept trajectories in the order they start, cut into pieces the store holds
  std::erase_if(tracks, [&](const std::vector<std::int32_t>& t) {
    return static_cast<std::int32_t>(t.size()) < std::max(options.shortest, 2);
  });
  extend_tracks(window, grid, tracks, model, options.max_missed_frames);
  std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  const std::int32_t longest = std::max(sink.limits().MAX_TRAJ_LENGTH, 2);
  for (const auto& track : tracks) {
    std::vector<PathPoint> path = as_path(in.centroids, track);
    const auto n = static_cast<std::int64_t>(path.size());
    const std::int64_t pieces = (n + longest - 1) / longest;
    std::int64_t from = 0;
    for (std::int64_t k = 1; k <= pieces; ++k) {
      std::int64_t to = n * k / pieces;  // one past the piece's last point
      // a piece never ends in an imaginary point
      while (to > from + 1 && path[static_cast<std::size_t>(to - 1)].centroid <= 0) --to;
      std::int64_t start = from;
      while (start < to && path[static_cast<std::size_t>(start)].centroid <= 0) ++start;
      if (to - start >= 2)
        sink.append(std::span<const PathPoint>(path).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(to - start)));
      from = to;
    }
    ++report.trajectories;
  }
}

}  // namespace trajid
