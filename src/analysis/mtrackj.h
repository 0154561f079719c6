#pragma once
// The track files of the outside track editor: one track per real trajectory (points = its
// centroids, colour = its average speed). Header and closing lines come with the file table.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/output_files.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

// The vertical coordinate the track files write: measured from the other edge of the
// frame (y_pixels - y, the default), or y as read, for centroids measured with the
// vertical axis of the images.
enum class TrackVertical : std::uint8_t { FromOtherEdge, AsRead };

// The Point lines of a track: one per point, the vertical coordinate y_pixels - y (or y as
// read). A trajectory goes to several track files with the same points; they are
// formatted once, for the trajectory asked last.
class TrackPoints {
 public:
  std::string_view lines(const RealTrajectoryStore& reals, float y_pixels, TrackVertical vertical,
                         std::int32_t traj_no);

 private:
  std::string text_;
  const RealTrajectoryStore* reals_ = nullptr;
  std::int32_t traj_no_ = 0;
  float y_pixels_ = 0.0f;
  TrackVertical vertical_ = TrackVertical::FromOtherEdge;
};

// Track traj_no in the given colour: the Track line, then its Point lines.
void write_track(OutFile& out, TrackPoints& points, const RealTrajectoryStore& reals, float y_pixels,
                 TrackVertical vertical, const std::string& colour, std::int32_t traj_no);

// Colours the track on the fixed scale from its fitted average speed and writes it to the
// fitted-track file (right after the fitted average).
void write_fitted_track(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                        const TrajectoryAverages& averages, std::string& colour, TrackVertical vertical,
                        TrackPoints& points, OutFile& out);
// Colours the track on the real scale from its average speed and writes it to the
// real-track file (right after the unfitted average).
void write_real_track(const Params& par, const RealTrajectoryStore& reals, std::int32_t traj_no,
                      const TrajectoryAverages& averages, std::string& colour, TrackVertical vertical,
                      TrackPoints& points, OutFile& out);

// The class files: which trajectories each receives, by length n and average speed v
// (high: coloring_speed_high).
struct ClassTrackFile {
  FileId file;
  bool (*holds)(std::int32_t n, float v, float high);
};
inline constexpr std::array<ClassTrackFile, 7> kClassTrackFiles = {{
    {kTrackLenLt10, [](std::int32_t n, float, float) { return n < 10; }},
    {kTrackLenGt10, [](std::int32_t n, float, float) { return n > 10; }},
    {kTrackLenGt20, [](std::int32_t n, float, float) { return n > 20; }},
    {kTrackLongAndFast, [](std::int32_t n, float v, float) { return n > 3000 && v > 0.15f; }},
    {kTrackVelLt90, [](std::int32_t, float v, float high) { return v < 0.9f * high; }},
    {kTrackVelLt80, [](std::int32_t, float v, float high) { return v < 0.8f * high; }},
    {kTrackVelLt50, [](std::int32_t, float v, float high) { return v < 0.5f * high; }},
}};
// The open class files, in the order of kClassTrackFiles.
using ClassTrackOutputs = std::array<OutFile*, kClassTrackFiles.size()>;

// When the class files are switched on: every trajectory, coloured on the class scale, to
// each class file that holds it, in the order accepted. A track whose speed has no colour
// takes the colour of the track before; the first one takes the analysis' last colour,
// which is known only at the end of the run. So the tracks are written as the
// trajectories are analysed when the first trajectory has a colour of its own, and all
// after the identification otherwise; the files are the same either way.
class ClassTracks {
 public:
  // Trajectory traj_no, accepted in order from 1, has just been analysed.
  void accept(const Params& par, const RealTrajectoryStore& reals, const TrajectoryAverages& averages,
              TrackVertical vertical, TrackPoints& points, const ClassTrackOutputs& files, std::int32_t traj_no);
  // After the identification; last_colour: the analysis' colour after the last track.
  void finish(const Params& par, const RealTrajectoryStore& reals, const TrajectoryAverages& averages,
              TrackVertical vertical, TrackPoints& points, const ClassTrackOutputs& files, std::string& last_colour);

 private:
  bool at_end_ = false;  // the first trajectory had no colour of its own
  std::string colour_;
};

}  // namespace trajid
