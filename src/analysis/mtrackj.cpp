/*
 * Writes trajectories for the track editor as a Track line carrying number and colour, followed by
 * one Point line per centroid, with the vertical coordinate flipped or kept as read. TrackPoints
 * caches the formatted Point lines, keyed on store, trajectory, height and vertical mode, so a
 * trajectory sent to several files is formatted once. Colours come from palette lookups on the
 * absolute average speed. A null lookup leaves the caller's colour string unchanged, so that track
 * inherits the previous one's colour. ClassTracks either writes the class files trajectory by
 * trajectory or, when trajectory 1 has no colour, defers them all to finish.
 */
#include "analysis/mtrackj.h"

#include <algorithm>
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

std::string_view TrackPoints::lines(const RealTrajectoryStore& reals, float y_pixels, TrackVertical vertical,
                                    std::int32_t traj_no) {
  // On a cache hit the same text is returned. The view points into text_ and changes when the next
  // call rebuilds it.
  if (reals_ == &reals && traj_no_ == traj_no && y_pixels_ == y_pixels && vertical_ == vertical) return text_;
  static constexpr CompiledLayout<R"("Point ",I8,1X,F6.1,1X,F6.1,1X,"1.0",1X,I7,1X,"1.0")"> point_line;
  text_.clear();
  const std::int32_t n = reals.real_traj_length(traj_no);
  // The points of a trajectory lie a frame's worth of centroids apart: each is looked up
  // in a tight loop first, so that the look-ups overlap, and only then formatted.
  constexpr std::int32_t kChunk = 64;
  float xs[kChunk], ys[kChunk];
  std::int32_t frames[kChunk];
  for (std::int32_t from = 1; from <= n; from += kChunk) {
    // For n = 150 the chunks start at 1, 65 and 129, holding 64, 64 and 22 points.
    const std::int32_t count = std::min(kChunk, n - from + 1);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t c = reals.real_traj(traj_no, from + i);
      xs[i] = reals.x(c);
      ys[i] = reals.y(c);
      frames[i] = reals.frame(c);
    }
    for (std::int32_t i = 0; i < count; ++i) {
      // the vertical coordinate counts from the other edge of the frame
      const float y = vertical == TrackVertical::AsRead ? ys[i] : y_pixels - ys[i];
      point_line.write(text_, from + i, xs[i], y, frames[i]);
    }
  }
  // The key is stored only once the text is complete.
  reals_ = &reals;
  traj_no_ = traj_no;
  y_pixels_ = y_pixels;
  vertical_ = vertical;
  return text_;
}

void write_track(OutFile& out, TrackPoints& points, const RealTrajectoryStore& reals, float y_pixels,
                 TrackVertical vertical, const std::string& colour, std::int32_t traj_no) {
  static constexpr CompiledLayout<R"("Track ",I8,3X,A6)"> track_line;
  out.line(track_line, traj_no, colour);
  out.lines(points.lines(reals, y_pixels, vertical, traj_no));
}

void write_fitted_track(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                        const TrajectoryAverages& averages, std::string& colour, TrackVertical vertical,
                        TrackPoints& points, OutFile& out) {
  // The fitted palette takes only the speed, with no coloring_speed bounds.
  set_colour(colour, fitted_palette_colour(std::fabs(averages.traj_average_speed(traj_no))));
  write_track(out, points, reals, par.y_pixels, vertical, colour, traj_no);
}

void write_real_track(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                      const TrajectoryAverages& averages, std::string& colour, TrackVertical vertical,
                      TrackPoints& points, OutFile& out) {
  set_colour(colour, scaled_palette_colour(ScaledPalette::Real, std::fabs(averages.traj_average_speed(traj_no)),
                                           par.coloring_speed_low, par.coloring_speed_high));
  write_track(out, points, reals, par.y_pixels, vertical, colour, traj_no);
}

namespace {

// The class scale's colour of an average speed; null when the speed has none.
const char* class_colour(const Params& par, float v) {
  // The magnitude is used, so a negative average speed gets the colour of its size.
  return scaled_palette_colour(ScaledPalette::Class, std::fabs(v), par.coloring_speed_low, par.coloring_speed_high);
}

// Track k, coloured on the class scale, to each class file that holds it.
void write_class_track(const Params& par, const RealTrajectoryStore& reals, const TrajectoryAverages& averages,
                       std::string& colour, TrackVertical vertical, TrackPoints& points, const ClassTrackOutputs& files,
                       std::int32_t k) {
  const float high = par.coloring_speed_high;
  const std::int32_t n = reals.real_traj_length(k);
  const float v = averages.traj_average_speed(k);
  // The colour is set once, so every file receiving this track writes the same colour.
  set_colour(colour, class_colour(par, v));
  // Tracks go to every file whose test holds, so the files overlap. The test gets the signed v,
  // and a length of exactly 10 fits none of the first two.
  for (std::size_t i = 0; i < kClassTrackFiles.size(); ++i)
    if (kClassTrackFiles[i].holds(n, v, high)) write_track(*files[i], points, reals, par.y_pixels, vertical, colour, k);
}

}  // namespace

void ClassTracks::accept(const Params& par, const RealTrajectoryStore& reals, const TrajectoryAverages& averages,
                         TrackVertical vertical, TrackPoints& points, const ClassTrackOutputs& files,
                         std::int32_t traj_no) {
  if (!par.class_files_on() || at_end_) return;
  // Only trajectory 1 decides the mode; once at_end_ is set, every later accept returns at once.
  if (traj_no == 1 && class_colour(par, averages.traj_average_speed(1)) == nullptr) {
    at_end_ = true;
    return;
  }
  write_class_track(par, reals, averages, colour_, vertical, points, files, traj_no);
}

void ClassTracks::finish(const Params& par, const RealTrajectoryStore& reals, const TrajectoryAverages& averages,
                         TrackVertical vertical, TrackPoints& points, const ClassTrackOutputs& files,
                         std::string& last_colour) {
  if (!par.class_files_on() || !at_end_) return;
  // Walking 1..traj_no in order carries the inherited colour forward from last_colour, which is
  // updated by reference.
  for (std::int32_t k = 1; k <= reals.traj_no; ++k)
    write_class_track(par, reals, averages, last_colour, vertical, points, files, k);
}

}  // namespace trajid
