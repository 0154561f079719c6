#include "tracking_harness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trajid::test {

TrackingHarness::TrackingHarness() : run_(std::make_unique<RunContext>()), search_(std::make_unique<Search>()) {
  Params& p = run_->par;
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
  p.pixel_size = p.field_of_view_width / p.x_pixels;
}

void TrackingHarness::open_files() {
  dir_ = std::make_unique<RunDir>();
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id) {
    std::string spelled = spelled_path(id);
    std::string path = spelled.substr(spelled.find("output"));
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    ASSERT_TRUE(run_->files.out[static_cast<std::size_t>(id)].open(
        dir_->root() + "/trajectory_identification/" + path, spelled));
  }
}

std::string TrackingHarness::output(const std::string& name) const {
  run_->files.close_all();
  return read_file(dir_->output(name));
}

void TrackingHarness::load(const std::vector<C>& centroids, int frames) {
  Params& p = run_->par;
  p.number_of_frames_to_analyze = frames;
  allocate_store(p, run_->st);
  run_->fit.reserve(p.MAX_TRAJ_LENGTH, p.order_of_polynomial_for_curve_fitting_trajectories);
  Store& st = run_->st;
  const int n = static_cast<int>(centroids.size());
  for (int i = 1; i <= n; ++i) {
    const C& c = centroids[static_cast<std::size_t>(i - 1)];
    st.x(i) = c.x;
    st.y(i) = c.y;
    st.frame_of_centroid(i) = c.frame;
    st.status_centroid(i) = STATUS_FREE;
    st.centroid_label(i) = i;
  }
  run_->total_no_centroids = n;
  for (int i = 1; i <= n; ++i) {
    const int f = centroids[static_cast<std::size_t>(i - 1)].frame;
    if (st.number_of_centroids_in_frame(f)++ == 0) st.first_centroid_in_frame(f) = i;
    st.last_centroid_in_frame(f) = i;
  }
  for (int t = 1; t <= frames; ++t) {
    st.covered_area(t) = 0.0f;
    st.Relative_Particle_Concentration(t) = 0.0f;
    st.solids_area_fraction(t) = 0.0f;
  }
  search_->scan.build(st, n, run_->literal_scan || p.debug_on());
}

void TrackingHarness::set_level(float r_max, float acc_min, float acc_max, float angle, int min_len, int max_len) {
  SearchLevel& l = search_->level;
  l.r_max = r_max;
  l.Acc_min = l.level_Acc_min = acc_min;
  l.Acc_max = l.level_Acc_max = acc_max;
  l.search_angle = l.level_search_angle = angle;
  l.min_length_real_traj = min_len;
  l.max_length_real_traj = max_len;
}

std::vector<int> TrackingHarness::candidate(int n) const {
  std::vector<int> out;
  for (int k = 1; k <= run_->st.cand_traj_length(n); ++k) out.push_back(run_->st.cand_traj(n, k));
  return out;
}

std::vector<int> TrackingHarness::real(int traj_no) const {
  std::vector<int> out;
  for (int k = 1; k <= run_->st.real_traj_length(traj_no); ++k) out.push_back(run_->st.real_traj(traj_no, k));
  return out;
}

}  // namespace trajid::test
