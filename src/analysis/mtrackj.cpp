#include "analysis/mtrackj.h"

#include <cmath>

#include "analysis/palettes.h"
#include "common/layout.h"

namespace trajid {

namespace {

constexpr FileId kTrackFiles[] = {kTrackReal,      kTrackFitted,    kTrackHalfMean, kTrackLenLt10, kTrackLenGt10,
                                  kTrackLenGt20,   kTrackLenGt1000, kTrackVelLt90,  kTrackVelLt80, kTrackVelLt50};

// A speed in no range of the palette (not a number) keeps the colour of the track before.
void set_colour(RunContext& run, const char* colour) {
  if (colour != nullptr) run.track_colour = colour;
}

}  // namespace

void write_mtrackj_headers(RunContext& run) {
  for (FileId id : kTrackFiles) {
    OutFile& out = run.out(id);
    out.text("MTrackJ 1.4.1 Data File");
    out.text("Displaying true true true 1 2 0 3 90 10 0 0 0 2 1 0 1 false true true false");
    out.text("Assembly 1  6628F2");
    out.text("Cluster 1  6628F2");
  }
}

void write_track(OutFile& out, const RunContext& run, std::int32_t traj_no) {
  static const Layout track_line(R"("Track ",I8,3X,A6)");
  static const Layout point_line(R"("Point ",I8,1X,F6.1,1X,F6.1,1X,"1.0",1X,I7,1X,"1.0")");
  const Store& st = run.st;
  const float y_pixels = run.par.y_pixels;
  out.line(track_line, {traj_no, run.track_colour});
  const std::int32_t n = st.real_traj_length(traj_no);
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t c = st.real_traj(traj_no, j);
    // the vertical coordinate counts from the other edge of the frame
    out.line(point_line, {j, real_point_x(st, c), y_pixels - real_point_y(st, c), real_point_frame(st, c)});
  }
}

void write_fitted_track(RunContext& run, std::int32_t traj_no) {
  set_colour(run, fitted_palette_colour(std::fabs(run.st.traj_average_speed(traj_no))));
  write_track(run.out(kTrackFitted), run, traj_no);
}

void write_real_track(RunContext& run, std::int32_t traj_no) {
  set_colour(run, scaled_palette_colour(ScaledPalette::Real, std::fabs(run.st.traj_average_speed(traj_no)),
                                        run.par.coloring_speed_low, run.par.coloring_speed_high));
  write_track(run.out(kTrackReal), run, traj_no);
}

void write_class_tracks(RunContext& run) {
  if (!run.par.class_files_on()) return;
  const Store& st = run.st;
  const float high = run.par.coloring_speed_high;
  const float below_90 = 0.9f * high, below_80 = 0.8f * high, below_50 = 0.5f * high;
  for (std::int32_t k = 1; k <= run.traj_no; ++k) {
    const std::int32_t n = st.real_traj_length(k);
    const float v = st.traj_average_speed(k);
    set_colour(run, scaled_palette_colour(ScaledPalette::Class, std::fabs(v), run.par.coloring_speed_low, high));
    if (n < 10) write_track(run.out(kTrackLenLt10), run, k);
    if (n > 10) write_track(run.out(kTrackLenGt10), run, k);
    if (n > 20) write_track(run.out(kTrackLenGt20), run, k);
    if (n > 3000 && v > 0.15f) write_track(run.out(kTrackLenGt1000), run, k);
    if (v < below_90) write_track(run.out(kTrackVelLt90), run, k);
    if (v < below_80) write_track(run.out(kTrackVelLt80), run, k);
    if (v < below_50) write_track(run.out(kTrackVelLt50), run, k);
  }
}

void close_mtrackj_files(RunContext& run) {
  for (FileId id : kTrackFiles) run.out(id).text("End of MTrackJ Data File");
}

}  // namespace trajid
