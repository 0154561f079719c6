/*
 * Maps each file id to its path relative to the run directory and opens or closes the whole set of
 * files together. Ids up to kAreaTable name input files; every later id names an output. open_all
 * stops the run at the first file it cannot open. close_all closes every output and the console
 * even when some closes fail, then closes the readers, and only then reports the first failure.
 */
#include "driver/file_set.h"

#include "common/fatal.h"
#include "common/paths.h"

namespace trajid {

namespace {

// Indexed by file id. Slot 0 is empty so that ids run from 1 to kFileCount and can index the table
// directly. The order here must match the id constants used by open_all and by every caller.
constexpr const char* kPaths[kFileCount + 1] = {
    "",
    R"(..\trajectory_identification\input\Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt)",
    R"(..\trajectory_identification\input\Centroid_input_for_Traj_Ident.txt)",
    R"(..\trajectory_identification\input\area_of_frame_covered_by_particles.txt)",
    R"(..\trajectory_identification\output\speed_and_angle_along_curve_fitted_traj.txt)",
    R"(..\trajectory_identification\output\average_speed_and_angle_by_trajectory.txt)",
    R"(..\trajectory_identification\output\average_fitted_speed_and_angle_by_trajectory.txt)",
    R"(..\trajectory_identification\output\size_of_averaging_window_for_each_frame.txt)",
    R"(..\trajectory_identification\output\record_of_exogenous_input_parameters.txt)",
    R"(..\trajectory_identification\output\real_trajectory_analysis_data_extra.txt)",
    R"(..\Trajectory_Identification\output\raw_data_by_trajectory_for_post_processing.txt)",
    R"(..\trajectory_identification\output\number_of_velocity_vectors_in_each_frame.txt)",
    R"(..\trajectory_identification\output\Particle_Relative_Concentration.txt)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_REAL_TRAJECTORY_File_MANUAL_coloring.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_FITTED_Trajectory_File_manual_coloring.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_half_mean_vel_subtracted.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_lt_10.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_gt_10.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_gt_20.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_gt_1000.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_vel_lt_90percent.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_vel_lt_80percent.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_vel_lt_50percent.mdf)",
    R"(..\trajectory_identification\output\MTrackJ\examine_the_weird_traj.xls)",
    R"(..\trajectory_identification\output\debugging\debug_area_of_frame_covered_by_particles_check.txt)",
    R"(..\trajectory_identification\output\recorded_screen_out.txt)",
    R"(..\trajectory_identification\output\debugging\centroid_list_check.txt)",
    R"(..\trajectory_identification\output\debugging\debug_solids_fraction.txt)",
    R"(..\trajectory_identification\output\debugging\debug_imaginary_centroids.txt)",
    R"(..\trajectory_identification\output\debugging\debug_additional_critera.txt)",
    R"(..\trajectory_identification\output\debugging\debug_search_parameters.txt)",
    R"(..\trajectory_identification\output\debugging\debug_t_t1_tt.txt)",
    R"(..\trajectory_identification\output\debugging\NUMBER_centroids_in_each_frame.txt)",
    R"(..\trajectory_identification\output\debugging\detailed_write_search_DSAs_for_tree_growing_process.txt)",
    R"(..\trajectory_identification\output\debugging\detailed_write_reached_terminal_point_of_a_cand_traj.txt)",
    R"(..\trajectory_identification\output\debugging\detailed_write_imag_cent_out_of_FOV.txt)",
    R"(..\trajectory_identification\output\debugging\search_parameters_afo_search_velocity.txt)",
    R"(..\trajectory_identification\output\debugging\debug_find_number_centriods_in_each_frame.txt)",
    R"(..\trajectory_identification\output\debugging\debug_centroids_as_read_from_Centroid_input_for_Traj_Ident.txt)",
    R"(..\trajectory_identification\output\Branches_of_Candidate_Traj_Tree--cent_numbers.txt)",
    R"(..\trajectory_identification\output\Branches_of_Candidate_Traj_Tree--x_y.txt)",
    R"(..\trajectory_identification\output\debugging\Branches_of_Candidate_Traj_Tree--cent_numbers_BEFORE_FIND_REAL_TRAJ.txt)",
    R"(..\trajectory_identification\output\debugging\Candidate_trajectories_in_find_longest_traj_loop.txt)",
    R"(..\trajectory_identification\output\debugging\debug_c1-cc_criteria.txt)",
};

}  // namespace

// Any id outside 1..kFileCount gives an empty string, so a caller never reads past the table.
const char* spelled_path(int id) { return (id >= 1 && id <= kFileCount) ? kPaths[id] : ""; }

void FileSet::open_all() {
  // Ids are visited in ascending order, so the inputs are opened first. The first file that cannot
  // be opened calls fatal, and no later file is attempted.
  for (int id = 1; id <= kFileCount; ++id) {
    // The path as written in the table is kept. It is resolved for opening and is also passed to
    // open and to the error message.
    const std::string spelled = kPaths[id];
    // The second argument of resolve_run_path is true for inputs and false for outputs. The
    // message tells the two cases apart: a missing input, or an output whose directory is missing
    // or cannot be written.
    if (id <= kAreaTable) {
      if (!in[static_cast<std::size_t>(id)].open(resolve_run_path(spelled, true), spelled))
        fatal("cannot open " + spelled + " (missing file or directory)");
    } else {
      if (!out[static_cast<std::size_t>(id)].open(resolve_run_path(spelled, false), spelled))
        fatal("cannot open " + spelled + " (missing directory, or no permission to create the file)");
    }
  }
}

// Closing an output can raise FatalError. Each close is therefore guarded, so that one failure
// does not leave the remaining outputs, the console and the readers unclosed.
void FileSet::close_all() {
  std::string first_error;
  auto guarded = [&](OutFile& f) {
    try {
      f.close();
    } catch (const FatalError& e) {
      // Only the first message is kept; later failures are dropped.
      if (first_error.empty()) first_error = e.what();
    }
  };
  for (OutFile& f : out) guarded(f);
  guarded(console);
  // Readers are closed without a guard, after every output.
  for (FreeFormReader& r : in) r.close();
  // The kept failure is raised again only after every file has been closed.
  if (!first_error.empty()) fatal(first_error);
}

}  // namespace trajid
