#pragma once
// The lines of the run parameter file, by position: a comment line, or the names and
// types of the values of a value line and where they go in Params. The parameter reader,
// the recording generator and the tests take the file's layout from this one table.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "data/params.h"

namespace trajid {

// Where one value of a line goes: a 32-bit integer, a 64-bit integer, a 32-bit real, or a
// text of which only the first characters of the line are taken.
using ParameterSlot = std::variant<std::int32_t Params::*, std::int64_t Params::*, float Params::*, std::string Params::*>;

struct ParameterValue {
  std::string_view name;
  ParameterSlot slot;
};

struct ParameterLine {
  int line;                              // 1-based line of the file
  int count;                             // values on the line; 0: a comment line
  std::array<ParameterValue, 2> values;  // the first count are used
};

namespace parameter_lines_detail {

constexpr ParameterLine comment(int line) { return {line, 0, {{{"", &Params::starting_frame}, {"", &Params::starting_frame}}}}; }
template <class A>
constexpr ParameterLine one(int line, std::string_view name, A Params::*a) {
  return {line, 1, {{{name, a}, {"", &Params::starting_frame}}}};
}
template <class A, class B>
constexpr ParameterLine two(int line, std::string_view na, A Params::*a, std::string_view nb, B Params::*b) {
  return {line, 2, {{{na, a}, {nb, b}}}};
}

}  // namespace parameter_lines_detail

inline constexpr auto kParameterLines = [] {
  using namespace parameter_lines_detail;
  using P = Params;
  return std::to_array<ParameterLine>({
      comment(1),
      comment(2),
      two(3, "starting_frame", &P::starting_frame, "number_of_frames_to_analyze", &P::number_of_frames_to_analyze),
      one(4, "time_between_frames", &P::time_between_frames),
      two(5, "x_pixels", &P::x_pixels, "y_pixels", &P::y_pixels),
      two(6, "field_of_view_width", &P::field_of_view_width, "field_of_view_height", &P::field_of_view_height),
      one(7, "particle_diameter", &P::particle_diameter),
      comment(8),
      comment(9),
      one(10, "TOTAL_NUMBER_OF_CENTROIDS", &P::TOTAL_NUMBER_OF_CENTROIDS),
      one(11, "TOTAL_NUMBER_REAL_TRAJS", &P::TOTAL_NUMBER_REAL_TRAJS),
      one(12, "MAX_TRAJ_LENGTH", &P::MAX_TRAJ_LENGTH),
      one(13, "MAX_CAND_TRAJ", &P::MAX_CAND_TRAJ),
      comment(14),
      comment(15),
      two(16, "min_search_velocity", &P::min_search_velocity, "max_search_velocity", &P::max_search_velocity),
      two(17, "no_increments", &P::no_increments, "exp_search", &P::exp_search),
      two(18, "search_angle_start", &P::search_angle_start, "search_angle_end", &P::search_angle_end),
      two(19, "Acc_min_start", &P::Acc_min_start, "Acc_min_end", &P::Acc_min_end),
      two(20, "Acc_max_start", &P::Acc_max_start, "Acc_max_end", &P::Acc_max_end),
      one(21, "exp_decay_base", &P::exp_decay_base),
      two(22, "min_traj_length_start", &P::min_traj_length_start, "min_traj_length_end", &P::min_traj_length_end),
      two(23, "max_traj_length_start", &P::max_traj_length_start, "max_traj_length_end", &P::max_traj_length_end),
      one(24, "distance_to_detect_very_slow_particles", &P::distance_to_detect_very_slow_particles),
      one(25, "decrease_DSA_with_particle_concentration", &P::decrease_DSA_with_particle_concentration),
      one(26, "reduction_in_search_parameters_at_max_conc", &P::reduction_in_search_parameters_at_max_conc),
      one(27, "max_no_of_cand_traj_allowed", &P::max_no_of_cand_traj_allowed),
      comment(28),
      comment(29),
      one(30, "use_additional_exogenous_criteria_for_real_trajs", &P::use_additional_exogenous_criteria_for_real_trajs),
      one(31, "max_distance_between_cent_of_a_traj", &P::max_distance_between_cent_of_a_traj),
      one(32, "apply_criteria_always", &P::apply_criteria_always),
      one(33, "criterion_1", &P::criterion_1),
      one(34, "order_of_polynomial_for_curve_fitting_trajectories",
          &P::order_of_polynomial_for_curve_fitting_trajectories),
      comment(35),
      comment(36),
      one(37, "not_used", &P::not_used),
      two(38, "coloring_speed_low", &P::coloring_speed_low, "coloring_speed_high", &P::coloring_speed_high),
      one(39, "velocity_class_files", &P::velocity_class_files),
      comment(40),
      comment(41),
      one(42, "debugging", &P::debugging),
      one(43, "number_of_columns", &P::number_of_columns),
  });
}();

inline constexpr int kParameterLineCount = static_cast<int>(kParameterLines.size());

// Entry k of the table describes line k + 1.
constexpr bool parameter_lines_in_order() {
  for (int k = 0; k < kParameterLineCount; ++k)
    if (kParameterLines[static_cast<std::size_t>(k)].line != k + 1) return false;
  return true;
}
static_assert(parameter_lines_in_order(), "kParameterLines lists the lines from 1 on, in order");

inline const ParameterLine& parameter_line(int line) { return kParameterLines.at(static_cast<std::size_t>(line - 1)); }

// The line that holds the value named name, for code that addresses a value by its name
// while the program is built: a name that is no parameter does not compile.
consteval int line_of(std::string_view name) {
  for (const ParameterLine& l : kParameterLines)
    for (int k = 0; k < l.count; ++k)
      if (l.values[static_cast<std::size_t>(k)].name == name) return l.line;
  throw "line_of: no parameter of that name";
}

// The line as the table describes it, checked while the program is built.
template <int Line>
constexpr const ParameterLine& parameter_line() {
  static_assert(Line >= 1 && Line <= kParameterLineCount, "no such parameter line");
  return kParameterLines[static_cast<std::size_t>(Line - 1)];
}

}  // namespace trajid
