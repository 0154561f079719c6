/*
 * Builds the long text shown after the option list of --help. The fixed sections are raw string
 * constants. The rest is generated from tables so that it follows them: file names from their
 * spelled paths, the parameter file line by line from the parameter line table, the detection
 * table schemes from table_schemes_text, and the linkers with their settings from kLinkers.
 * help_text joins the sections in a fixed order. Each section starts with a newline, which leaves
 * a blank line before it.
 */
#include "help_text.h"

#include <algorithm>
#include <vector>

#include "data/output_files.h"
#include "data/parameter_lines.h"
#include "setup/detection_table.h"
#include "setup/parameter_template.h"
#include "tracking/linker.h"

namespace trajid {

namespace {

// Splits the text into its lines without the newlines; a final newline adds no empty line. For
// example, "a\n\nb\n" gives "a", "", "b", and an empty text gives nothing.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    // When no newline is left, end is npos, so end - pos exceeds what remains and substr takes the
    // rest of the text.
    out.push_back(text.substr(pos, end - pos));
    // Jumping to the end stops the loop after the last line; otherwise the next line starts just
    // after the newline.
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Keeps the part of the spelled path after its last backslash, so a\b\c.txt gives c.txt. With no
// backslash, find_last_of gives npos, which wraps to 0 when 1 is added, so the whole text is kept.
std::string base_name(int id) {
  const std::string s = spelled_path(id);
  return s.substr(s.find_last_of('\\') + 1);
}

// Pairs an output file id with its note. The note's continuation lines begin with six spaces so
// they line up with the first line, which outputs_help indents by six.
struct FileNote {
  FileId id;
  const char* text;
};
// The outputs that hold more than their header lines, and what their rows hold.
constexpr FileNote kOutputNotes[] = {
    {kSpeedAngleReport,
     "one row per point of every trajectory: frame, trajectory, point, centroid, fitted x and y (pixels),\n"
     "      then for the segment to the next point: speed (m/s), angle from the +x axis (degrees,\n"
     "      -90 to 90), Vx and Vy (m/s); the last point of a trajectory ends after y"},
    {kRawData,
     "one comma-separated row per point: trajectory, point, frame, centroid, x and y as detected\n"
     "      (pixels), speed (m/s) and angle (degrees) of the fitted segment from the point; no velocity\n"
     "      components; the last point ends after y"},
    {kAverageReport,
     "one row per trajectory: trajectory, starting frame, average speed along it (m/s),\n"
     "      angle of the line from its first to its last point (degrees)"},
    {kFittedAverageReport, "the same from the fitted positions"},
    {kConcentrationReport,
     "one row per frame: frame, particle concentration relative to the most\n"
     "      crowded frame (%), smoothed solids area fraction"},
    {kRecordFile, "the run-start banner and the memory estimate"},
    {kRecordedScreen,
     "one progress line per searched frame (frame, search velocity m/s, trajectories so far,\n"
     "      processor seconds), the speed statistics (minimum, maximum, mean) and the timing line"},
};

// How trajid --init --from-csv reads a table, with the tools' columns from the converter's table.
std::string detection_tables_help() {
  // The raw string starts with a newline, which leaves a blank line between this section and the
  // one before it in help_text.
  std::string t = R"(
TABLES OF DETECTIONS (trajid --init DIR --from-csv FILE [--pixel-size METRES] [--image-size WxH])
  The centroid list and the area table from a table another tool exported, and a parameter
  file whose search values are fitted to the motion in it (as --suggest measures it; with too
  few chains to measure, the template's, and the report says why). The header row's column
  names, in this letter case (else the tool's whose names they spell most nearly in any
  case), say whose table it is and how it is read:
)";
  // Each line of the schemes text is indented by four spaces, which nests the schemes under this
  // section's two-space text.
  for (const std::string& line : lines_of(table_schemes_text())) t += "    " + line + "\n";
  // The ~( delimiter is needed because the text holds )" after (micron), which would end a plain
  // raw string.
  t += R"~(  Rows of titles and units under the header are skipped; positions in a length unit (a
  TrackMate table of a calibrated image says "(micron)") need --pixel-size to become pixels.
  Positions are written in ImageJ's convention, the centre of the first pixel at 0.5: trackpy
  and TrackMate count from 0 there, so their x and y gain 0.5. The first frame with detections
  becomes frame 1 (the report says which table frame that is); empty frames after it stay.
  A row's label is the tool's id, else an unnamed first column (trackpy's index, ImageJ's row
  number), else its number among the data rows. The area column gives each centroid's area
  (rounded) and each frame's Total Area, Average Size and, with --image-size, Area Fraction.
  Comma, tab or semicolon separated (with a semicolon or tab, a decimal comma is read too),
  quoted values, a UTF-8 byte-order mark and LF, CR LF or CR line ends are read. Without
  --image-size the field is guessed from the largest x and y. Nothing is created when a row
  cannot be read; the message names the row and the column.
)~";
  return t;
}

// How trajid --init --from-images finds the particles.
std::string images_help() {
  // Fixed text: nothing in it follows a table, so its option list and defaults are kept in step
  // with add_image_options by hand.
  return R"~(
RECORDINGS STORED AS IMAGES (trajid --init DIR --from-images SOURCE [options])
  The particles of every frame are detected and written as the centroid list (label: the
  detection's running number from 1, its area in pixels, x, y, 0, frame from 1) and the area
  table (per frame: Count, Total Area = the sum of the detections' areas, Average Size, Area
  Fraction = Total Area / (width x height) x 100); the parameter file gets the frame size and
  the frame count of the images and search values fitted to the motion, as with --from-csv.
  Positions are in ImageJ's convention: the centre of the first pixel at (0.5, 0.5), y
  downwards as in the images; run with --mdf-y-down so that the MTrackJ tracks lie on the
  particles over the images.
  SOURCE: a multi-page TIFF (8 or 16 bits, ImageJ stacks and hyperstacks), a directory of TIFF
  or PNG frames (natural order: frame2 before frame10) or a quoted glob pattern.
    --diameter PX          the particle image diameter (default: estimated, printed)
    --threshold auto|V     on the smoothed image less its background (auto: 5 x its noise)
    --invert               dark particles on a light background
    --channel gray|red|green|blue|N   the values of a colour image or hyperstack
    --background stack|spatial        per pixel from the recording (default), or per frame
    --detections-csv FILE  every detection: frame,x,y,mass,area, full precision
    --preview FILE.png     frame K (--preview-frame K, default 1) with every detection ringed
    --pixel-size METRES    the field of view of the parameter file
  The set-up (background, noise, diameter, threshold) is printed before the detection starts;
  on a terminal, standard error shows the frames detected. The frames are detected in parallel
  and streamed: memory holds the background, a few frames and 12 bytes per detection. An image
  that cannot be read, a stack cut short, frames of different sizes or pixel types (8 and 16
  bits), a frame larger than TRAJID_MAX_FRAME_PIXELS and a FIFO or other file that is no
  regular file are refused naming the file and the frame (exit 1); nothing is created when the
  source cannot be opened, and what was written is removed when the detection fails.
)~";
}

// Where the run reads and writes.
constexpr const char* kRunDirectoryHelp = R"(
RUN DIRECTORY
  any_dir/
    work/                         the working directory: start trajid here, or name it with -C
    trajectory_identification/
      input/                      the three inputs
      output/                     reports
      output/MTrackJ/             track files
      output/debugging/           search-level table; traces when debugging is on
  All four directories must exist (trajid --init DIR makes them). A run replaces the outputs of
  the run before. Names are matched on disk ignoring letter case when there is no exact match.
)";

// The lines of the parameter file: a run of comment lines as one row, a value line with
// its names and the template's remark.
std::string parameter_lines_help() {
  // Produces one row per value line and one per run of comment lines. Each row starts at eight
  // spaces, with the line number padded to seven columns.
  std::string t;
  for (int line = 1; line <= kParameterLineCount; ++line) {
    const ParameterLine& pl = parameter_line(line);
    std::string number = std::to_string(line);
    if (pl.count == 0) {
      int last = line;
      while (last < kParameterLineCount && parameter_line(last + 1).count == 0) ++last;
      if (last > line) number += "-" + std::to_string(last);
      t += "        " + number + std::string(7 - number.size(), ' ') + "comment lines\n";
      // Setting line to the last comment line lets the loop's ++line continue at the next value
      // line, so no line is listed twice.
      line = last;
      continue;
    }
    std::string names;
    // The line's value names are joined with commas, in their order on the line.
    for (int k = 0; k < pl.count; ++k) {
      if (k > 0) names += ", ";
      names += pl.values[static_cast<std::size_t>(k)].name;
    }
    const std::string_view remark = parameter_line_remark(line);
    // A remark starting with a colon is attached directly to the names; any other remark follows
    // after a space.
    t += "        " + number + std::string(7 - number.size(), ' ') + names + (remark[0] == ':' ? "" : " ") +
         std::string(remark) + "\n";
  }
  return t;
}

// The three inputs and what they hold.
std::string inputs_help() {
  std::string t = R"(
INPUTS (trajectory_identification/input/)
  Values are separated by blanks, tabs or commas; text after the values a line must hold is a
  remark; a line with too few values continues on the next.
)";
  // Each heading uses base_name of the file's spelled path, so the help names the inputs as the
  // program spells them.
  t += "  " + base_name(kCentroidList) + R"(
      a header line, then one line per centroid, ordered by frame:
      label any-integer x y any-integer frame (6 values) or label any-integer x y frame (5);
      x and y in pixels; frames from 1. The list must end with its last data line.
)";
  t += "  " + base_name(kAreaTable) + R"(
      a header line, then one line per frame from frame 1: Slice Count Total-Area Average-Size
      Area-Fraction. Only Count, the particles of the frame, is used: the crowding of the frame.
)";
  // The numbered table under this heading is generated by parameter_lines_help and appended at the
  // end.
  t += "  " + base_name(kParameterFile) + R"(
      the run parameters, 43 lines, each value at its fixed line:
)";
  return t + parameter_lines_help();
}

// The outputs that hold rows, the track files and the debugging files.
std::string outputs_help() {
  std::string t = R"(
OUTPUTS (trajectory_identification/output/)
)";
  // Each note prints as the file name indented by two spaces, then the note on its own line
  // indented by six.
  for (const FileNote& note : kOutputNotes) t += "  " + base_name(note.id) + "\n      " + note.text + "\n";
  // Fixed text follows for the header-only reports, the track files and the debugging files.
  t += R"(  Five further reports hold only their header lines.
  MTrackJ/: ten .mdf track files for MTrackJ. Every track is a trajectory; every point: x,
      y_pixels - y (pixels), frame. REAL_TRAJECTORY: coloured by average speed on the scale of
      line 38; FITTED: by the fitted average speed on a fixed scale (0 to 3.6 m/s); len_lt_10,
      len_gt_10, len_gt_20 (points), len_gt_1000 (over 3000 points, faster than 0.15 m/s),
      vel_lt_90/80/50percent (slower than that share of coloring_speed_high): only when line 39
      starts with Y; half_mean_vel_subtracted: no track.
  debugging/: search_parameters_afo_search_velocity.txt, one row per searched frame (search
      velocity, decay base, search angle, Acc_min, Acc_max); the traces when debugging is on.
)";
  return t;
}

// The linkers and their settings, from the table of linkers.
std::string linkers_help() {
  std::string t = "\nLINKERS (--linker NAME)\n";
  std::size_t width = 0;
  // The widest linker name sets the alignment: every name is padded to width plus two, so all
  // descriptions start in one column. For example, with width 7, a 3-letter name gets 6 spaces and
  // a 7-letter name gets 2.
  for (const LinkerKind& kind : kLinkers) width = std::max(width, kind.name.size());
  for (const LinkerKind& kind : kLinkers) {
    // The indent 4 + width equals the column where descriptions start (2 + width + 2). The
    // settings heading therefore aligns with the descriptions, and each setting sits two spaces
    // further in.
    const std::string indent(4 + width, ' ');
    t += "  " + std::string(kind.name) + std::string(width + 2 - kind.name.size(), ' ') +
         (&kind == &kLinkers.front() ? "the default: " : "") + std::string(kind.help) + "\n";
    // A linker with no settings gets only its one line.
    if (kind.settings.empty()) continue;
    // The heading names the variable settings_variable gives, the same name main reads a linker's
    // settings from.
    t += indent + "settings for a study, in " + settings_variable(kind) + "=NAME=VALUE,... (default in brackets):\n";
    std::vector<std::string> takes;
    std::size_t take_width = 0;
    for (const LinkerSetting& s : kind.settings) {
      // A setting whose range spans exactly two values is shown as a choice, for example 0|1; any
      // wider range is shown as lowest..highest, for example 1..5.
      const bool flag = s.highest - s.lowest == 1;
      takes.push_back(std::string(s.name) + "=" + std::to_string(s.lowest) + (flag ? "|" : "..") +
                      std::to_string(s.highest));
      // take_width is the widest NAME=range text, so every setting's help starts in one column,
      // two spaces past it.
      take_width = std::max(take_width, takes.back().size());
    }
    for (std::size_t k = 0; k < takes.size(); ++k)
      t += indent + "  " + takes[k] + std::string(take_width + 2 - takes[k].size(), ' ') +
           std::string(kind.settings[k].help) + " (" + std::to_string(kind.settings[k].fallback) + ")\n";
  }
  return t;
}

// The console, the exit status, the environment and what to expect of the tracks.
constexpr const char* kRunningHelp = R"(
CONSOLE
  The parameter echo, a memory estimate, a pause until Enter (--no-pause: none, and no prompt;
  standard input at its end: none), one progress line per searched frame, the speed statistics
  and the processor time of the search. Every line is written as it comes, also to a pipe or a
  file.
  Warnings go to standard error as "trajid: warning: ..." (and into --summary); the files are
  written as without them: a value line followed by a further number (a decimal comma: 0,001
  reads as 0), a time between frames or pixel size that is zero or not finite,
  number_of_columns other than 5 or 6, centroid-list lines that do not fit it, a run that
  found no trajectory (with the likely causes).

EXIT STATUS
  0  the run (or --init) finished
  1  it stopped with a message on standard error: a missing file or directory, a value it
     cannot read (with its line), a capacity reached, not enough memory, a file it cannot
     write (with the system's reason: read-only file system, permission denied, no space left,
     file too large), another run using the run directory (named; nothing is touched);
     --init: a table it cannot read (with its row and column), an image it cannot read (with
     its file and frame) or an input file that exists already
  2  an unknown option, a stray argument, or options that do not go together
  129, 130, 143  ended by SIGHUP, SIGINT (Ctrl-C) or SIGTERM
  After a run that did not finish, every output file of the run before it is kept as it was; what
  the unfinished run wrote is left beside it as NAME.partial, which the next run removes.
  One run at a time per run directory: a run holds trajectory_identification/.trajid.lock
  (released by the system however the run ends); a second run, or --suggest --write, exits 1.

ENVIRONMENT
  TRAJID_THREADS=1  fit, analyse and write each trajectory on the search's own thread (by
                    default a second thread does that work; the files are the same either way)
  TRAJID_<NAME>     the settings of --linker NAME, for a study (LINKERS)
  TRAJID_MAX_FRAME_PIXELS=N  --from-images: the pixels a frame may have (default 67108864,
                    8192 x 8192; its samples may take 16 bytes a pixel of that while they are
                    decoded); a file declaring a larger frame is refused before it is read

WHAT TO EXPECT
  Track files write y as y_pixels - y: right for centroids measured from the bottom edge of the
  image; over images whose y runs downward (ImageJ) the tracks show upside down.
  Runaway trajectories (paths that jump between particles) come from large search areas: keep
  max_search_velocity near the fastest particle, the search angle (line 18) and Acc_max (line
  20) small, or turn on the direction criteria (line 30) with max_distance_between_cent_of_a_traj
  (line 31) as the longest step; the criteria also hold fixed rules for a flow towards +x.
)";

}  // namespace

// The sections appear in this order: run directory, inputs with the parameter lines, detection
// tables, image recordings, outputs and linkers. Then come console, exit status, environment and
// what to expect.
std::string help_text() {
  return kRunDirectoryHelp + inputs_help() + detection_tables_help() + images_help() + outputs_help() +
         linkers_help() + kRunningHelp;
}

}  // namespace trajid
