#pragma once
// The run's data: flat tables sized once from the run parameters. Each phase fills one of
// these types and reads the others; the run driver owns them all.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/table.h"

namespace trajid {

struct Params;
class OutFile;

inline constexpr std::int32_t STATUS_FREE = 10;
inline constexpr std::int32_t STATUS_IN_REAL_TRAJ = 111;
inline constexpr std::int32_t STATUS_IMAGINARY = -1;
inline constexpr std::int32_t STATUS_IMAGINARY_OUT = -3;

struct Point {
  float x, y;
};

// A point of a trajectory: a loaded centroid (number > 0), or an imaginary point (number
// 0) at `at` in `frame`.
struct PathPoint {
  std::int32_t centroid = 0;
  Point at{};
  std::int64_t frame = 0;
};

// The centroid table of loaded centroids, numbers 1..total_no_centroids (entry 0 of
// frame_of_centroid is the frame before the first centroid). Filled by the centroid list
// reader.
struct CentroidTable {
  Table<float> x, y;
  Table<std::int32_t> frame_of_centroid, centroid_label;
  std::int32_t total_no_centroids = 0;

  Point point(std::int64_t c) const { return {x(c), y(c)}; }
};

// Which loaded centroids are still free: set free by the centroid list reader, claimed by
// the identification as it accepts real trajectories.
struct CentroidStatus {
  Table<std::int32_t> status_centroid;

  std::int32_t operator()(std::int64_t c) const { return status_centroid(c); }
  bool claimed(std::int64_t c) const { return status_centroid(c) == STATUS_IN_REAL_TRAJ; }
};

// The centroids of one frame: numbers first..last, empty when last < first.
struct FrameRange {
  std::int32_t first;
  std::int32_t last;
  bool empty() const { return last < first; }
};

// Frames 1..number_of_frames_to_analyze, extended to the highest frame of the list.
struct FrameIndex {
  Table<std::int32_t> number_of_centroids_in_frame, first_centroid_in_frame, last_centroid_in_frame;

  // The centroid range of frame t. Empty for a frame without centroids and for every frame
  // outside the index; first is then the index's own entry (0 outside the index).
  FrameRange range(std::int64_t t) const {
    if (!number_of_centroids_in_frame.contains(t)) return {0, -1};
    const std::int32_t first = first_centroid_in_frame(t);
    if (number_of_centroids_in_frame(t) <= 0) return {first, first - 1};
    return {first, last_centroid_in_frame(t)};
  }
};

// Per-frame coverage, frames 1..number_of_frames_to_analyze.
struct Coverage {
  Table<float> covered_area, Relative_Particle_Concentration, solids_area_fraction;
};

// Numbers of the centroid table below zero: room for 100,000 imaginary centroids, the
// temporary ones of one tree as well as the permanent ones of the run.
inline constexpr std::int32_t kImaginaryCentroidRows = 100000;

// Positions of one path of a tree: the search follows a path for at most this many
// frames, and the longest trajectory the template and --suggest propose stays within it.
inline constexpr std::int32_t kTreePathPositions = 1000;

// Imaginary centroids, numbered -1, -2, ... ; row k holds number -k. The frame is wide:
// a path through frame 2147483647 continues one frame past the last frame number a
// centroid can have.
struct ImaginaryStore {
  std::vector<float> x{0.0f}, y{0.0f};
  std::vector<std::int64_t> frame{0};
  std::vector<std::int32_t> status{0};

  void ensure(std::int32_t number) {  // number < 0
    const auto k = static_cast<std::size_t>(-static_cast<std::int64_t>(number));
    if (k >= x.size()) {
      const std::size_t n = k + 1 > 2 * x.size() ? k + 1 : 2 * x.size();
      x.resize(n);
      y.resize(n);
      frame.resize(n);
      status.resize(n);
    }
  }
  static std::size_t row(std::int32_t number) { return static_cast<std::size_t>(-static_cast<std::int64_t>(number)); }
};

// Capacities a store checks before it grows.
struct StoreLimits {
  std::int32_t max_candidates_allowed = 0;  // max_no_of_cand_traj_allowed
  std::int32_t MAX_CAND_TRAJ = 0;
  std::int32_t MAX_TRAJ_LENGTH = 0;
  std::int32_t TOTAL_NUMBER_REAL_TRAJS = 0;
};
StoreLimits store_limits(const Params& par);

// The candidate trajectories of the current progenitor, with the temporary imaginary
// centroids of the tree being grown.
class CandidateStore {
 public:
  // row = candidate, column = position
  Table2<std::int32_t> cand_traj;        // -1..MAX_CAND_TRAJ by 1..MAX_TRAJ_LENGTH+10
  Table<std::int32_t> cand_traj_length;  // -1..MAX_CAND_TRAJ
  std::int32_t cand_traj_count = 0;
  ImaginaryStore temporary_imaginary;
  std::int32_t imag_counter = 0;  // the last temporary number given out

  // Forgets the candidates of the previous progenitor.
  void clear();

  // A new temporary imaginary centroid; returns its number.
  std::int32_t add_imaginary(Point at, std::int64_t frame, std::int32_t status);
  // The next tree numbers its imaginary centroids from -2 on.
  void restart_imaginary_numbers() { imag_counter = -1; }

  // Position, status and frame of a point of the tree being grown: a loaded centroid or a
  // temporary imaginary one.
  Point point(const CentroidTable& centroids, std::int32_t c) const {
    if (c > 0) return {centroids.x(c), centroids.y(c)};
    const std::size_t row = imaginary_row(c);
    return {temporary_imaginary.x[row], temporary_imaginary.y[row]};
  }
  std::int32_t status(const CentroidStatus& claims, std::int32_t c) const {
    return c > 0 ? claims(c) : temporary_imaginary.status[imaginary_row(c)];
  }
  std::int64_t frame(const CentroidTable& centroids, std::int32_t c) const {
    return c > 0 ? centroids.frame_of_centroid(c) : temporary_imaginary.frame[imaginary_row(c)];
  }

  // Stores the path p, first_desc, cc_at[3..length] as the next candidate. False when the
  // limit of candidates per progenitor is passed (nothing is stored).
  bool store_path(const StoreLimits& limits, std::int32_t p, std::int32_t first_desc,
                  const std::vector<std::int32_t>& cc_at, std::int32_t length);

  // The longest candidate, the first among equals; 0 when there is none.
  std::int32_t longest() const;

  // The points of candidate n in order, each loaded centroid with its position and frame,
  // each imaginary point where it was kept.
  void path(const CentroidTable& centroids, std::int32_t n, std::vector<PathPoint>& out) const;

  // Where the imaginary points of candidate n were kept when it was stored: later trees of
  // the same progenitor give out the same temporary numbers again.
  std::size_t first_kept_imaginary(std::int32_t n) const { return kept_first_.at(static_cast<std::size_t>(n)); }
  Point kept_point(std::size_t k) const { return {kept_x_.at(k), kept_y_.at(k)}; }
  std::int64_t kept_frame(std::size_t k) const { return kept_frame_.at(k); }

 private:
  std::size_t imaginary_row(std::int32_t c) const {
    if (c == 0) fatal("internal error: centroid 0 on a path");
    const std::size_t row = ImaginaryStore::row(c);
    if (row >= temporary_imaginary.x.size())
      fatal("internal error: imaginary centroid " + std::to_string(c) + " unknown");
    return row;
  }
  std::vector<std::size_t> kept_first_;  // per candidate: its first entry in the pool
  std::vector<float> kept_x_, kept_y_;
  std::vector<std::int64_t> kept_frame_;
};

// The frame of an imaginary point of a real trajectory: one that a real centroid
// follows, so it lies within the frame numbers of the centroid list.
std::int32_t frame_of_kept_point(std::int64_t frame);

// The real trajectories accepted over the run, with their permanent imaginary centroids.
class RealTrajectoryStore {
 public:
  // 1..TOTAL_NUMBER_REAL_TRAJS by 1..real_traj_length, rows started as trajectories are accepted
  RaggedTable<std::int32_t> real_traj;
  Table<std::int32_t> real_traj_length;  // 1..TOTAL_NUMBER_REAL_TRAJS
  std::int32_t traj_no = 0;              // real trajectories accepted so far
  ImaginaryStore permanent_imaginary;
  std::int32_t real_imag_counter = 0;  // the last permanent number given out

  // Points of loaded centroids are looked up in this table.
  void bind(const CentroidTable& centroids) { centroids_ = &centroids; }

  // Appends the path (at least one point, at most MAX_TRAJ_LENGTH) as real trajectory
  // traj_no + 1; each imaginary point becomes a new permanent one. Returns the new
  // trajectory's number. The claims on its centroids are the caller's.
  std::int32_t append(const StoreLimits& limits, std::span<const PathPoint> path);

  // Position and frame of a point of a real trajectory: a loaded centroid (number > 0) or a
  // permanent imaginary centroid (number < 0).
  float x(std::int32_t c) const { return c > 0 ? centroids_->x(c) : permanent_imaginary.x.at(ImaginaryStore::row(c)); }
  float y(std::int32_t c) const { return c > 0 ? centroids_->y(c) : permanent_imaginary.y.at(ImaginaryStore::row(c)); }
  std::int32_t frame(std::int32_t c) const {
    return c > 0 ? centroids_->frame_of_centroid(c) : frame_of_kept_point(permanent_imaginary.frame.at(ImaginaryStore::row(c)));
  }
  std::int32_t first_frame(std::int32_t k) const { return frame(real_traj(k, 1)); }

 private:
  const CentroidTable* centroids_ = nullptr;
};

// Receives each real trajectory as the identification accepts it, before the search goes
// on: the analysis and the track files are written from here.
class RealTrajectoryConsumer {
 public:
  virtual ~RealTrajectoryConsumer() = default;
  virtual void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) = 0;
};

// Average speed (m/s) and direction (radians) of each real trajectory.
struct TrajectoryAverages {
  Table<float> traj_average_speed, traj_average_angle;
};

// All tables of a run. Neither copied nor moved: the real-trajectory store refers to the
// centroid table beside it.
struct RunData {
  RunData() = default;
  RunData(const RunData&) = delete;
  RunData& operator=(const RunData&) = delete;

  CentroidTable centroids;
  CentroidStatus status;
  FrameIndex frames;
  Coverage coverage;
  CandidateStore candidates;
  RealTrajectoryStore reals;
  TrajectoryAverages averages;
};

// Allocates the tables in order from the capacity values.
void allocate_run_data(const Params& par, RunData& data);

// The memory estimate of the largest tables, to the console and the record file.
void memory_report(const Params& par, OutFile& console, OutFile& record);

}  // namespace trajid
