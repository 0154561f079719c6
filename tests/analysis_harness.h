#pragma once
// A run context for the analysis alone: parameters set by hand, the store allocated, every
// output file of the set opened in a scratch directory, and real trajectories entered as
// the identification enters them.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/trajectory_analysis.h"
#include "driver/run_context.h"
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
  explicit AnalysisRun(std::int32_t order = 2, std::int32_t max_length = 200) : run(std::make_unique<RunContext>()) {
    Params& p = run->par;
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
    allocate_store(p, run->st);
    run->fit.reserve(p.MAX_TRAJ_LENGTH, order);
    for (int id = kSpeedAngleReport; id <= kFileCount; ++id)
      run->out(static_cast<FileId>(id)).open(path(static_cast<FileId>(id)), "#" + std::to_string(id));
    console_ = std::fopen(dir.output("console.txt").c_str(), "wb");
    run->console().attach(console_, false);
  }
  ~AnalysisRun() {
    run->files.close_all();
    std::fclose(console_);
  }
  AnalysisRun(const AnalysisRun&) = delete;
  AnalysisRun& operator=(const AnalysisRun&) = delete;

  // Enters a real trajectory starting in first_frame (one point per frame) the way the
  // identification hands it over; returns its number.
  std::int32_t accept(const std::vector<Point>& points, std::int32_t first_frame) {
    Store& st = run->st;
    const std::int32_t k = ++run->traj_no;
    const auto n = static_cast<std::int32_t>(points.size());
    st.real_traj_length(k) = n;
    for (std::int32_t j = 1; j <= n; ++j) {
      const Point& pt = points[static_cast<std::size_t>(j - 1)];
      const std::int32_t frame = first_frame + j - 1;
      std::int32_t c;
      if (pt.imaginary) {
        c = --run->real_imag_counter;
        ImaginaryStore& im = st.permanent_imaginary;
        im.ensure(c);
        im.x[ImaginaryStore::row(c)] = pt.x;
        im.y[ImaginaryStore::row(c)] = pt.y;
        im.frame[ImaginaryStore::row(c)] = frame;
        im.status[ImaginaryStore::row(c)] = STATUS_IMAGINARY;
      } else {
        c = pt.number != 0 ? pt.number : next_centroid_;
        if (c >= next_centroid_) next_centroid_ = c + 1;
        st.x(c) = pt.x;
        st.y(c) = pt.y;
        st.frame_of_centroid(c) = frame;
        st.status_centroid(c) = STATUS_IN_REAL_TRAJ;
      }
      st.real_traj(k, j) = c;
    }
    run->total_no_centroids = next_centroid_ - 1;
    return k;
  }
  std::int32_t analyze(const std::vector<Point>& points, std::int32_t first_frame) {
    const std::int32_t k = accept(points, first_frame);
    analyze_real_trajectory(*run, k);
    return k;
  }

  std::string path(FileId id) const { return dir.output("file" + std::to_string(static_cast<int>(id)) + ".txt"); }
  std::string text(FileId id) {
    run->out(id).flush();
    return read_file(path(id));
  }
  std::vector<std::string> lines(FileId id) {
    std::vector<std::string> out;
    std::istringstream in(text(id));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string console_text() {
    run->console().flush();
    std::fflush(console_);
    return read_file(dir.output("console.txt"));
  }

  RunDir dir;
  std::unique_ptr<RunContext> run;

 private:
  std::FILE* console_ = nullptr;
  std::int32_t next_centroid_ = 1;
};

}  // namespace trajid::test
