#pragma once
// The run parameters: every value of the parameter file, as read, and the quantities
// derived from them.
#include <cstdint>
#include <string>

namespace trajid {

struct Params {
  // camera set-up
  std::int32_t starting_frame = 0;
  std::int32_t number_of_frames_to_analyze = 0;
  float time_between_frames = 0.0f;
  float x_pixels = 0.0f, y_pixels = 0.0f;
  float field_of_view_width = 0.0f, field_of_view_height = 0.0f;
  float particle_diameter = 0.0f;
  // capacities
  std::int64_t TOTAL_NUMBER_OF_CENTROIDS = 0;
  std::int32_t TOTAL_NUMBER_REAL_TRAJS = 0;
  std::int32_t MAX_TRAJ_LENGTH = 0;
  std::int32_t MAX_CAND_TRAJ = 0;
  // search
  float min_search_velocity = 0.0f, max_search_velocity = 0.0f;
  float no_increments = 0.0f, exp_search = 0.0f;
  float search_angle_start = 0.0f, search_angle_end = 0.0f;
  float Acc_min_start = 0.0f, Acc_min_end = 0.0f;
  float Acc_max_start = 0.0f, Acc_max_end = 0.0f;
  float exp_decay_base = 0.0f;
  std::int32_t min_traj_length_start = 0, min_traj_length_end = 0;
  std::int32_t max_traj_length_start = 0, max_traj_length_end = 0;
  float distance_to_detect_very_slow_particles = 0.0f;
  std::int32_t decrease_DSA_with_particle_concentration = 0;
  float reduction_in_search_parameters_at_max_conc = 0.0f;
  std::int32_t max_no_of_cand_traj_allowed = 0;
  // criteria
  std::string use_additional_exogenous_criteria_for_real_trajs = "   ";  // three characters as read
  float max_distance_between_cent_of_a_traj = 0.0f;
  std::int32_t apply_criteria_always = 0;
  float criterion_1 = 0.0f;
  std::int32_t order_of_polynomial_for_curve_fitting_trajectories = 0;
  // output
  std::int32_t not_used = 0;  // a value line the run reads and ignores
  float coloring_speed_low = 0.0f, coloring_speed_high = 0.0f;
  std::string velocity_class_files = " ";  // first character as read
  std::int32_t debugging = 0;
  std::int32_t number_of_columns = 0;

  // derived
  float pixel_size = 0.0f;           // metres per pixel, both axes
  float particle_image_area = 0.0f;  // pixels

  bool criteria_on() const { return use_additional_exogenous_criteria_for_real_trajs == "Yes"; }
  bool class_files_on() const { return velocity_class_files == "Y"; }
  // Every debugging output is written when the switch, taken as a real, exceeds 0.1.
  bool debug_on() const { return static_cast<float>(debugging) > 0.1f; }
  bool concentration_reduction_on() const { return decrease_DSA_with_particle_concentration == 1; }
};

}  // namespace trajid
