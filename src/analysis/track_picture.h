#pragma once
// A picture of the run's real trajectories: one self-contained SVG file (no scripts, no
// outside resources) of the field of view with every trajectory drawn as one path,
// coloured by its average speed on the real-track scale and dashed when suspect, a colour
// bar in m/s, axes in pixels and millimetres, a histogram of the average speeds and a
// caption.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "analysis/trajectory_steps.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

class OutFile;

struct PictureOptions {
  // The vertical axis is y as read, downwards as in the images, whatever the track files
  // take; flip draws it increasing upwards.
  bool flip = false;
  std::string caption;  // a first caption line (the recording), plain text
};

// Paths go to the file as the trajectories are accepted (after the analysis and the step
// check); finish draws the rest.
class TrackPicture : public RealTrajectoryConsumer {
 public:
  // Writes the opening of the picture.
  TrackPicture(OutFile& out, const Params& par, const TrajectoryAverages& averages, const TrajectorySteps& steps,
               PictureOptions options);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;
  // The frame, axes, colour bar, histogram and caption, and the end of the picture.
  void finish(const RealTrajectoryStore& reals);

 private:
  float drawn_y(float y) const;
  // The parts finish draws, in order; the histogram returns the trajectories without an
  // average speed.
  void draw_frame_and_axes(std::string& b) const;
  void draw_colour_bar(std::string& b) const;
  std::int64_t draw_histogram(std::string& b, const RealTrajectoryStore& reals) const;
  void draw_caption(std::string& b, const RealTrajectoryStore& reals, std::int64_t not_a_number) const;
  OutFile& out_;
  const Params& par_;
  const TrajectoryAverages& averages_;
  const TrajectorySteps& steps_;
  PictureOptions options_;
  float scale_ = 1.0f;
  std::int64_t points_ = 0;
  std::string buf_;
};

}  // namespace trajid
