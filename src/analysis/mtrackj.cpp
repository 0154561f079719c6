#include "analysis/mtrackj.h"

#include <cmath>

#include "analysis/palettes.h"
#include "common/layout.h"
#include "common/out_file.h"

namespace trajid {

namespace {

// A speed in no range of the palette (not a number) keeps the colour of the track before.
void set_colour(std::string& track_colour, const char* colour) {
  if (colour != nullptr) track_colour = colour;
}

}  // namespace

void write_track(OutFile& out, const RealTrajectoryStore& st, float y_pixels, TrackVertical vertical,
                 const std::string& colour, std::int32_t traj_no) {
  static constexpr CompiledLayout<R"("Track ",I8,3X,A6)"> track_line;
  static constexpr CompiledLayout<R"("Point ",I8,1X,F6.1,1X,F6.1,1X,"1.0",1X,I7,1X,"1.0")"> point_line;
  out.line(track_line, traj_no, colour);
  const std::int32_t n = st.real_traj_length(traj_no);
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t c = st.real_traj(traj_no, j);
    // the vertical coordinate counts from the other edge of the frame
    const float y = vertical == TrackVertical::AsRead ? st.y(c) : y_pixels - st.y(c);
    out.line(point_line, j, st.x(c), y, st.frame(c));
  }
}

void write_fitted_track(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                        const TrajectoryAverages& averages, std::string& colour, TrackVertical vertical,
                        OutFile& out) {
  set_colour(colour, fitted_palette_colour(std::fabs(averages.traj_average_speed(traj_no))));
  write_track(out, reals, par.y_pixels, vertical, colour, traj_no);
}

void write_real_track(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                      const TrajectoryAverages& averages, std::string& colour, TrackVertical vertical, OutFile& out) {
  set_colour(colour, scaled_palette_colour(ScaledPalette::Real, std::fabs(averages.traj_average_speed(traj_no)),
                                           par.coloring_speed_low, par.coloring_speed_high));
  write_track(out, reals, par.y_pixels, vertical, colour, traj_no);
}

void write_class_tracks(const Params& par, const RealTrajectoryStore& reals, const TrajectoryAverages& averages,
                        std::string& colour, TrackVertical vertical, const ClassTrackOutputs& files) {
  if (!par.class_files_on()) return;
  const float high = par.coloring_speed_high;
  for (std::int32_t k = 1; k <= reals.traj_no; ++k) {
    const std::int32_t n = reals.real_traj_length(k);
    const float v = averages.traj_average_speed(k);
    set_colour(colour, scaled_palette_colour(ScaledPalette::Class, std::fabs(v), par.coloring_speed_low, high));
    for (std::size_t i = 0; i < kClassTrackFiles.size(); ++i)
      if (kClassTrackFiles[i].holds(n, v, high)) write_track(*files[i], reals, par.y_pixels, vertical, colour, k);
  }
}

}  // namespace trajid
