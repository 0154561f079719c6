#pragma once
// The flow field: the local velocities of the measured points of every real trajectory,
// gathered on a grid of square cells over the camera field, and its table.
//
// The grid starts at pixel (0, 0) of the input coordinates and covers x_pixels by
// y_pixels; a point outside it is left out. Each cell gives the count of velocities it
// received, their mean and standard deviation (n - 1 in the denominator), and the
// vorticity dv/dx - du/dy and divergence du/dx + dv/dy of the mean field by central
// differences over the two neighbouring cells (1/s: m/s over metres). The derivatives
// are taken in the input coordinates, y as in the images (downwards), so a rotation
// turning +x towards +y, clockwise on the screen, has positive vorticity. A cell with
// fewer than min_samples velocities has no mean; a derivative needs the means of both
// neighbours.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/trajectory_velocities.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// The columns of the field table, in order: the cell centre in input pixels, then as above.
inline constexpr const char* kFieldTableHeader =
    "x_px,y_px,count,u_mps,v_mps,u_std_mps,v_std_mps,vorticity_per_s,divergence_per_s";

inline constexpr std::int32_t kDefaultFieldMinSamples = 5;
// The grid holds at most this many cells; a smaller cell is widened to fit.
inline constexpr std::int64_t kMaxFieldCells = 512 * 512;

// The cell used when none is chosen: the mean distance between particles,
// sqrt(field area / mean centroids per frame), in whole pixels, at least 1, so that each
// cell sees about one particle per frame.
double default_field_cell(const Params& par, std::int64_t centroids);

struct FieldCell {
  double x_px = 0.0, y_px = 0.0;  // centre
  std::int64_t count = 0;
  bool has_mean = false, has_vorticity = false, has_divergence = false;
  double u = 0.0, v = 0.0, u_std = 0.0, v_std = 0.0;  // m/s
  double vorticity = 0.0, divergence = 0.0;           // 1/s
};

class FlowField : public RealTrajectoryConsumer {
 public:
  // cell in input pixels (0: default_field_cell), min_samples 0: kDefaultFieldMinSamples.
  FlowField(const Params& par, std::int64_t centroids, double cell_px, std::int32_t min_samples,
            const TrajectoryVelocities& velocities);
  // Adds the local velocities of the measured points of the trajectory estimated last.
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;
  // One velocity (m/s) at (x, y) in input pixels.
  void add(double x, double y, double u, double v);

  double cell() const { return cell_; }
  std::int32_t columns() const { return nx_; }
  std::int32_t rows() const { return ny_; }
  // Every cell, row by row from y = 0, each row from x = 0.
  std::vector<FieldCell> cells() const;
  // The table: the header, then one row per cell in the order of cells().
  void write_table(OutFile& out) const;

 private:
  struct Sums {
    std::int64_t n = 0;
    double u = 0.0, v = 0.0, uu = 0.0, vv = 0.0;
  };
  const TrajectoryVelocities& velocities_;
  double metres_per_pixel_ = 0.0;
  double cell_ = 1.0;
  std::int32_t min_samples_ = kDefaultFieldMinSamples;
  std::int32_t nx_ = 1, ny_ = 1;
  std::vector<Sums> sums_;
};

}  // namespace trajid
