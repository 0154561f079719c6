/*
 * Builds the default parameter file: a note for each line of the fixed-line file, a typical value
 * for each parameter, and a ParameterTemplate that holds one text per value in the order
 * kParameterLines lists them. Values are set and read by name through index_of, which looks the
 * name up in the flattened name list. fit_recording and fit_field adapt the defaults to a
 * recording. params() parses the texts into a Params through each value's member pointer, and
 * text() writes the file line by line. The constructor fills every value from kDefaults and throws
 * if one is left empty, so later calls find every text set.
 */
#include "setup/parameter_template.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "common/table_text.h"
#include "data/parameter_lines.h"
#include "data/run_data.h"

namespace trajid {

namespace {

// head, the decimal digits of n (from 0) and tail, as a string literal holds them.
template <std::size_t Head, std::size_t Tail>
constexpr auto text_with_number(const char (&head)[Head], long long n, const char (&tail)[Tail]) {
  // Head and Tail count their terminating nulls, and 20 places hold every digit of a non-negative
  // long long. The array starts zeroed, so the chars copied in are always followed by a null and
  // data() reads as a C string.
  std::array<char, Head + 20 + Tail> out{};
  std::size_t k = 0;
  for (std::size_t i = 0; i + 1 < Head; ++i) out[k++] = head[i];
  char digits[20] = {};
  int count = 0;
  // The do-while writes "0" when n is 0. Digits come out least significant first and the next loop
  // reverses them: for n = 110 it collects '0', '1', '1' and writes "110".
  do digits[count++] = static_cast<char>('0' + n % 10); while ((n /= 10) > 0);
  while (count > 0) out[k++] = digits[--count];
  for (std::size_t i = 0; i + 1 < Tail; ++i) out[k++] = tail[i];
  return out;
}

// Built at compile time, so kNotes can keep a pointer to its static array like the other literal
// notes.
constexpr auto kLongestTrajectoryRemark = text_with_number(
    "(points): the longest trajectory; the search follows a path for at most ", kTreePathPositions, " frames");

// What each line of the file says: the text of a comment line, or the remark that follows
// the names of a value line (units, then what the value does).
struct LineNote {
  int line;
  const char* text;
};
// A note of a line with no values is written as the whole line. The note of a value line follows
// its names, directly when it starts with ':' and after one blank otherwise.
constexpr LineNote kNotes[] = {
    {1, "trajid run parameters: each value stands on its fixed line (43 lines in all); text after the values of a "
        "line is a remark."},
    {2, "Camera set-up: frames analysed, time between frames (s), frame size (pixels), field of view (m), particle "
        "diameter (m)."},
    {3, "(frames): the first frame searched and how many follow it; both ends are searched"},
    {4, "(s): 1 / frame rate"},
    {5, "(pixels): width and height of the frames"},
    {6, "(m): metres per pixel = width / x_pixels, used for both axes"},
    {7, "(m): sets the area one particle image covers (crowding of a frame)"},
    {8, "Capacities of the working store: raise one when a run stops saying it is reached; they set the memory "
        "estimate."},
    {9, "Centroids of the list, real trajectories of the run, points of one trajectory, candidate trajectories of one "
        "progenitor."},
    {10, ": at least the data lines of the centroid list"},
    {11, ": the most real trajectories a run may find"},
    {12, kLongestTrajectoryRemark.data()},
    {13, ": candidate trajectories stored for one progenitor"},
    {14, "Search: the search velocity rises in levels from the minimum to the maximum; each level links steps up to "
         "its velocity."},
    {15, "Narrow search angles and acceleration bounds keep trajectories on smooth paths; wide ones let a path jump "
         "between particles."},
    {16, "(m/s): raise the maximum to find faster particles; a high maximum makes the search areas large"},
    {17, ": number of search levels (more: finer and slower) and the exponent of their spacing (1: even)"},
    {18, "(radians): largest change of direction from one step to the next, at the first and last level; lower: "
         "straighter paths"},
    {19, ": how much shorter a step may be than the one before, as a fraction; lower: steadier speed along a path"},
    {20, ": how much longer a step may be than the one before, as a fraction; higher lets a path reach farther "
         "particles"},
    {21, ": how fast the start values above give way to the end values as the search velocity rises"},
    {22, "(points): shortest trajectory kept; raise it to drop short chance links"},
    {23, "(points): longest trajectory, at most MAX_TRAJ_LENGTH"},
    {24, "(pixels): a step shorter than this is accepted in any direction"},
    {25, ": 1 shrinks the search areas in crowded frames, 0 leaves them"},
    {26, ": factor of that shrinking; lower: narrower search areas in crowded frames"},
    {27, ": candidate trajectories one progenitor may grow before its tree stops"},
    {28, "Direction criteria (line 30: Yes turns them on): fixed rules for a flow towards +x, and a largest step in "
         "pixels."},
    {29, "WARNING: without them a trajectory can chain distant particles when the search areas grow; keep the search "
         "angle and Acc_max small."},
    {30, ": Yes (exactly so) turns the direction criteria on, anything else leaves them off"},
    {31, "(pixels): with the criteria on, no step of a trajectory is longer than this"},
    {32, ": 1 or 0, chooses the wording of one message only"},
    {33, ": shown in the echo only"},
    {34, ": number of coefficients of the polynomial fitted to x and y of every trajectory (3: a parabola), at most "
         "999"},
    {35, "Track files: the speed range of their colour scale (m/s) and the track files by length and speed (a line "
         "starting with Y)."},
    {36, "The track files write y as y_pixels - y: upright for y measured from the bottom edge of the image."},
    {37, ": read and not used"},
    {38, "(m/s): speeds at the two ends of the colour scale of the track files"},
    {39, ": a line starting with Y writes the track files by length and by speed"},
    {40, "Debugging: 1 writes the search traces, which grow very large (analyse few frames); 0 is off."},
    {41, "Layout of the centroid list: 6 values a line (label, any, x, y, any, frame) or 5 (label, any, x, y, frame)."},
    {42, ": 1 on, 0 off"},
    {43, ": 5 or 6"},
};
// text() and parameter_line_remark index kNotes by line - 1, so there must be exactly one note per
// line.
static_assert(std::size(kNotes) == kParameterLineCount, "one note per line of the parameter file");

constexpr bool notes_in_order() {
  for (int k = 0; k < kParameterLineCount; ++k)
    if (kNotes[k].line != k + 1) return false;
  return true;
}
// The count alone would let two notes swap places; this checks that entry k belongs to line k + 1.
static_assert(notes_in_order(), "kNotes lists lines 1 to 43 in order");

// The values of a typical recording, by parameter name.
struct Default {
  std::string_view name;
  const char* value;
};
// Each name must be one of parameter_names(), or set() throws std::invalid_argument during
// construction. Together the entries must cover every value, or the constructor throws
// std::logic_error. If a name were listed twice, the later entry would win.
constexpr Default kDefaults[] = {
    {"starting_frame", "1"},
    {"number_of_frames_to_analyze", "100"},
    {"time_between_frames", "0.001"},
    {"x_pixels", "1024"},
    {"y_pixels", "1024"},
    {"field_of_view_width", "0.1024"},
    {"field_of_view_height", "0.1024"},
    {"particle_diameter", "0.0003"},
    {"TOTAL_NUMBER_OF_CENTROIDS", "1000000"},
    {"TOTAL_NUMBER_REAL_TRAJS", "50000"},
    {"MAX_TRAJ_LENGTH", "110"},
    {"MAX_CAND_TRAJ", "1000"},
    {"min_search_velocity", "0.05"},
    {"max_search_velocity", "1"},
    {"no_increments", "4"},
    {"exp_search", "1"},
    {"search_angle_start", "0.2"},
    {"search_angle_end", "0.1"},
    {"Acc_min_start", "0.2"},
    {"Acc_min_end", "0.2"},
    {"Acc_max_start", "0.2"},
    {"Acc_max_end", "0.2"},
    {"exp_decay_base", "10"},
    {"min_traj_length_start", "4"},
    {"min_traj_length_end", "4"},
    {"max_traj_length_start", "110"},
    {"max_traj_length_end", "110"},
    {"distance_to_detect_very_slow_particles", "0.5"},
    {"decrease_DSA_with_particle_concentration", "0"},
    {"reduction_in_search_parameters_at_max_conc", "0.5"},
    {"max_no_of_cand_traj_allowed", "500"},
    {"use_additional_exogenous_criteria_for_real_trajs", "No"},
    {"max_distance_between_cent_of_a_traj", "15"},
    {"apply_criteria_always", "0"},
    {"criterion_1", "0"},
    {"order_of_polynomial_for_curve_fitting_trajectories", "3"},
    {"not_used", "0"},
    {"coloring_speed_low", "0"},
    {"coloring_speed_high", "1"},
    {"velocity_class_files", "Yes"},
    {"debugging", "0"},
    {"number_of_columns", "6"},
};

// Flattened in file order, so position i here is position i of values_ and the i-th slot visited
// by params() and text(). The list is built once, on the first call.
const std::vector<std::string_view>& parameter_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const ParameterLine& line : kParameterLines)
      for (int k = 0; k < line.count; ++k) out.push_back(line.values[static_cast<std::size_t>(k)].name);
    return out;
  }();
  return names;
}

// A linear search; unknown names throw rather than return a sentinel.
std::size_t index_of(std::string_view name) {
  const std::vector<std::string_view>& names = parameter_names();
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) throw std::invalid_argument("no parameter named " + std::string(name));
  return static_cast<std::size_t>(it - names.begin());
}


}  // namespace

std::string_view parameter_line_remark(int line) {
  // Only value lines have remarks: lines out of range and comment lines (no values) give an empty
  // view.
  if (line < 1 || line > kParameterLineCount || parameter_line(line).count == 0) return "";
  return kNotes[line - 1].text;
}

// values_ starts with one empty text per parameter; any text still empty after the defaults are
// applied means kDefaults missed a name.
ParameterTemplate::ParameterTemplate() : values_(parameter_names().size()) {
  for (const Default& d : kDefaults) set(d.name, d.value);
  for (std::size_t i = 0; i < values_.size(); ++i)
    if (values_[i].empty()) throw std::logic_error("no template value for " + std::string(parameter_names()[i]));
}

// Example: frames = 100 gives max_length 110, the default, unless kLongestTrajectory is smaller.
// 1000 centroids give TOTAL_NUMBER_REAL_TRAJS 501; below 198 centroids the floor of 100 applies. A
// count of 0 or less still sets TOTAL_NUMBER_OF_CENTROIDS to 1.
void ParameterTemplate::fit_recording(std::int32_t frames, std::int32_t x_pixels, std::int32_t y_pixels,
                                      std::int64_t centroids) {
  // a path can run one frame past the window (a gap bridged at its end), and is closed at
  // the longest trajectory
  const std::int64_t max_length = std::min<std::int64_t>(static_cast<std::int64_t>(frames) + 10, kLongestTrajectory);
  set("starting_frame", "1");
  set("number_of_frames_to_analyze", std::to_string(frames));
  // Passing 0 keeps the current metres per pixel, so the field of view scales with the new frame
  // size. With the defaults, 0.1024 / 1024 = 0.0001 m, and x_pixels 2048 gives a width of 0.2048.
  fit_field(x_pixels, y_pixels, 0.0);
  set("TOTAL_NUMBER_OF_CENTROIDS", std::to_string(std::max<std::int64_t>(centroids, 1)));
  // every real trajectory claims at least two centroids
  set("TOTAL_NUMBER_REAL_TRAJS", std::to_string(std::max<std::int64_t>(centroids / 2 + 1, 100)));
  set("MAX_TRAJ_LENGTH", std::to_string(max_length));
  set("max_traj_length_start", std::to_string(max_length));
  set("max_traj_length_end", std::to_string(max_length));
}

void ParameterTemplate::fit_field(std::int32_t x_pixels, std::int32_t y_pixels, double pixel_size) {
  // This reads the old width and x_pixels, so it must come before the sets below. The negated test
  // also treats NaN as missing.
  if (!(pixel_size > 0.0)) pixel_size = std::stod(get("field_of_view_width")) / std::stod(get("x_pixels"));
  set("x_pixels", std::to_string(x_pixels));
  set("y_pixels", std::to_string(y_pixels));
  set("field_of_view_width", plain_decimal(x_pixels * pixel_size));
  set("field_of_view_height", plain_decimal(y_pixels * pixel_size));
}

Params ParameterTemplate::params() const {
  Params par;
  std::size_t value = 0;
  for (const ParameterLine& line : kParameterLines)
    for (int k = 0; k < line.count; ++k) {
      // value advances in the same nested order as parameter_names(), pairing each text with its
      // slot.
      const std::string& text = values_[value++];
      // slot is a variant of member pointers into Params. Strings are copied as they stand and
      // numbers are parsed with std::from_chars; a parse error throws std::logic_error, since the
      // texts come from the template itself.
      std::visit(
          [&](auto slot) {
            using T = std::remove_reference_t<decltype(par.*slot)>;
            if constexpr (std::is_same_v<T, std::string>) {
              par.*slot = text;
            } else if (std::from_chars(text.data(), text.data() + text.size(), par.*slot).ec != std::errc()) {
              throw std::logic_error("template value of " + std::string(line.values[static_cast<std::size_t>(k)].name) +
                                     " is no number: " + text);
            }
          },
          line.values[static_cast<std::size_t>(k)].slot);
    }
  // as the parameter reader derives it
  par.pixel_size = par.field_of_view_width / par.x_pixels;
  return par;
}

// Throws std::invalid_argument for an unknown name, as get() does.
void ParameterTemplate::set(std::string_view name, std::string value) { values_[index_of(name)] = std::move(value); }

const std::string& ParameterTemplate::get(std::string_view name) const { return values_[index_of(name)]; }

std::string ParameterTemplate::text() const {
  std::string out;
  std::size_t value = 0;
  for (const ParameterLine& line : kParameterLines) {
    // line.line is 1-based; the static_asserts above make this index valid.
    const char* note = kNotes[line.line - 1].text;
    if (line.count == 0) {
      out += note;
      out += '\n';
      continue;
    }
    std::string values, names;
    for (int k = 0; k < line.count; ++k) {
      // Values are separated by one blank and names by a comma and a blank, so the names read as
      // the list the remark describes.
      if (k > 0) values += ' ', names += ", ";
      values += values_[value++];
      names += line.values[static_cast<std::size_t>(k)].name;
    }
    out += values;
    // Pads the values to column 16 so the names line up; longer values still get two blanks.
    // Example: "1 100" (5 chars) gets 11 blanks, and a 20-char value gets 2.
    out.append(values.size() < 16 ? 16 - values.size() : 2, ' ');
    out += names;
    // Remarks with units start with '(' and need a blank after the names ("time_between_frames
    // (s): …"); remarks starting with ':' attach to the names ("x_pixels, y_pixels: …").
    if (note[0] != ':') out += ' ';
    out += note;
    out += '\n';
  }
  return out;
}

}  // namespace trajid
