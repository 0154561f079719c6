/*
 * Reads the exogenous parameter file into Params one line at a time, driven by a table.
 * parameter_line(n) gives the number of values on line n and the Params members they fill. The
 * LineEcho steps tied to a line run before or after it is read: they write the console echo,
 * derive values such as pixel_size, and warn about suspicious values. The file is read in three
 * stretches that share one FreeFormReader, so read_params_opening, read_params_capacities and
 * read_params_rest must be called in that order. check_params separately stops the run on values
 * that would make the search schedule endless or that exceed its limits.
 */
#include "driver/parameter_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <span>
#include <type_traits>
#include <variant>

#include "common/angles.h"
#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "common/warnings.h"
#include "data/centroid_layout.h"
#include "data/parameter_lines.h"

namespace trajid {

namespace {

// A value line that goes on with a number after its values.
std::string further_number(const FreeFormReader& in, const ParameterLine& entry) {
  // the separator and the first number after the values: ",001"
  std::string_view rest = in.rest_of_line();
  // Leading blanks are skipped. The min with size keeps an empty or all-blank rest at position 0
  // instead of npos.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  // The number starts at the first character that is not a blank, tab or comma.
  const std::size_t number = std::min(rest.find_first_not_of(" \t,"), rest.size());
  // The token ends at the next blank, tab, comma or slash. For " ,001 /x" the rest becomes ",001
  // /x", the number starts at index 1, the token ends at index 4, and ",001" is kept.
  rest = rest.substr(0, std::min(rest.find_first_of(" \t,/", number), rest.size()));
  // The message names one value or the first two, according to entry.count.
  const std::string names = entry.count == 1 ? "the value of " + std::string(entry.values[0].name)
                                             : "the values of " + std::string(entry.values[0].name) + " and " +
                                                   std::string(entry.values[1].name);
  return in.name() + ": line " + std::to_string(in.last_line()) + ": a further number follows " + names + " (" +
         quoted_token(rest) + "): a decimal comma? 0,001 reads as 0, then 001; write a decimal point";
}

// A time or a length the run divides by or multiplies with: zero or not a finite number.
void check_finite(Warnings* warnings, const FreeFormReader& in, float value, const std::string& what,
                  const std::string& consequence) {
  // A nonzero finite value passes silently. Zero, infinity and NaN all produce a warning.
  if (value != 0.0f && std::isfinite(value)) return;
  char text[32];
  // The value is printed in %g form, so infinity and NaN appear as the C library spells them.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  warn(warnings, in.name() + ": line " + std::to_string(in.last_line()) + ": " + what + " is " + text + ": " +
                     consequence);
}

// A value line of the file: fills its values in par. A text value takes the first three
// characters of its line.
void read_values(FreeFormReader& in, Params& par, Warnings* warnings, const ParameterLine& entry) {
  // When the first slot is a string member, the whole line is text: three characters are taken and
  // any second slot is ignored.
  if (auto* text = std::get_if<std::string Params::*>(&entry.values[0].slot)) {
    par.*(*text) = in.read_chars(3);
    return;
  }
  // Each slot is turned into a FreeFormReader::Slot that refers to the Params member itself, so
  // in.read writes straight into par. A text member paired with a number on one line is a fault in
  // the table and throws logic_error.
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
  // A count of 1 reads one value. Any other count reaches here only when it is nonzero, and two
  // values are read.
  if (entry.count == 1)
    in.read({slot(entry.values[0].slot)});
  else
    in.read({slot(entry.values[0].slot), slot(entry.values[1].slot)});
  // Values already read are kept; a further number on the line only adds the decimal-comma
  // warning.
  if (in.numbers_after_values() > 0) warn(warnings, further_number(in, entry));
}

// What reading a line may use and fill, for the echo that goes with it.
struct Reading {
  // The reader is shared across stretches, so every step sees the position left by the previous
  // line.
  FreeFormReader& in;
  OutFile& console;
  Params& par;
  // Null when the opening stretch is read, since it has no values to warn about.
  Warnings* warnings;
};

// The console echo of the file and what the run derives from it, each step tied to the
// line it follows (or precedes): reading goes through the file line by line and runs the
// steps of each line in the order given here.
struct LineEcho {
  // Matched against the line being read in read_lines. Values come from line_of, so a step follows
  // its parameter's name rather than a fixed number.
  int line;
  bool before;  // before the line is read; otherwise after
  void (*echo)(Reading& r);
};

// Fixed layouts for the console lines that need a set width and number of decimals. The other
// echoes use free format.
constexpr CompiledLayout<R"(" Field-of-view resolution: x_pixels=",F5.0,": y_pixels=",F5.0)"> kResolutionEcho;
constexpr CompiledLayout<
    R"(" minimum search velocity (m/s)=",F10.6,": maximum search velocity (m/s)=",F7.2,": no increments",F5.0," exp_search=",F5.2)">
    kVelocityEcho;
constexpr CompiledLayout<R"(" search_angle_start= ",F7.3,"     search_angle_end= ",F6.3," degrees")"> kAngleEcho;
constexpr CompiledLayout<R"("      Acc_min_start= ",F7.3,"          Acc_min_end= ",F6.3)"> kAccMinEcho;
constexpr CompiledLayout<R"("      Acc_max_start= ",F7.3,"          Acc_max_end= ",F6.3)"> kAccMaxEcho;

// Names the values of LineEcho::before, for the tables below.
constexpr bool kBefore = true, kAfter = false;

constexpr LineEcho kCameraEchoes[] = {
    {line_of("starting_frame"), kBefore,
     [](Reading& r) {
       // Before starting_frame is read: a blank line, then the camera heading.
       r.console.free({});
       r.console.free({"******************** Camera Setup Parameters ********************** "});
     }},
    {line_of("starting_frame"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"Analyzing ", r.par.number_of_frames_to_analyze, " frames starting with frame ", r.par.starting_frame});
     }},
    {line_of("time_between_frames"), kAfter,
     [](Reading& r) {
       // The division below is checked first. A zero time_between_frames warns and then gives an
       // infinite frame rate rather than stopping the run.
       check_finite(r.warnings, r.in, r.par.time_between_frames, "time_between_frames",
                    "the frame rate and every speed are then infinite or not a number");
       // For time_between_frames = 0.001 s the frame rate is 1000 frames per second and the
       // interval shown is 1000 microseconds.
       const float frame_rate = 1.0f / r.par.time_between_frames;
       const float microseconds = r.par.time_between_frames * 1000000.0f;
       r.console.free(
           {"Frame rate is ", frame_rate, " frames per sec and time between frames is", microseconds, " microseconds"});
       r.console.free({});
     }},
    {line_of("x_pixels"), kAfter, [](Reading& r) { r.console.line(kResolutionEcho, r.par.x_pixels, r.par.y_pixels); }},
    {line_of("field_of_view_width"), kAfter,
     [](Reading& r) {
       // Derived here because field_of_view_width is known only from this line onward. It uses
       // x_pixels as already read: 0.01 m over 1000 pixels gives 1e-5 m per pixel, and x_pixels =
       // 0 gives infinity or NaN, which check_finite reports.
       r.par.pixel_size = r.par.field_of_view_width / r.par.x_pixels;
       check_finite(r.warnings, r.in, r.par.pixel_size, "the pixel size (field_of_view_width / x_pixels)",
                    "positions cannot be turned into metres, and every speed is zero, infinite or not a number");
       // Metres are shown as millimetres.
       r.console.free({"Field-of-view size: width=", r.par.field_of_view_width * 1000.0f, " mm: height=",
                       r.par.field_of_view_height * 1000.0f, " mm"});
     }},
    {line_of("particle_diameter"), kAfter,
     [](Reading& r) {
       // Metres are shown as microns: 5e-5 m prints as 50.
       r.console.free({"particle_diameter =", r.par.particle_diameter * 1000000.0f, " microns"});
       r.console.free({});
     }},
    {line_of("MAX_CAND_TRAJ"), kAfter,
     [](Reading& r) {
       // Printed as long long through the free-format writer.
       r.console.free({"TOTAL_NUMBER_OF_CENTROIDS=", static_cast<long long>(r.par.TOTAL_NUMBER_OF_CENTROIDS)});
       r.console.free({"number_of_frames_to_analyze=", r.par.number_of_frames_to_analyze, "  TOTAL NUMBER REAL TRAJs=",
                       r.par.TOTAL_NUMBER_REAL_TRAJS});
       r.console.free({"MAX TRAJ LENGTH=", r.par.MAX_TRAJ_LENGTH, " MAX CAND TRAJ=", r.par.MAX_CAND_TRAJ});
     }},
};

constexpr LineEcho kSearchEchoes[] = {
    {line_of("min_search_velocity"), kBefore,
     [](Reading& r) {
       r.console.free({});
       r.console.free({"******************** Search Parameters ********************** "});
     }},
    {line_of("no_increments"), kAfter,
     [](Reading& r) {
       // Echoed after no_increments, once all four values shown on this line have been read.
       r.console.line(kVelocityEcho, r.par.min_search_velocity, r.par.max_search_velocity, r.par.no_increments,
                      r.par.exp_search);
     }},
    {line_of("search_angle_start"), kAfter,
     [](Reading& r) {
       // The angles are held in radians and shown in degrees.
       r.console.line(kAngleEcho, r.par.search_angle_start * kDegreesPerRadian,
                      r.par.search_angle_end * kDegreesPerRadian);
     }},
    {line_of("Acc_min_start"), kAfter, [](Reading& r) { r.console.line(kAccMinEcho, r.par.Acc_min_start, r.par.Acc_min_end); }},
    {line_of("Acc_max_start"), kAfter, [](Reading& r) { r.console.line(kAccMaxEcho, r.par.Acc_max_start, r.par.Acc_max_end); }},
    {line_of("exp_decay_base"), kAfter,
     [](Reading& r) {
       r.console.free({"base for exp decay of search velocity=", r.par.exp_decay_base});
       r.console.free({});
     }},
    {line_of("min_traj_length_start"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"starting and ending value for min traj length", r.par.min_traj_length_start, r.par.min_traj_length_end});
     }},
    {line_of("max_traj_length_start"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"starting and ending value for max traj length", r.par.max_traj_length_start, r.par.max_traj_length_end});
     }},
    {line_of("distance_to_detect_very_slow_particles"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"distance_to_detect_very_slow_particles =", r.par.distance_to_detect_very_slow_particles, "  pixels"});
     }},
    {line_of("decrease_DSA_with_particle_concentration"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"decrease_DSA_with_particle_concentration=", r.par.decrease_DSA_with_particle_concentration});
     }},
    {line_of("reduction_in_search_parameters_at_max_conc"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"reduction_in_search_parameters_at_max_conc=", r.par.reduction_in_search_parameters_at_max_conc});
       r.console.free({});
     }},
    {line_of("max_no_of_cand_traj_allowed"), kAfter,
     [](Reading& r) { r.console.free({"max_no_of_cand_traj_allowed=", r.par.max_no_of_cand_traj_allowed}); }},
};

constexpr LineEcho kCriteriaEchoes[] = {
    {line_of("use_additional_exogenous_criteria_for_real_trajs"), kAfter,
     [](Reading& r) {
       // Printed only when criteria_on() holds for the value just read.
       if (r.par.criteria_on())
         r.console.free({"use_additional_exogenous_criteria_for_real_trajs ? = ",
                         r.par.use_additional_exogenous_criteria_for_real_trajs});
     }},
    {line_of("max_distance_between_cent_of_a_traj"), kAfter,
     [](Reading& r) {
       r.console.free({"max_distance_between_cent_of_a_traj=", r.par.max_distance_between_cent_of_a_traj});
       r.console.free({"C"});
     }},
    {line_of("apply_criteria_always"), kAfter,
     [](Reading& r) {
       // Any value above 0 chooses the "even if" wording; 0 or a negative value chooses "only if".
       r.console.free(
           {"apply_criteria_always = ", r.par.apply_criteria_always,
            r.par.apply_criteria_always > 0
                ? " meaning that additional special criteria are applied even if centroids are not found in a search area."
                : " meaning that additional special criteria are only applied if centroids are not found in a search area."});
     }},
    {line_of("criterion_1"), kAfter,
     [](Reading& r) {
       if (r.par.criteria_on()) r.console.free({"criterion_1: ", r.par.criterion_1});
     }},
    {line_of("order_of_polynomial_for_curve_fitting_trajectories"), kAfter,
     [](Reading& r) {
       r.console.free({"order_of_polynomial_for_curve_fitting_trajectories =",
                       r.par.order_of_polynomial_for_curve_fitting_trajectories});
     }},
};

constexpr LineEcho kOutputEchoes[] = {
    {line_of("velocity_class_files"), kAfter,
     [](Reading& r) {
       // Only the first character is kept, so class_files_on() decides on that one character.
       r.par.velocity_class_files = r.par.velocity_class_files.substr(0, 1);
       if (r.par.class_files_on())
         r.console.free({"Additional MTrackJ files separated by velocity magnitudes will be written"});
     }},
    {line_of("debugging"), kBefore, [](Reading& r) { r.console.free({}); }},
    {line_of("debugging"), kAfter,
     [](Reading& r) {
       // Only exactly 1 counts as on; any other value prints as off.
       if (r.par.debugging == 1) {
         r.console.free({});
         r.console.free({"DEBUGGING IS ON"});
         r.console.free({});
       } else {
         r.console.free({"Debugging is off"});
       }
     }},
    {line_of("number_of_columns"), kAfter,
     [](Reading& r) {
       r.console.free(
           {"Reading from Centroid_input_for_Traj_Ident.txt file with ", r.par.number_of_columns, " columns."});
       // An unknown column count only warns. The list is then read with the column count that
       // centroid_layout gives for it.
       if (!known_centroid_layout(r.par.number_of_columns))
         warn(r.warnings, r.in.name() + ": line " + std::to_string(r.in.last_line()) + ": number_of_columns is " +
                              std::to_string(r.par.number_of_columns) +
                              "; the centroid list has " + centroid_layout_counts() + " columns, and is read as " +
                              std::to_string(centroid_layout(r.par.number_of_columns).columns) + " columns per line");
     }},
};

// The four groups are searched in this order. Steps for the same line and phase run in group
// order, then in table order.
constexpr std::span<const LineEcho> kEchoes[] = {kCameraEchoes, kSearchEchoes, kCriteriaEchoes, kOutputEchoes};

// Every group is scanned for each line and phase. A line with no matching step runs nothing.
void echo(Reading& r, int line, bool before) {
  for (std::span<const LineEcho> group : kEchoes)
    for (const LineEcho& e : group)
      if (e.line == line && e.before == before) e.echo(r);
}

// Lines first to last, each with its echo. A comment line is read for its first
// characters only.
void read_lines(Reading& r, int first, int last) {
  for (int line = first; line <= last; ++line) {
    echo(r, line, kBefore);
    const ParameterLine& entry = parameter_line(line);
    // Count 0 marks a comment line. Three characters are read and discarded, which advances the
    // reader past the line.
    if (entry.count == 0)
      (void)r.in.read_chars(3);
    else
      read_values(r.in, r.par, r.warnings, entry);
    echo(r, line, kAfter);
  }
}

// The three stretches: the opening comment, the camera and the capacities, the rest.
constexpr int kFirstCameraLine = line_of("starting_frame");
// One past MAX_CAND_TRAJ, so the capacities stretch ends with that line and its echo of the
// capacities.
constexpr int kFirstSearchLine = line_of("MAX_CAND_TRAJ") + 1;

}  // namespace

void read_params_opening(FreeFormReader& in) {
  // A default OutFile, a throwaway Params and null warnings: the opening comment lines are
  // consumed without echo and fill nothing the run keeps.
  OutFile silent;
  Params unused;
  Reading r{in, silent, unused, nullptr};
  read_lines(r, 1, kFirstCameraLine - 1);
}

// Reads from kFirstCameraLine through the MAX_CAND_TRAJ line, and must follow read_params_opening
// on the same reader.
void read_params_capacities(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  Reading r{in, console, par, warnings};
  read_lines(r, kFirstCameraLine, kFirstSearchLine - 1);
}

void read_params_rest(FreeFormReader& in, OutFile& console, Params& par, Warnings* warnings) {
  Reading r{in, console, par, warnings};
  read_lines(r, kFirstSearchLine, kParameterLineCount);
  // Uses pixel_size as derived when the field_of_view_width line was read, in this Params. With a
  // diameter of 5e-5 m and 1e-5 m per pixel, the ratio squared is 25 and the area is about 19.6
  // pixels.
  par.particle_image_area =
      0.785375f * (par.particle_diameter * par.particle_diameter) / (par.pixel_size * par.pixel_size);
}

// Each failed check calls fatal with the file path as a prefix. The first failure ends the run, so
// later checks are not reached.
void check_params(const Params& par, const std::string& file_path) {
  auto stop = [&file_path](const std::string& why) { fatal(file_path + ": " + why); };
  // Only exact equality is caught here.
  if (par.max_search_velocity == par.min_search_velocity)
    stop("max_search_velocity equals min_search_velocity; the search schedule would never end (make max_search_velocity larger)");
  // A value that is not a number passes: the schedule ends at the first velocity that is
  // not a number.
  if (par.exp_search <= 0.0f) stop("exp_search must be greater than 0; the search schedule would never end");
  // A NaN also passes, since the comparison is then false.
  if (par.no_increments < 1.0f) stop("no_increments must be 1 or more");
  // Values up to 999 pass, and there is no lower bound here.
  if (par.order_of_polynomial_for_curve_fitting_trajectories > 999)
    stop("order_of_polynomial_for_curve_fitting_trajectories must not exceed 999");
}

}  // namespace trajid
