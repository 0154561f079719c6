/*
 * Sets up a small identification run for tests. The constructor fixes the parameters, and `load`
 * allocates the store, writes the given centroids and indexes them by frame. `search()` creates
 * the consumer, the sink and the search together on first call, and `load` itself calls it to
 * build the scan. The trace files are passed only if debugging is on at that first call, so set
 * the parameters before `load`. The readers return stored candidates and real trajectories as
 * lists of centroid numbers.
 */
#include "tracking_harness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trajid::test {

TrackingHarness::TrackingHarness() : trace_{run_.out(kSearchTrace), run_.out(kImaginaryTrace)} {
  Params& p = run_.par();
  p.starting_frame = 1;
  p.number_of_frames_to_analyze = 10;
  p.time_between_frames = 0.001f;
  p.x_pixels = 640.0f;
  p.y_pixels = 480.0f;
  p.field_of_view_width = 0.064f;
  p.field_of_view_height = 0.048f;
  p.particle_diameter = 0.0005f;
  p.TOTAL_NUMBER_OF_CENTROIDS = 1000;
  p.TOTAL_NUMBER_REAL_TRAJS = 100;
  p.MAX_TRAJ_LENGTH = 100;
  p.MAX_CAND_TRAJ = 100;
  p.min_search_velocity = 0.05f;
  p.max_search_velocity = 1.0f;
  p.no_increments = 4.0f;
  p.exp_search = 1.0f;
  p.max_no_of_cand_traj_allowed = 50;
  p.use_additional_exogenous_criteria_for_real_trajs = "No ";
  p.max_distance_between_cent_of_a_traj = 100.0f;
  p.order_of_polynomial_for_curve_fitting_trajectories = 3;
  p.coloring_speed_low = 0.0f;
  p.coloring_speed_high = 1.0f;
  p.velocity_class_files = "N";
  p.number_of_columns = 6;
  // Worked value: 0.064 m / 640 pixels = 0.0001 m, so each pixel is 0.1 mm wide.
  p.pixel_size = p.field_of_view_width / p.x_pixels;
}

void TrackingHarness::open_files() { run_.open_outputs(); }

std::string TrackingHarness::output(const std::string& name) {
  // The run is closed before the file is read back, so the run's output files are not open
  // afterwards.
  run_.close();
  return read_file(run_.dir.output(name));
}

TrajectorySink& TrackingHarness::sink() {
  search();
  return *sink_;
}

Search& TrackingHarness::search() {
  // The consumer is made before the sink and the sink before the search, because each constructor
  // is handed a reference to the one made before it.
  if (!search_) {
    RunData& d = run_.data();
    FileSet& f = run_.files();
    const IdentificationInput in{run_.par(), d.centroids, d.frames, d.coverage, f.paths[kParameterFile]};
    const IdentificationFiles files{f.console, f[kRecordedScreen], f[kSearchLevels],
                                    run_.par().debug_on() ? &trace_ : nullptr, 0.0f};
    consumer_ = std::make_unique<AnalysisConsumer>(run_.state());
    sink_ = std::make_unique<TrajectorySink>(d, store_limits(run_.par()), *consumer_);
    search_ = std::make_unique<Search>(in, *sink_, TreeSearchSetup{d.candidates, files, literal_scan});
  }
  return *search_;
}

void TrackingHarness::load(const std::vector<C>& centroids, int frames) {
  Params& p = run_.par();
  p.number_of_frames_to_analyze = frames;
  run_.allocate();
  RunData& d = run_.data();
  CentroidTable& st = d.centroids;
  const int n = static_cast<int>(centroids.size());
  for (int i = 1; i <= n; ++i) {
    const C& c = centroids[static_cast<std::size_t>(i - 1)];
    st.x(i) = c.x;
    st.y(i) = c.y;
    st.frame_of_centroid(i) = c.frame;
    d.status.status_centroid(i) = STATUS_FREE;
    st.centroid_label(i) = i;
  }
  st.total_no_centroids = n;
  FrameIndex& ix = d.frames;
  for (int i = 1; i <= n; ++i) {
    const int f = centroids[static_cast<std::size_t>(i - 1)].frame;
    // The post-increment tests the old count, so only the first centroid of a frame sets `first`,
    // while `last` is overwritten every time. This needs each frame's centroids to be adjacent.
    // For frames {1,1,2}: frame 1 gets first 1, last 2, count 2; frame 2 gets first 3, last 3.
    if (ix.number_of_centroids_in_frame(f)++ == 0) ix.first_centroid_in_frame(f) = i;
    ix.last_centroid_in_frame(f) = i;
  }
  for (int t = 1; t <= frames; ++t) {
    d.coverage.covered_area(t) = 0.0f;
    d.coverage.Relative_Particle_Concentration(t) = 0.0f;
    d.coverage.solids_area_fraction(t) = 0.0f;
  }
  // The literal scan is used whenever debugging is on, whatever `literal_scan` says.
  search().scan.build(st, ix, sink(), literal_scan || p.debug_on());
}

void TrackingHarness::set_candidates(const std::vector<std::vector<int>>& paths) {
  CandidateStore& c = candidates();
  c.clear();
  for (const std::vector<int>& path : paths) {
    std::vector<std::int32_t> cc_at(path.size() + 1, 0);
    // `path[0]` and `path[1]` are passed separately, and `path[k]` for k ≥ 2 goes to slot k+1. So
    // {5,9,14,20} gives `cc_at` {0,0,0,14,20}.
    for (std::size_t k = 2; k < path.size(); ++k) cc_at[k + 1] = path[k];
    c.store_path(search().limits, path.at(0), path.at(1), cc_at, static_cast<std::int32_t>(path.size()));
  }
}

void TrackingHarness::set_level(float r_max, float acc_min, float acc_max, float angle, int min_len, int max_len) {
  SearchLevel& l = search().level;
  l.r_max = r_max;
  // The `level_` copies are set equal to the current values, so nothing differs from the level
  // values.
  l.Acc_min = l.level_Acc_min = acc_min;
  l.Acc_max = l.level_Acc_max = acc_max;
  l.search_angle = l.level_search_angle = angle;
  l.min_length_real_traj = min_len;
  l.max_length_real_traj = max_len;
}

std::vector<int> TrackingHarness::candidate(int n) const {
  std::vector<int> out;
  const CandidateStore& c = run_.data().candidates;
  // Positions run from 1 to the stored length, inclusive.
  for (int k = 1; k <= c.cand_traj_length(n); ++k) out.push_back(c.cand_traj(n, k));
  return out;
}

std::vector<int> TrackingHarness::real(int traj_no) const {
  std::vector<int> out;
  const RealTrajectoryStore& r = run_.data().reals;
  for (int k = 1; k <= r.real_traj_length(traj_no); ++k) out.push_back(r.real_traj(traj_no, k));
  return out;
}

}  // namespace trajid::test
