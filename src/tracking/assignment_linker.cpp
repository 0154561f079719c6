#include "tracking/assignment_linker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
// Gap closing reaches this many sigma: a path that turns or speeds up departs further
// from its prediction across missed frames than the spread of one step grown says.
constexpr double kJoinGate = 6.0;
// Rounds of gap closing at most.
constexpr int kJoinRounds = 6;
// Linking passes at most, the first from the pair measure.
constexpr int kPasses = 4;

using RecentSteps = LinkModel::RecentSteps;

// The cost of a centroid at squared distance d2 from a prediction of spread sigma: less
// the log-likelihood of the centroid where the prediction puts it, so that a link a
// certain prediction makes outweighs one an uncertain prediction makes as close in its
// own units (a trajectory keeps its centroid from a centroid that starts one).
double link_cost(double d2, double sigma, const LinkModel& model) {
  return 0.5 * d2 / (sigma * sigma) + 2.0 * std::log(sigma / model.sigma_track());
}

// Leaving a row unassigned costs as much as its costliest pair: every pair within the gate
// gains, and a cheaper pair gains more.
void fill_skips(std::span<const AssignmentPair> pairs, std::vector<double>& skip_row) {
  double most = 0.0;
  for (const AssignmentPair& p : pairs) most = std::max(most, p.cost);
  std::fill(skip_row.begin(), skip_row.end(), most + 1e-6);
}

// The last steps of a track at its end, or, at its start, the first ones run backwards
// (each negated, the first one most recent): the motion that predicts where it was before.
// Returns how many (at most kOrders).
std::int32_t track_steps(const CentroidTable& centroids, const std::vector<std::int32_t>& track, bool at_end,
                         RecentSteps& out) {
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(track.size() - 1, LinkModel::kOrders));
  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t k = at_end ? track.size() - 1 - static_cast<std::size_t>(i) : static_cast<std::size_t>(i) + 1;
    const std::int32_t b = track[k], a = track[k - 1];
    const double dt = centroids.frame_of_centroid(b) - centroids.frame_of_centroid(a);
    const double sign = at_end ? 1.0 : -1.0;
    out[static_cast<std::size_t>(i)] = {static_cast<float>(sign * (centroids.x(b) - centroids.x(a)) / dt),
                                        static_cast<float>(sign * (centroids.y(b) - centroids.y(a)) / dt)};
  }
  return n;
}

// Where a track is expected `ahead` frames after its end (or before its start).
Prediction predict_track(const LinkModel& model, const CentroidTable& centroids, const std::vector<std::int32_t>& track,
                         bool at_end, std::int64_t ahead) {
  RecentSteps recent{};
  const std::int32_t count = track_steps(centroids, track, at_end, recent);
  return model.predict(centroids.point(at_end ? track.back() : track.front()), recent, count, ahead, !at_end);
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
      const CentroidGrid::Frame* after = w_.cells(t + 1);
      for (std::size_t i = 0; i < live.size(); ++i) {
        const std::int32_t c = live[i];
        const Prediction p = predict(model, c, t - centroids_.frame_of_centroid(c));
        if (!cells || !(p.sigma > 0.0)) continue;
        const double radius = model.gate * p.sigma;
        // a first link is judged by the frame after it too: a centroid a step goes on from
        const bool look_ahead = points_[static_cast<std::size_t>(c)] == 1 && model.order >= 1;
        w_.grid.visit(*cells, Disc{p.at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
          const double dx = static_cast<double>(e.x) - p.at.x, dy = static_cast<double>(e.y) - p.at.y;
          const double d2 = dx * dx + dy * dy;
          if (d2 >= radius * radius) return;
          double cost = link_cost(d2, p.sigma, model);
          if (look_ahead) cost += going_on(model, centroids_.point(c), {e.x, e.y}, after);
          pairs.push_back({static_cast<std::int32_t>(i), e.number - r.first, cost});
        });
      }
      fill_skips(pairs, skip_row);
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
  // The cost of the best centroid of the next frame (cells) for a piece whose first step
  // runs from a to b: the link its step predicts, or, when none lies within the gate, a
  // link at the gate's edge.
  double going_on(const LinkModel& model, Point a, Point b, const CentroidGrid::Frame* cells) const {
    RecentSteps recent{};
    recent[0] = {b.x - a.x, b.y - a.y};
    const Prediction p = model.predict(b, recent, 1, 1, false);
    const double radius = model.gate * p.sigma;
    double best = 0.5 * model.gate * model.gate + 2.0 * std::log(p.sigma / model.sigma_track());
    if (!cells) return best;
    w_.grid.visit(*cells, Disc{p.at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
      const double dx = static_cast<double>(e.x) - p.at.x, dy = static_cast<double>(e.y) - p.at.y;
      const double d2 = dx * dx + dy * dy;
      if (d2 < radius * radius) best = std::min(best, link_cost(d2, p.sigma, model));
    });
    return best;
  }

  // Where centroid c's piece is expected `ahead` frames after c's frame.
  Prediction predict(const LinkModel& model, std::int32_t c, std::int64_t ahead) const {
    RecentSteps recent{};
    const std::int32_t count = std::min(points_[static_cast<std::size_t>(c)] - 1, LinkModel::kOrders);
    for (std::int32_t i = 0, b = c; i < count; ++i) {
      const std::int32_t a = prev_[static_cast<std::size_t>(b)];
      const double dt = centroids_.frame_of_centroid(b) - centroids_.frame_of_centroid(a);
      recent[static_cast<std::size_t>(i)] = {static_cast<float>((centroids_.x(b) - centroids_.x(a)) / dt),
                                             static_cast<float>((centroids_.y(b) - centroids_.y(a)) / dt)};
      b = a;
    }
    return model.predict(centroids_.point(c), recent, count, ahead, false);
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
    if (end.size() < 2) continue;  // a single point predicts nothing: it may only be joined on to
    const std::int64_t f = centroids.frame_of_centroid(end.back());
    auto at = std::lower_bound(start_frame.begin(), start_frame.end(), f + 1);
    for (; at != start_frame.end() && *at <= f + max_missed + 1; ++at) {
      const std::int64_t ahead = *at - f;
      const Prediction p = predict_track(model, centroids, end, true, ahead);
      const double radius = kJoinGate * p.sigma;
      const CentroidGrid::Frame* g = starts.frame_from(first_start[static_cast<std::size_t>(at - start_frame.begin())]);
      if (!g || !(radius > 0.0)) continue;
      starts.visit(*g, Disc{p.at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
        const double dx = static_cast<double>(e.x) - p.at.x, dy = static_cast<double>(e.y) - p.at.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 >= radius * radius) return;
        const auto& start = pieces[static_cast<std::size_t>(e.number - 1)];
        // a single step says little across a gap: one side has two steps or more
        if (ahead > 1 && std::max(end.size(), start.size()) < 3) return;
        const double forward = link_cost(d2, p.sigma, model);
        double backward = forward;  // a single point predicts nothing back: as likely as forward
        if (start.size() >= 2) {
          // the start's motion run backwards: the end lies where it predicts it
          const Prediction back = predict_track(model, centroids, start, false, ahead);
          const Point q = centroids.point(end.back());
          const double bx = static_cast<double>(q.x) - back.at.x, by = static_cast<double>(q.y) - back.at.y;
          const double back2 = bx * bx + by * by;
          if (back2 >= kJoinGate * kJoinGate * back.sigma * back.sigma) return;
          backward = link_cost(back2, back.sigma, model);
        }
        const double cost = forward + backward;
        pairs.push_back({static_cast<std::int32_t>(i), e.number - 1, cost + static_cast<double>(ahead - 1) * kMissCost});
      });
    }
  }
  fill_skips(pairs, skip_row);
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
// and after its end, frame by frame (across up to max_missed missed frames), and in the
// frames it misses: the one free centroid within the gate, when it is the only one. A
// piece too short to keep (a first link gone astray where trajectories begin) leaves its
// centroids free for the trajectory that follows them. Every kept trajectory's centroids
// are held in the sink first; what is taken up is held as it is taken.
void extend_tracks(const WindowFrames& w, TrajectorySink& sink, std::vector<std::vector<std::int32_t>>& tracks,
                   const LinkModel& model, std::int32_t max_missed) {
  const CentroidTable& centroids = w.centroids;
  for (auto& track : tracks)
    for (const std::int32_t c : track) sink.hold(c);
  const CentroidGrid& free = sink.free_centroids();
  // The one free centroid of frame t within the gate of a position, or 0.
  auto unique_free = [&](std::int64_t t, Point at, double radius) {
    const FrameRange r = w.range(t);
    const CentroidGrid::Frame* cells = r.empty() ? nullptr : free.frame_from(r.first);
    std::int32_t found = 0, count = 0;
    if (!cells || !(radius > 0.0)) return 0;
    free.visit(*cells, Disc{at, static_cast<float>(radius)}, [&](const CentroidGrid::Entry& e) {
      const double dx = static_cast<double>(e.x) - at.x, dy = static_cast<double>(e.y) - at.y;
      if (dx * dx + dy * dy >= radius * radius) return;
      found = e.number;
      ++count;
    });
    return count == 1 ? found : 0;
  };
  for (auto& track : tracks) {
    if (track.size() < kExtended) continue;
    // the missed frames between two points: a free centroid on the line between them, within
    // the spread of a step grown with the frames to the nearer side
    std::vector<std::int32_t> filled;
    for (std::size_t k = 0; k < track.size(); ++k) {
      filled.push_back(track[k]);
      if (k + 1 == track.size()) break;
      const std::int64_t fa = centroids.frame_of_centroid(track[k]), fb = centroids.frame_of_centroid(track[k + 1]);
      const Point a = centroids.point(track[k]), b = centroids.point(track[k + 1]);
      for (std::int64_t t = fa + 1; t < fb; ++t) {
        const double s = static_cast<double>(t - fa) / static_cast<double>(fb - fa);
        const Point at{static_cast<float>(a.x + s * (b.x - a.x)), static_cast<float>(a.y + s * (b.y - a.y))};
        const double sigma = model.sigma_track() * std::sqrt(1.0 + static_cast<double>(std::min(t - fa, fb - t)));
        if (const std::int32_t c = unique_free(t, at, model.gate * sigma)) {
          sink.hold(c);
          filled.push_back(c);
        }
      }
    }
    track.swap(filled);
    for (const bool at_end : {false, true}) {
      for (;;) {
        const std::int32_t from = at_end ? track.back() : track.front();
        const std::int64_t f = centroids.frame_of_centroid(from);
        std::int32_t taken = 0;
        for (std::int64_t ahead = 1; ahead <= max_missed + 1 && taken == 0; ++ahead) {
          const std::int64_t t = at_end ? f + ahead : f - ahead;
          if (t < w.first_frame || t > w.last_frame) break;
          const Prediction p = predict_track(model, centroids, track, at_end, ahead);
          taken = unique_free(t, p.at, model.gate * p.sigma);
        }
        if (taken == 0) break;
        sink.hold(taken);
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
  model.sigma_start = sigma;
  model.order = 0;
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

// A value for the console, to three significant digits.
std::string shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

// The motion measured, for the progress console: one line.
std::string measure_line(const AssignmentReport& r, const LinkModel& m) {
  const Point d = m.drift.mean();
  return "Motion measured from the centroids: " + r.motion + " (a step carries on " + shown(m.persistence()) +
         " of the last), steps of " + shown(r.tracks.step_median) + " px a frame (median), drift " + shown(d.x) + " " +
         shown(d.y) + " px a frame, a predicted step spread " + shown(m.sigma_track()) + " px, a first step " +
         shown(m.sigma_start) + " px; " + std::to_string(r.trajectories) + " trajectories in " +
         std::to_string(r.passes) + " passes";
}

class AssignmentLinker : public Linker {
 public:
  AssignmentLinker(const IdentificationFiles& files, const AssignmentOptions& options)
      : files_(files), options_(options) {}

  void link(const IdentificationInput& in, TrajectorySink& sink) override {
    run_assignment_linker(in, sink, files_, options_, report_);
  }

  LinkerMeasure measured() const override {
    const LinkModel& m = report_.tracks.model;
    const Point d = m.drift.mean();
    return {report_.motion,
            {{"persistence", m.persistence()},
             {"prediction_steps", static_cast<double>(m.order)},
             {"step_median_px", report_.tracks.step_median},
             {"drift_x_px", d.x},
             {"drift_y_px", d.y},
             {"step_spread_px", m.sigma_track()},
             {"first_step_spread_px", m.sigma_start},
             {"position_noise_px", report_.tracks.noise},
             {"particle_spacing_px", report_.pairs.spacing},
             {"centroids_with_a_partner", report_.pairs.explained},
             {"passes", static_cast<double>(report_.passes)}}};
  }

 private:
  const IdentificationFiles& files_;
  AssignmentOptions options_;
  AssignmentReport report_;
};

}  // namespace

std::unique_ptr<Linker> make_assignment_linker(const LinkerContext& context) {
  AssignmentOptions o;
  o.max_missed_frames = context.settings[0];
  o.shortest = context.settings[1];
  return std::make_unique<AssignmentLinker>(context.search.files, o);
}

std::string motion_kind(double persistence) {
  if (persistence < 0.3) return "diffusive";
  if (persistence > 0.7) return "directed";
  return "mixed";
}

void run_assignment_linker(const IdentificationInput& in, TrajectorySink& sink, const IdentificationFiles& files,
                           const AssignmentOptions& options, AssignmentReport& report) {
  const Params& par = in.par;
  // the sink's index of free centroids: every centroid while nothing is held yet
  const WindowFrames window{in.centroids, in.frames, sink.free_centroids(), par.starting_frame,
                            static_cast<std::int64_t>(par.starting_frame) + par.number_of_frames_to_analyze};
  report.pairs = measure_pairs(window);
  FrameLinker linker(window);
  LinkModel model = first_model(report.pairs);
  std::vector<std::vector<std::int32_t>> tracks;
  for (int pass = 1; pass <= kPasses; ++pass) {
    // in rounds: a short piece joined on to an end in one round is the end that joins on in
    // the next
    tracks = linker.link(model, files);
    for (int round = 0; round < kJoinRounds; ++round) {
      const std::size_t before = tracks.size();
      tracks = close_gaps(in.centroids, std::move(tracks), model, options.max_missed_frames);
      if (tracks.size() == before) break;
    }
    report.passes = pass;
    if (pass == kPasses) break;
    const TrackMeasure measured = measure_tracks(in.centroids, tracks, model, par.x_pixels, par.y_pixels);
    if (measured.links < 50) break;
    const bool settled = pass > 1 && measured.model.order == model.order &&
                         std::fabs(measured.model.sigma_track() - model.sigma_track()) < 0.05 * model.sigma_track() &&
                         std::fabs(measured.model.persistence() - model.persistence()) < 0.05;
    report.tracks = measured;
    model = measured.model;
    if (settled) break;
  }
  report.motion = motion_kind(model.persistence());

  // kept trajectories in the order they start, cut into pieces the store holds
  std::erase_if(tracks, [&](const std::vector<std::int32_t>& t) {
    return static_cast<std::int32_t>(t.size()) < std::max(options.shortest, 2);
  });
  extend_tracks(window, sink, tracks, model, options.max_missed_frames);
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
        sink.append_held(
            std::span<const PathPoint>(path).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(to - start)));
      for (std::int64_t k2 = from; k2 < to; ++k2)  // a centroid left out of every piece is free again
        if (path[static_cast<std::size_t>(k2)].centroid > 0 && (k2 < start || to - start < 2))
          sink.release(path[static_cast<std::size_t>(k2)].centroid);
      from = to;
    }
    ++report.trajectories;
  }
  files.console.text(measure_line(report, model));
  files.recorded_screen.text(measure_line(report, model));
}

}  // namespace trajid
