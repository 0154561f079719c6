#pragma once
// The working store: flat tables sized once from the run parameters.
#include <cstdint>
#include <vector>

#include "common/table.h"

namespace trajid {

struct Params;
class OutFile;

// Imaginary centroids, numbered -1, -2, ... ; row k holds number -k.
struct ImaginaryStore {
  std::vector<float> x{0.0f}, y{0.0f};
  std::vector<std::int32_t> frame{0}, status{0};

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

struct Store {
  // candidate trajectories of the current progenitor: row = candidate, column = position
  Table2<std::int32_t> cand_traj;       // -1..MAX_CAND_TRAJ by 1..MAX_TRAJ_LENGTH+10
  Table<std::int32_t> cand_traj_length;  // -1..MAX_CAND_TRAJ
  // real trajectories
  Table2<std::int32_t> real_traj;        // 1..TOTAL_NUMBER_REAL_TRAJS by 1..MAX_TRAJ_LENGTH
  Table<std::int32_t> real_traj_length;  // 1..TOTAL_NUMBER_REAL_TRAJS
  Table<float> traj_average_speed;       // m/s
  Table<float> traj_average_angle;       // radians
  // the centroid table of loaded centroids, 0..TOTAL_NUMBER_OF_CENTROIDS
  // (entry 0 of frame_of_centroid is the frame before the first centroid)
  Table<float> x, y;
  Table<std::int32_t> status_centroid, frame_of_centroid, centroid_label;
  // frame index: frames 1..number_of_frames_to_analyze, extended to the highest frame of the list
  Table<std::int32_t> number_of_centroids_in_frame, first_centroid_in_frame, last_centroid_in_frame;
  // per-frame coverage, frames 1..number_of_frames_to_analyze
  Table<float> covered_area, Relative_Particle_Concentration, solids_area_fraction;
  // imaginary centroids: those of the tree being grown, and those kept in real trajectories
  ImaginaryStore temporary_imaginary, permanent_imaginary;
};

// Position and frame of a point of a real trajectory: a loaded centroid (number > 0) or a
// permanent imaginary centroid (number < 0).
inline float real_point_x(const Store& st, std::int32_t c) {
  return c > 0 ? st.x(c) : st.permanent_imaginary.x.at(ImaginaryStore::row(c));
}
inline float real_point_y(const Store& st, std::int32_t c) {
  return c > 0 ? st.y(c) : st.permanent_imaginary.y.at(ImaginaryStore::row(c));
}
inline std::int32_t real_point_frame(const Store& st, std::int32_t c) {
  return c > 0 ? st.frame_of_centroid(c) : st.permanent_imaginary.frame.at(ImaginaryStore::row(c));
}

inline constexpr std::int32_t STATUS_FREE = 10;
inline constexpr std::int32_t STATUS_IN_REAL_TRAJ = 111;
inline constexpr std::int32_t STATUS_IMAGINARY = -1;
inline constexpr std::int32_t STATUS_IMAGINARY_OUT = -3;

// The memory estimate of the largest tables, to the console and the record file.
void memory_report(const Params& par, OutFile& console, OutFile& record);

// Allocates the tables in order from the capacity values.
void allocate_store(const Params& par, Store& st);

}  // namespace trajid
