#include "driver/parameter_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "common/angles.h"
#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "common/warnings.h"
#include "data/parameter_lines.h"

namespace trajid {

namespace {

// A value line that goes on with a number after its values.
std::string further_number(const FreeFormReader& in, const ParameterLine& entry) {
  // the separator and the first number after the values: ",001"
  std::string_view rest = in.rest_of_line();
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  const std::size_t number = std::min(rest.find_first_not_of(" \t,"), rest.size());
  rest = rest.substr(0, std::min(rest.find_first_of(" \t,/", number), rest.size()));
  const std::string names = entry.count == 1 ? "the value of " + std::string(entry.values[0].name)
                                             : "the values of " + std::string(entry.values[0].name) + " and " +
                                                   std::string(entry.values[1].name);
  return in.name() + ": line " + std::to_string(in.last_line()) + ": a further number follows " + names + " (" +
         quoted_token(rest) + "): a decimal comma? 0,001 reads as 0, then 001; write a decimal point";
}

// A time or a length the run divides by or multiplies with: zero or not a finite number.
void check_finite(Warnings* warnings, const FreeFormReader& in, float value, const std::string& what,
                  const std::string& consequence) {
  if (value != 0.0f && std::isfinite(value)) return;
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  warn(warnings, in.name() + ": line " + std::to_string(in.last_line()) + ": " + what + " is " + text + ": " +
                     consequence);
}

// Line `line` of the file, which the table must describe as expected: a comment line is
// read only for its first characters; a value line fills its values in par. A text value
// takes the first three characters of its line.
void read_line(FreeFormReader& in, Params& par, Warnings* warnings, int line, int expected_values) {
  const ParameterLine& entry = parameter_line(line);
  if (entry.count != expected_values)
    throw std::logic_error("parameter line " + std::to_string(line) + " is not laid out as read");
  if (entry.count == 0) {
    (void)in.read_chars(3);
    return;
  }
  if (auto* text = std::get_if<std::string Params::*>(&entry.values[0].slot)) {
    par.*(*text) = in.read_chars(3);
    return;
  }
  auto slot = [&par](const ParameterSlot& s) {
    return std::visit(
        [&par](auto member) -> FreeFormReader::Slot {
          if constexpr (std::is_same_v<decltype(member), std::string Params::*>)
            throw std::logic_error("a text value shares its line");
          else
            return FreeFormReader::Slot(par.*member);
        },
        s);
  };
  if (entry.count == 1)
    in.read({slot(entry.values[0].slot)});
  else
    in.read({slot(entry.values[0].slot), slot(entry.values[1].slot)});
  if (in.numbers_after_values() > 0) warn(warnings, further_number(in, entry));
}

void comment_lines(FreeFormReader& in, Params& par, int first) {
  read_line(in, par, nullptr, first, 0);
  read_line(in, par, nullptr, first + 1, 0);
}

}  // namespace

void read_params_opening(FreeFormReader& in) {
  Params unused;
  comment_lines(in, unused, 1);
}

void read_params_capacities(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  static constexpr CompiledLayout<R"(" Field-of-view resolution: x_pixels=",F5.0,": y_pixels=",F5.0)"> e5;

  console.free({});
  console.free({"******************** Camera Setup Parameters ********************** "});
  read_line(in, par, warnings, 3, 2);
  console.free({"Analyzing ", par.number_of_frames_to_analyze, " frames starting with frame ", par.starting_frame});
  read_line(in, par, warnings, 4, 1);
  check_finite(warnings, in, par.time_between_frames, "time_between_frames",
               "the frame rate and every speed are then infinite or not a number");
  const float frame_rate = 1.0f / par.time_between_frames;
  const float microseconds = par.time_between_frames * 1000000.0f;
  console.free({"Frame rate is ", frame_rate, " frames per sec and time between frames is", microseconds, " microseconds"});
  console.free({});
  read_line(in, par, warnings, 5, 2);
  console.line(e5, par.x_pixels, par.y_pixels);
  read_line(in, par, warnings, 6, 2);
  par.pixel_size = par.field_of_view_width / par.x_pixels;
  check_finite(warnings, in, par.pixel_size, "the pixel size (field_of_view_width / x_pixels)",
               "positions cannot be turned into metres, and every speed is zero, infinite or not a number");
  console.free({"Field-of-view size: width=", par.field_of_view_width * 1000.0f, " mm: height=",
                par.field_of_view_height * 1000.0f, " mm"});
  read_line(in, par, warnings, 7, 1);
  console.free({"particle_diameter =", par.particle_diameter * 1000000.0f, " microns"});
  console.free({});

  comment_lines(in, par, 8);
  read_line(in, par, warnings, 10, 1);
  read_line(in, par, warnings, 11, 1);
  read_line(in, par, warnings, 12, 1);
  read_line(in, par, warnings, 13, 1);
  console.free({"TOTAL_NUMBER_OF_CENTROIDS=", static_cast<long long>(par.TOTAL_NUMBER_OF_CENTROIDS)});
  console.free({"number_of_frames_to_analyze=", par.number_of_frames_to_analyze, "  TOTAL NUMBER REAL TRAJs=",
                par.TOTAL_NUMBER_REAL_TRAJS});
  console.free({"MAX TRAJ LENGTH=", par.MAX_TRAJ_LENGTH, " MAX CAND TRAJ=", par.MAX_CAND_TRAJ});
}

namespace {

// Lines 14 to 27: the search levels.
void read_search_lines(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  static constexpr CompiledLayout<
      R"(" minimum search velocity (m/s)=",F10.6,": maximum search velocity (m/s)=",F7.2,": no increments",F5.0," exp_search=",F5.2)">
      e12;
  static constexpr CompiledLayout<R"(" search_angle_start= ",F7.3,"     search_angle_end= ",F6.3," degrees")"> e13;
  static constexpr CompiledLayout<R"("      Acc_min_start= ",F7.3,"          Acc_min_end= ",F6.3)"> e14;
  static constexpr CompiledLayout<R"("      Acc_max_start= ",F7.3,"          Acc_max_end= ",F6.3)"> e15;

  comment_lines(in, par, 14);
  console.free({});
  console.free({"******************** Search Parameters ********************** "});
  read_line(in, par, warnings, 16, 2);
  read_line(in, par, warnings, 17, 2);
  console.line(e12, par.min_search_velocity, par.max_search_velocity, par.no_increments, par.exp_search);
  read_line(in, par, warnings, 18, 2);
  console.line(e13, par.search_angle_start * kDegreesPerRadian, par.search_angle_end * kDegreesPerRadian);
  read_line(in, par, warnings, 19, 2);
  console.line(e14, par.Acc_min_start, par.Acc_min_end);
  read_line(in, par, warnings, 20, 2);
  console.line(e15, par.Acc_max_start, par.Acc_max_end);
  read_line(in, par, warnings, 21, 1);
  console.free({"base for exp decay of search velocity=", par.exp_decay_base});
  console.free({});
  read_line(in, par, warnings, 22, 2);
  console.free({"starting and ending value for min traj length", par.min_traj_length_start, par.min_traj_length_end});
  read_line(in, par, warnings, 23, 2);
  console.free({"starting and ending value for max traj length", par.max_traj_length_start, par.max_traj_length_end});
  read_line(in, par, warnings, 24, 1);
  console.free({"distance_to_detect_very_slow_particles =", par.distance_to_detect_very_slow_particles, "  pixels"});
  read_line(in, par, warnings, 25, 1);
  console.free({"decrease_DSA_with_particle_concentration=", par.decrease_DSA_with_particle_concentration});
  read_line(in, par, warnings, 26, 1);
  console.free({"reduction_in_search_parameters_at_max_conc=", par.reduction_in_search_parameters_at_max_conc});
  console.free({});
  read_line(in, par, warnings, 27, 1);
  console.free({"max_no_of_cand_traj_allowed=", par.max_no_of_cand_traj_allowed});
}

// Lines 28 to 34: the direction criteria and the fit.
void read_criteria_lines(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  comment_lines(in, par, 28);
  read_line(in, par, warnings, 30, 1);
  if (par.criteria_on())
    console.free({"use_additional_exogenous_criteria_for_real_trajs ? = ",
                  par.use_additional_exogenous_criteria_for_real_trajs});
  read_line(in, par, warnings, 31, 1);
  console.free({"max_distance_between_cent_of_a_traj=", par.max_distance_between_cent_of_a_traj});
  console.free({"C"});
  read_line(in, par, warnings, 32, 1);
  console.free({"apply_criteria_always = ", par.apply_criteria_always,
                par.apply_criteria_always > 0
                    ? " meaning that additional special criteria are applied even if centroids are not found in a search area."
                    : " meaning that additional special criteria are only applied if centroids are not found in a search area."});
  read_line(in, par, warnings, 33, 1);
  if (par.criteria_on()) console.free({"criterion_1: ", par.criterion_1});
  read_line(in, par, warnings, 34, 1);
  console.free({"order_of_polynomial_for_curve_fitting_trajectories =",
                par.order_of_polynomial_for_curve_fitting_trajectories});
}

// Lines 35 to 43: track colours, class files, debugging and the centroid list layout.
void read_output_lines(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  comment_lines(in, par, 35);
  read_line(in, par, warnings, 37, 1);
  read_line(in, par, warnings, 38, 2);
  read_line(in, par, warnings, 39, 1);
  par.velocity_class_files = par.velocity_class_files.substr(0, 1);
  if (par.class_files_on()) console.free({"Additional MTrackJ files separated by velocity magnitudes will be written"});

  comment_lines(in, par, 40);
  console.free({});
  read_line(in, par, warnings, 42, 1);
  if (par.debugging == 1) {
    console.free({});
    console.free({"DEBUGGING IS ON"});
    console.free({});
  } else {
    console.free({"Debugging is off"});
  }
  read_line(in, par, warnings, 43, 1);
  console.free({"Reading from Centroid_input_for_Traj_Ident.txt file with ", par.number_of_columns, " columns."});
  if (par.number_of_columns != 5 && par.number_of_columns != 6)
    warn(warnings, in.name() + ": line " + std::to_string(in.last_line()) + ": number_of_columns is " +
                       std::to_string(par.number_of_columns) +
                       "; the centroid list has 5 or 6 columns, and is read as 6 columns per line");
}

}  // namespace

void read_params_rest(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  read_search_lines(in, console, par, warnings);
  read_criteria_lines(in, console, par, warnings);
  read_output_lines(in, console, par, warnings);
  par.particle_image_area =
      0.785375f * (par.particle_diameter * par.particle_diameter) / (par.pixel_size * par.pixel_size);
}

void check_params(const Params& par, const std::string& file_path) {
  auto stop = [&file_path](const std::string& why) { fatal(file_path + ": " + why); };
  if (par.max_search_velocity == par.min_search_velocity)
    stop("max_search_velocity equals min_search_velocity; the search schedule would never end (make max_search_velocity larger)");
  // A value that is not a number passes: the schedule ends at the first velocity that is
  // not a number.
  if (par.exp_search <= 0.0f) stop("exp_search must be greater than 0; the search schedule would never end");
  if (par.no_increments < 1.0f) stop("no_increments must be 1 or more");
  if (par.order_of_polynomial_for_curve_fitting_trajectories > 999)
    stop("order_of_polynomial_for_curve_fitting_trajectories must not exceed 999");
}

}  // namespace trajid
