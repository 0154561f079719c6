#include "help_text.h"

#include "data/output_files.h"
#include "data/parameter_lines.h"
#include "setup/parameter_template.h"

namespace trajid {

namespace {

std::string base_name(int id) {
  const std::string s = spelled_path(id);
  return s.substr(s.find_last_of('\\') + 1);
}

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

}  // namespace

std::string help_text() {
  std::string t;
  t += R"(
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

INPUTS (trajectory_identification/input/)
  Values are separated by blanks, tabs or commas; text after the values a line must hold is a
  remark; a line with too few values continues on the next.
)";
  t += "  " + base_name(kCentroidList) + R"(
      a header line, then one line per centroid, ordered by frame:
      label any-integer x y any-integer frame (6 values) or label any-integer x y frame (5);
      x and y in pixels; frames from 1. The list must end with its last data line.
)";
  t += "  " + base_name(kAreaTable) + R"(
      a header line, then one line per frame from frame 1: Slice Count Total-Area Average-Size
      Area-Fraction. Only Count, the particles of the frame, is used: the crowding of the frame.
)";
  t += "  " + base_name(kParameterFile) + R"(
      the run parameters, 43 lines, each value at its fixed line:
)";
  for (int line = 1; line <= kParameterLineCount; ++line) {
    const ParameterLine& pl = parameter_line(line);
    std::string number = std::to_string(line);
    if (pl.count == 0) {
      // a run of comment lines
      int last = line;
      while (last < kParameterLineCount && parameter_line(last + 1).count == 0) ++last;
      if (last > line) number += "-" + std::to_string(last);
      t += "        " + number + std::string(7 - number.size(), ' ') + "comment lines\n";
      line = last;
      continue;
    }
    std::string names;
    for (int k = 0; k < pl.count; ++k) {
      if (k > 0) names += ", ";
      names += pl.values[static_cast<std::size_t>(k)].name;
    }
    const std::string_view remark = parameter_line_remark(line);
    t += "        " + number + std::string(7 - number.size(), ' ') + names + (remark[0] == ':' ? "" : " ") +
         std::string(remark) + "\n";
  }
  t += R"(
OUTPUTS (trajectory_identification/output/)
)";
  for (const FileNote& note : kOutputNotes) t += "  " + base_name(note.id) + "\n      " + note.text + "\n";
  t += R"(  Five further reports hold only their header lines.
  MTrackJ/: ten .mdf track files for MTrackJ. Every track is a trajectory; every point: x,
      y_pixels - y (pixels), frame. REAL_TRAJECTORY: coloured by average speed on the scale of
      line 38; FITTED: by the fitted average speed on a fixed scale (0 to 3.6 m/s); len_lt_10,
      len_gt_10, len_gt_20 (points), len_gt_1000 (over 3000 points, faster than 0.15 m/s),
      vel_lt_90/80/50percent (slower than that share of coloring_speed_high): only when line 39
      starts with Y; half_mean_vel_subtracted: no track.
  debugging/: search_parameters_afo_search_velocity.txt, one row per searched frame (search
      velocity, decay base, search angle, Acc_min, Acc_max); the traces when debugging is on.

CONSOLE
  The parameter echo, a memory estimate, a pause until Enter (--no-pause: none; standard input
  at its end: none), one progress line per searched frame, the speed statistics and the
  processor time of the search. Every line is written as it comes, also to a pipe or a file.

EXIT STATUS
  0  the run (or --init) finished
  1  it stopped with a message on standard error: a missing file or directory, a value it
     cannot read (with its line), a capacity reached, not enough memory; --init: a table it
     cannot read (with its row) or an input file that exists already
  2  an unknown option or a stray argument
  129, 130, 143  ended by SIGHUP, SIGINT (Ctrl-C) or SIGTERM
  After a run that did not finish, every output file of the run before it is kept as it was; what
  the unfinished run wrote is left beside it as NAME.partial, which the next run removes.

ENVIRONMENT
  TRAJID_THREADS=1  fit, analyse and write each trajectory on the search's own thread (by
                    default a second thread does that work; the files are the same either way)
  TRAJID_REFINED    with --linker refined, components switched off for a study, e.g.
                    nearest=0,smoothest=0,cut=0,join=0,extend=0,gaps=3 (README: The linkers)

WHAT TO EXPECT
  Track files write y as y_pixels - y: right for centroids measured from the bottom edge of the
  image; over images whose y runs downward (ImageJ) the tracks show upside down.
  Runaway trajectories (paths that jump between particles) come from large search areas: keep
  max_search_velocity near the fastest particle, the search angle (line 18) and Acc_max (line
  20) small, or turn on the direction criteria (line 30) with max_distance_between_cent_of_a_traj
  (line 31) as the longest step; the criteria also hold fixed rules for a flow towards +x.
)";
  return t;
}

}  // namespace trajid
