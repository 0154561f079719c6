#pragma once
// A run for the analysis alone: parameters set by hand, the store allocated, every
// output file of the set opened in a scratch directory, and real trajectories entered as
// the identification enters them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "analysis/statistics.h"
#include "analysis/trajectory_analysis.h"
#include "run_builder.h"
#include "test_support.h"

namespace trajid::test {

struct Point {
  float x, y;
  bool imaginary = false;  // entered as a permanent imaginary centroid (negative number)
  std::int32_t number = 0;  // centroid number of a loaded point; 0: the next free one
};

class AnalysisRun {
 public:
  // order: coefficients of the fit; max_length: MAX_TRAJ_LENGTH
  explicit AnalysisRun(std::int32_t order = 2, std::int32_t max_length = 200) {
    Params& p = run.par();
    p.starting_frame = 1;
    p.number_of_frames_to_analyze = 10;
    p.time_between_frames = 0.001f;
    p.x_pixels = 640.0f;
    p.y_pixels = 480.0f;
    p.pixel_size = 1e-4f;
    p.TOTAL_NUMBER_OF_CENTROIDS = 20000;
    p.TOTAL_NUMBER_REAL_TRAJS = 50;
    p.MAX_TRAJ_LENGTH = max_length;
    p.MAX_CAND_TRAJ = 1;
    p.order_of_polynomial_for_curve_fitting_trajectories = order;
    p.coloring_speed_low = 0.0f;
    p.coloring_speed_high = 2.0f;
    p.velocity_class_files = "Y";
    run.allocate();
    run.open_outputs();
  }

  // Enters a real trajectory starting in first_frame (one point per frame) the way the
  // identification hands it over; returns its number.
  std::int32_t accept(const std::vector<Point>& points, std::int32_t first_frame) {
    RealTrajectoryStore& st = reals();
    CentroidTable& ct = run.data().centroids;
    const std::int32_t k = ++st.traj_no;
    const auto n = static_cast<std::int32_t>(points.size());
    st.real_traj_length(k) = n;
    st.real_traj.start_row(k, n);
    for (std::int32_t j = 1; j <= n; ++j) {
      const Point& pt = points[static_cast<std::size_t>(j - 1)];
      const std::int32_t frame = first_frame + j - 1;
      std::int32_t c;
      if (pt.imaginary) {
        c = --st.real_imag_counter;
        ImaginaryStore& im = st.permanent_imaginary;
        im.ensure(c);
        im.x[ImaginaryStore::row(c)] = pt.x;
        im.y[ImaginaryStore::row(c)] = pt.y;
        im.frame[ImaginaryStore::row(c)] = frame;
        im.status[ImaginaryStore::row(c)] = STATUS_IMAGINARY;
      } else {
        c = pt.number != 0 ? pt.number : next_centroid_;
        if (c >= next_centroid_) next_centroid_ = c + 1;
        ct.x(c) = pt.x;
        ct.y(c) = pt.y;
        ct.frame_of_centroid(c) = frame;
        run.data().status.status_centroid(c) = STATUS_IN_REAL_TRAJ;
      }
      st.real_traj(k, j) = c;
    }
    ct.total_no_centroids = next_centroid_ - 1;
    return k;
  }
  std::int32_t analyze(const std::vector<Point>& points, std::int32_t first_frame) {
    const std::int32_t k = accept(points, first_frame);
    FileSet& f = run.files();
    const AnalysisFiles files{f[kSpeedAngleReport], f[kRawData],    f[kFittedAverageReport],
                              f[kAverageReport],    f[kTrackFitted], f[kTrackReal]};
    analyze_real_trajectory(run.par(), reals(), k, run.state().analysis, averages(), files);
    return k;
  }

  // The header and closing lines of the track files, as the run writes them.
  void write_track_headers() {
    for (int id = 1; id <= kFileCount; ++id)
      if (file_spec(id).closing != nullptr) write_header(run.out(static_cast<FileId>(id)), static_cast<FileId>(id));
  }
  void close_track_files() { run.files().write_closing_lines(); }
  // The phases after the identification.
  void speed_statistics() {
    trajid::speed_statistics(reals(), averages(), run.console(), run.out(kRecordedScreen));
  }
  void write_class_tracks() {
    ClassTrackOutputs files{};
    for (std::size_t i = 0; i < kClassTrackFiles.size(); ++i) files[i] = &run.out(kClassTrackFiles[i].file);
    // as the run does: each trajectory once analysed, then the end of the identification
    ClassTracks tracks;
    const TrackVertical vertical = run.state().analysis.track_vertical;
    TrackPoints& points = run.state().analysis.track_points;
    for (std::int32_t k = 1; k <= reals().traj_no; ++k)
      tracks.accept(run.par(), reals(), averages(), vertical, points, files, k);
    tracks.finish(run.par(), reals(), averages(), vertical, points, files, colour());
  }

  Params& par() { return run.par(); }
  RealTrajectoryStore& reals() { return run.data().reals; }
  TrajectoryAverages& averages() { return run.data().averages; }
  std::string& colour() { return run.state().analysis.track_colour; }

  std::string path(FileId id) const { return run.path(id); }
  std::string text(FileId id) { return run.text(id); }
  std::vector<std::string> lines(FileId id) {
    std::vector<std::string> out;
    std::istringstream in(text(id));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string console_text() { return run.console_text(); }

  HandBuiltRun run;
  RunDir& dir = run.dir;

 private:
  std::int32_t next_centroid_ = 1;
};

}  // namespace trajid::test
