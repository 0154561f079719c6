/*
 * Reads the run parameter file in the order its lines stand and echoes each value to the console
 * as it goes, then checks a few values that would stop the run later. The three readers must be
 * called in turn on one reader, since each starts where the last stopped. Sections of the file are
 * separated by pairs of skipped lines. The last reader also fills the derived pixel size and
 * particle image area, which use values from the first two stretches.
 */
#include "driver/params.h"

#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/layout.h"
#include "common/out_file.h"
#include "driver/file_set.h"

namespace trajid {

namespace {

// Skips a line whose text the run does not use: what read_chars(3) returns is dropped, so only the
// reader's position moves.
void comment_line(FreeFormReader& in) { (void)in.read_chars(3); }

}  // namespace

void read_params_opening(FreeFormReader& in) {
  comment_line(in);
  comment_line(in);
}

// Reads the camera setup (frames, timing, resolution, field of view, particle size), then two
// skipped lines, then the four capacities, echoing the camera values as read and the capacities
// after all four are in.
void read_params_capacities(FreeFormReader& in, OutFile& console, Params& par) {
  static const Layout e5(R"(" Field-of-view resolution: x_pixels=",F5.0,": y_pixels=",F5.0)");

  console.free({});
  console.free({"******************** Camera Setup Parameters ********************** "});
  in.read({par.starting_frame, par.number_of_frames_to_analyze});
  console.free({"Analyzing ", par.number_of_frames_to_analyze, " frames starting with frame ", par.starting_frame});
  in.read({par.time_between_frames});
  // Both derived values are for the echo only; with 0.001 s between frames the line shows 1000
  // frames per sec and 1000 microseconds. A time of 0 gives an infinite float rate, not a trap.
  const float frame_rate = 1.0f / par.time_between_frames;
  const float microseconds = par.time_between_frames * 1000000.0f;
  console.free({"Frame rate is ", frame_rate, " frames per sec and time between frames is", microseconds, " microseconds"});
  console.free({});
  in.read({par.x_pixels, par.y_pixels});
  console.line(e5, {par.x_pixels, par.y_pixels});
  in.read({par.field_of_view_width, par.field_of_view_height});
  // The sizes are echoed times 1000 under the label mm, so 0.05 shows as 50 mm; the same holds for
  // the diameter times 1000000 under microns.
  console.free({"Field-of-view size: width=", par.field_of_view_width * 1000.0f, " mm: height=",
                par.field_of_view_height * 1000.0f, " mm"});
  in.read({par.particle_diameter});
  console.free({"particle_diameter =", par.particle_diameter * 1000000.0f, " microns"});
  console.free({});

  comment_line(in);
  comment_line(in);
  in.read({par.TOTAL_NUMBER_OF_CENTROIDS});
  in.read({par.TOTAL_NUMBER_REAL_TRAJS});
  in.read({par.MAX_TRAJ_LENGTH});
  in.read({par.MAX_CAND_TRAJ});
  // The cast gives the echo a fixed integer argument whatever type the field has.
  console.free({"TOTAL_NUMBER_OF_CENTROIDS=", static_cast<long long>(par.TOTAL_NUMBER_OF_CENTROIDS)});
  console.free({"number_of_frames_to_analyze=", par.number_of_frames_to_analyze, "  TOTAL NUMBER REAL TRAJs=",
                par.TOTAL_NUMBER_REAL_TRAJS});
  console.free({"MAX TRAJ LENGTH=", par.MAX_TRAJ_LENGTH, " MAX CAND TRAJ=", par.MAX_CAND_TRAJ});
}

// Reads the search schedule, the trajectory criteria, the coloring and class-file choice, and the
// debugging and column count, each group opened by two skipped lines, and last derives the pixel
// values.
void read_params_rest(FreeFormReader& in, OutFile& console, Params& par) {
  static const Layout e12(
      R"(" minimum search velocity (m/s)=",F10.6,": maximum search velocity (m/s)=",F7.2,": no increments",F5.0," exp_search=",F5.2)");
  static const Layout e13(R"(" search_angle_start= ",F7.3,"     search_angle_end= ",F6.3," degrees")");
  static const Layout e14(R"("      Acc_min_start= ",F7.3,"          Acc_min_end= ",F6.3)");
  static const Layout e15(R"("      Acc_max_start= ",F7.3,"          Acc_max_end= ",F6.3)");

  comment_line(in);
  comment_line(in);
  console.free({});
  console.free({"******************** Search Parameters ********************** "});
  in.read({par.min_search_velocity, par.max_search_velocity});
  in.read({par.no_increments, par.exp_search});
  // Echoed only after both lines are read, because the one layout shows all four values.
  console.line(e12, {par.min_search_velocity, par.max_search_velocity, par.no_increments, par.exp_search});
  in.read({par.search_angle_start, par.search_angle_end});
  // The stored angles are echoed scaled by 57.2957802, a result the layout labels degrees.
  console.line(e13, {par.search_angle_start * 57.2957802f, par.search_angle_end * 57.2957802f});
  in.read({par.Acc_min_start, par.Acc_min_end});
  console.line(e14, {par.Acc_min_start, par.Acc_min_end});
  in.read({par.Acc_max_start, par.Acc_max_end});
  console.line(e15, {par.Acc_max_start, par.Acc_max_end});
  in.read({par.exp_decay_base});
  console.free({"base for exp decay of search velocity=", par.exp_decay_base});
  console.free({});
  in.read({par.min_traj_length_start, par.min_traj_length_end});
  console.free({"starting and ending value for min traj length", par.min_traj_length_start, par.min_traj_length_end});
  in.read({par.max_traj_length_start, par.max_traj_length_end});
  console.free({"starting and ending value for max traj length", par.max_traj_length_start, par.max_traj_length_end});
  in.read({par.distance_to_detect_very_slow_particles});
  console.free({"distance_to_detect_very_slow_particles =", par.distance_to_detect_very_slow_particles, "  pixels"});
  in.read({par.decrease_DSA_with_particle_concentration});
  console.free({"decrease_DSA_with_particle_concentration=", par.decrease_DSA_with_particle_concentration});
  in.read({par.reduction_in_search_parameters_at_max_conc});
  console.free({"reduction_in_search_parameters_at_max_conc=", par.reduction_in_search_parameters_at_max_conc});
  console.free({});
  in.read({par.max_no_of_cand_traj_allowed});
  console.free({"max_no_of_cand_traj_allowed=", par.max_no_of_cand_traj_allowed});

  comment_line(in);
  comment_line(in);
  // Stored as the three characters read; criteria_on decides from them whether this value and
  // criterion_1 are echoed.
  par.use_additional_exogenous_criteria_for_real_trajs = in.read_chars(3);
  if (par.criteria_on())
    console.free({"use_additional_exogenous_criteria_for_real_trajs ? = ",
                  par.use_additional_exogenous_criteria_for_real_trajs});
  in.read({par.max_distance_between_cent_of_a_traj});
  console.free({"max_distance_between_cent_of_a_traj=", par.max_distance_between_cent_of_a_traj});
  console.free({"C"});
  in.read({par.apply_criteria_always});
  // Any value above 0 picks the "even if" sentence; 0 or a negative value picks the "only if" one.
  console.free({"apply_criteria_always = ", par.apply_criteria_always,
                par.apply_criteria_always > 0
                    ? " meaning that additional special criteria are applied even if centroids are not found in a search area."
                    : " meaning that additional special criteria are only applied if centroids are not found in a search area."});
  in.read({par.criterion_1});
  if (par.criteria_on()) console.free({"criterion_1: ", par.criterion_1});
  in.read({par.order_of_polynomial_for_curve_fitting_trajectories});
  console.free({"order_of_polynomial_for_curve_fitting_trajectories =",
                par.order_of_polynomial_for_curve_fitting_trajectories});

  comment_line(in);
  comment_line(in);
  std::int32_t unused = 0;
  // The value on this line is read to keep the reader in step and then dropped.
  in.read({unused});
  in.read({par.coloring_speed_low, par.coloring_speed_high});
  // Only the first of the three characters is kept, and class_files_on decides from it.
  par.velocity_class_files = in.read_chars(3).substr(0, 1);
  if (par.class_files_on()) console.free({"Additional MTrackJ files separated by velocity magnitudes will be written"});

  comment_line(in);
  comment_line(in);
  console.free({});
  in.read({par.debugging});
  // Only exactly 1 turns debugging on; 2 or any other value prints that it is off.
  if (par.debugging == 1) {
    console.free({});
    console.free({"DEBUGGING IS ON"});
    console.free({});
  } else {
    console.free({"Debugging is off"});
  }
  in.read({par.number_of_columns});
  console.free({"Reading from Centroid_input_for_Traj_Ident.txt file with ", par.number_of_columns, " columns."});

  // Computed last because it needs values from read_params_capacities. With width 0.01 and 1000
  // x_pixels the pixel size is 0.00001; a diameter of 0.001 is then 100 pixels across, and the
  // area is 100 squared times 0.785375, about 7853.75.
  par.pixel_size = par.field_of_view_width / par.x_pixels;
  par.particle_image_area =
      0.785375f * (par.particle_diameter * par.particle_diameter) / (par.pixel_size * par.pixel_size);
}

// Stops at the first failing test, through fatal, with the parameter file's spelled path in front
// of the reason.
void check_params(const Params& par) {
  auto stop = [](const std::string& why) { fatal(std::string(spelled_path(kParameterFile)) + ": " + why); };
  if (par.max_search_velocity == par.min_search_velocity)
    stop("max_search_velocity equals min_search_velocity; the search schedule would never end (make max_search_velocity larger)");
  // A value that is not a number passes: the schedule ends at the first velocity that is
  // not a number.
  if (par.exp_search <= 0.0f) stop("exp_search must be greater than 0; the search schedule would never end");
  // no_increments is a float here, so 0.5 stops the run as well as 0.
  if (par.no_increments < 1.0f) stop("no_increments must be 1 or more");
  if (par.order_of_polynomial_for_curve_fitting_trajectories > 999)
    stop("order_of_polynomial_for_curve_fitting_trajectories must not exceed 999");
}

}  // namespace trajid
