#pragma once
// A run of the program: the configuration main builds, the state the driver owns, and the
// phases in the order of the run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "analysis/statistics.h"
#include "analysis/trajectory_analysis.h"
#include "common/warnings.h"
#include "data/output_files.h"
#include "data/params.h"
#include "data/run_data.h"
#include "driver/result_files.h"
#include "tracking/linker.h"
#include "tracking/search_schedule.h"

namespace trajid {

// How a run is started. Each command-line option becomes one field here.
struct RunConfig {
  // The directory relative paths start from; empty: the working directory of the process.
  std::string workdir;
  // Whether the run waits after the capacity values until a line is read from
  // pause_input, and whether the console shows the prompt there (--no-pause: neither).
  bool pause = true;
  bool pause_prompt = true;
  std::FILE* pause_input = stdin;
  // Console output; flush_console_lines flushes it after every line (main always does, so
  // that a pipe or a log file receives each line as it is written).
  std::FILE* console = stdout;
  bool flush_console_lines = false;
  // The console shows only the parameter echo, warnings, errors and the final
  // statistics; the files are written all the same.
  bool quiet = false;
  // Where the one-line progress display of the search goes (a terminal); null: none.
  std::FILE* progress_display = nullptr;
  // Offers every test every centroid of its frame instead of those the spatial index of
  // the frame shows can pass (the reference the indexed scan is checked against).
  bool literal_scan = false;
  // The linker (an entry of kLinkers, the tree search by default) and its settings.
  LinkerChoice linker;
  // Threads of the run: with 2, each accepted trajectory is fitted, analysed and written on
  // a second thread while the search goes on (the outputs are the same); 1 keeps it all on
  // one thread, as does debugging.
  int threads = 2;
  // Further outputs: each receives every accepted real trajectory, in order, after the
  // analysis has written it. None by default.
  std::vector<RealTrajectoryConsumer*> further_outputs;
  // Result files for other programs, each written only when its path is set (a relative
  // path starts from workdir): the table of every point, the table of trajectories, the
  // run summary (JSON) and the picture (SVG).
  std::string points_csv;
  std::string tracks_csv;
  std::string summary;
  std::string svg;
  // The picture's vertical axis upwards (y as read increasing upwards) instead of as in
  // the images (downwards).
  bool svg_flip_y = false;
  // The flow field's table and picture, each written only when its path is set; the
  // picture draws the vorticity under the arrows when asked.
  std::string field_csv;
  std::string field_svg;
  bool field_svg_vorticity = false;
  // The field's cell (input pixels) and the fewest velocities a cell needs for a mean;
  // 0: the defaults (default_field_cell, kDefaultFieldMinSamples).
  double field_cell = 0.0;
  std::int32_t field_min_samples = 0;
  // The width (frames) of the local velocity estimate; 0: kDefaultVelocityWindow.
  std::int32_t velocity_window = 0;
  // The track files take y as read instead of y_pixels - y.
  bool mdf_y_down = false;
  // The version the run summary names.
  std::string program_version;
};

// How long a phase of the run took: wall-clock and processor seconds.
struct PhaseTime {
  std::string name;
  double wall_seconds = 0.0;
  double processor_seconds = 0.0;
};

// Everything one run holds. Only the driver reaches into it; each phase is handed the
// parts it reads and fills.
struct RunState {
  explicit RunState(const RunConfig& config);

  RunConfig config;
  Params par;
  FileSet files;
  // The console lines that report progress go here: the console, or nowhere when quiet.
  OutFile& progress_console() { return config.quiet ? muted_ : files.console; }
  RunData data;
  AnalysisWork analysis;
  ClassTracks class_tracks;
  // The class track files hold what the run writes to them after the search (a run that
  // stops before cuts them back to their header lines).
  bool class_tracks_written = false;
  // processor-time readings, seconds: run start and search start
  float t0 = 0.0f;
  float t2 = 0.0f;

  // What the run summary reports besides the tables.
  ResultFiles results;
  std::vector<SearchLevel> levels;  // set when the search starts
  LinkerMeasure linker_measure;     // what the linker measured, set when it has linked
  SpeedStatistics statistics;       // set after the search
  std::vector<PhaseTime> phases;
  std::int64_t started_unix_seconds = 0;
  // On standard error as they come, and in the run summary.
  Warnings warnings{stderr};

 private:
  OutFile muted_;  // never opened: discards what it receives
};

// Hands each accepted real trajectory to the analysis, which writes its rows, averages
// and tracks before the search goes on.
class AnalysisConsumer : public RealTrajectoryConsumer {
 public:
  explicit AnalysisConsumer(RunState& run);
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;

 private:
  RunState& run_;
  AnalysisFiles files_;
  ClassTrackOutputs class_files_;
};

// Opens the file set, reads the parameters (with the pause), allocates the tables, reads
// the coverage and the centroid list, builds the frame index and writes the headers: all
// that comes before the search.
void prepare_run(RunState& run);
// All search levels; every real trajectory is analysed and written as it is accepted.
void identify(RunState& run);
// Speed statistics, class track files, closing lines and the final timing line.
void finish_run(RunState& run);

// One run from the opening of the file set to the final timing line. Ends early only by
// throwing FatalError; files stay open in run.files for the caller to close.
void run_trajid(RunState& run);

// The program: runs, closes every file, and reports a fatal error on standard error.
// Returns the exit status.
int run_program(const RunConfig& config);

}  // namespace trajid
