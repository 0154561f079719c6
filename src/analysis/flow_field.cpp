/*
 * Gathers velocities on a square grid over the camera field as a count and sums of u, v, u² and v²
 * per cell, then derives each cell's mean, sample standard deviation, vorticity and divergence and
 * writes them as a CSV table. The constructor fixes the cell size and grid before any velocity
 * arrives. accept reads whatever the shared TrajectoryVelocities last estimated, so that object
 * must have processed the same trajectory first. cells() recomputes everything from the sums on
 * each call, and write_table calls it once.
 */
#include "analysis/flow_field.h"

#include <algorithm>
#include <cmath>

#include "common/csv_row.h"
#include "common/fatal.h"
#include "common/out_file.h"

namespace trajid {

namespace {

// Cells along an extent of the field, at least 1.
std::int32_t cells_along(double extent, double cell) {
  // The ceiling gives a partial cell at the far edge a cell of its own: an extent of 1000 with a
  // cell of 48 gives 20.83, so 21 cells. A NaN, zero or huge quotient fails the test and gives 1.
  const double n = std::ceil(extent / cell);
  return n >= 1.0 && n < 1e9 ? static_cast<std::int32_t>(n) : 1;
}

}  // namespace

// An example: a 1024 by 1024 field, 100 frames and 400000 centroids give 4000 centroids per frame,
// and sqrt(1048576 / 4000) = 16.19 rounds to 16 px.
double default_field_cell(const Params& par, std::int64_t centroids) {
  const double area = static_cast<double>(par.x_pixels) * static_cast<double>(par.y_pixels);
  const double frames = std::max(1.0, static_cast<double>(par.number_of_frames_to_analyze));
  const double per_frame = static_cast<double>(centroids) / frames;
  // The negated comparisons also catch NaN, so an empty or degenerate run falls back to a 1 px
  // cell.
  if (!(area > 0.0) || !(per_frame > 0.0)) return 1.0;
  const double spacing = std::round(std::sqrt(area / per_frame));
  return std::isfinite(spacing) && spacing >= 1.0 ? spacing : 1.0;
}

FlowField::FlowField(const Params& par, std::int64_t centroids, double cell_px, std::int32_t min_samples,
                     const TrajectoryVelocities& velocities)
    : velocities_(velocities), metres_per_pixel_(static_cast<double>(par.pixel_size)) {
  // A non-positive or non-finite requested cell falls back to the particle spacing.
  cell_ = cell_px > 0.0 && std::isfinite(cell_px) ? cell_px : default_field_cell(par, centroids);
  if (min_samples > 0) min_samples_ = min_samples;
  // Doubling keeps the grid within kMaxFieldCells: a 4096 px square with 4 px cells needs 1024 ×
  // 1024 cells, too many, while 8 px cells need 512 × 512 = 262144, which fits exactly.
  const double w = std::max(1.0, static_cast<double>(par.x_pixels)),
               h = std::max(1.0, static_cast<double>(par.y_pixels));
  // widened until the grid fits its limit
  while (static_cast<double>(cells_along(w, cell_)) * static_cast<double>(cells_along(h, cell_)) >
         static_cast<double>(kMaxFieldCells))
    cell_ *= 2.0;
  nx_ = cells_along(w, cell_);
  ny_ = cells_along(h, cell_);
  sums_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_), Sums{});
}

void FlowField::add(double x, double y, double u, double v) {
  // The negated tests reject NaN and negative positions as well as non-finite velocities.
  if (!std::isfinite(u) || !std::isfinite(v) || !(x >= 0.0) || !(y >= 0.0)) return;
  const double i = std::floor(x / cell_), j = std::floor(y / cell_);
  // Points at or beyond nx_ × cell_ (or ny_ × cell_) fall outside the grid and are dropped.
  if (!(i < nx_) || !(j < ny_)) return;
  // Row-major index j × nx_ + i, the same order that cells() decodes.
  Sums& s = sums_[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i)];
  ++s.n;
  s.u += u;
  s.v += v;
  // The squares are kept so that cells() can form the variance without a second pass over the
  // data.
  s.uu += u * u;
  s.vv += v * v;
}

void FlowField::accept(const RealTrajectoryStore&, std::int32_t traj_no) {
  // accept must come after velocities_ has estimated this same trajectory, or the run stops.
  if (velocities_.traj_no() != traj_no)
    fatal("internal error: the flow field received trajectory " + std::to_string(traj_no) + " before its velocities");
  const std::vector<TrackSample>& samples = velocities_.samples();
  const std::vector<LocalEstimate>& estimates = velocities_.estimates();
  // The loop stops at the shorter of the two vectors.
  for (std::size_t k = 0; k < samples.size() && k < estimates.size(); ++k)
    if (samples[k].measured && estimates[k].has_velocity)
      add(samples[k].x, samples[k].y, estimates[k].u, estimates[k].v);
}

std::vector<FieldCell> FlowField::cells() const {
  std::vector<FieldCell> out(sums_.size());
  for (std::size_t k = 0; k < sums_.size(); ++k) {
    const Sums& s = sums_[k];
    FieldCell& c = out[k];
    // An example: with nx_ = 21 and a 48 px cell, k = 44 is column 2, row 2, centred at (120,
    // 120).
    c.x_px = (static_cast<double>(k % static_cast<std::size_t>(nx_)) + 0.5) * cell_;
    c.y_px = (static_cast<double>(k / static_cast<std::size_t>(nx_)) + 0.5) * cell_;
    c.count = s.n;
    // A cell below min_samples_ keeps only its centre and count.
    if (s.n < min_samples_ || s.n < 1) continue;
    const auto n = static_cast<double>(s.n);
    c.has_mean = true;
    c.u = s.u / n;
    c.v = s.v / n;
    if (s.n > 1) {
      // Sample variance is (Σu² − n·mean²)/(n − 1), clamped at 0 against rounding. For u = 1 and 3
      // this is (10 − 8)/1 = 2, so the std is 1.414.
      c.u_std = std::sqrt(std::max(0.0, (s.uu - n * c.u * c.u) / (n - 1.0)));
      c.v_std = std::sqrt(std::max(0.0, (s.vv - n * c.v * c.v) / (n - 1.0)));
    }
  }
  // The neighbours are two cells apart; pixel_size is used as metres per pixel.
  const double span = 2.0 * cell_ * metres_per_pixel_;  // between the two neighbours, metres
  // A null return for a cell outside the grid or without a mean leaves border cells, and cells
  // beside a sparse one, without derivatives.
  auto at = [&](std::int32_t i, std::int32_t j) -> const FieldCell* {
    if (i < 0 || j < 0 || i >= nx_ || j >= ny_) return nullptr;
    const FieldCell& c = out[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i)];
    return c.has_mean ? &c : nullptr;
  };
  // This second pass needs every mean from the first pass; j − 1 is north because y points
  // downwards.
  for (std::int32_t j = 0; j < ny_; ++j)
    for (std::int32_t i = 0; i < nx_; ++i) {
      FieldCell& c = out[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i)];
      const FieldCell *west = at(i - 1, j), *east = at(i + 1, j), *north = at(i, j - 1), *south = at(i, j + 1);
      if (!c.has_mean || !west || !east || !north || !south || !(span > 0.0)) continue;
      const double du_dx = (east->u - west->u) / span, dv_dx = (east->v - west->v) / span;
      const double du_dy = (south->u - north->u) / span, dv_dy = (south->v - north->v) / span;
      c.has_vorticity = c.has_divergence = true;
      c.vorticity = dv_dx - du_dy;
      c.divergence = du_dx + dv_dy;
    }
  return out;
}

void FlowField::write_table(OutFile& out) const {
  out.text(kFieldTableHeader);
  CsvRow row;
  for (const FieldCell& c : cells()) {
    row.real(static_cast<float>(c.x_px)).real(static_cast<float>(c.y_px)).integer(c.count);
    for (double v : {c.u, c.v, c.u_std, c.v_std}) row.real_if(c.has_mean, v);
    row.real_if(c.has_vorticity, c.vorticity).real_if(c.has_divergence, c.divergence);
    row.write(out);
  }
}

}  // namespace trajid
