/*
 * Drives one run from the lock to the summary. run_program takes the run directory's lock, builds
 * a RunState and calls run_trajid, which times four phases in fixed order: preparation,
 * identification, statistics and result files. During identification each accepted real trajectory
 * is passed to a ConsumerChain that starts with the AnalysisConsumer. The chain runs either on the
 * linking thread or on an AnalysisThread. Any exception becomes an Outcome: on success every file
 * is closed, on failure the outputs stay as partial files and standard error says why, and the
 * summary is written last in both cases.
 */
#include "driver/run.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include "analysis/mtrackj.h"
#include "analysis/statistics.h"
#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/interrupt.h"
#include "common/paths.h"
#include "common/platform.h"
#include "driver/analysis_thread.h"
#include "driver/parameter_file.h"
#include "driver/progress_display.h"
#include "driver/run_lock.h"
#include "driver/run_summary.h"
#include "input/area_table.h"
#include "input/centroid_list.h"
#include "input/frame_index.h"
#include "tracking/identification.h"
#include "tracking/linker.h"

namespace trajid {

namespace {

// One blank line, written ahead of the run-start banner.
constexpr CompiledLayout<R"("")"> empty_line;

// Entry i of the result is the output file of kClassTrackFiles[i], so the class tracks and the
// table stay aligned by index.
ClassTrackOutputs class_track_outputs(FileSet& files) {
  ClassTrackOutputs out{};
  for (std::size_t i = 0; i < kClassTrackFiles.size(); ++i) out[i] = &files[kClassTrackFiles[i].file];
  return out;
}

// The analysis first, then every further output, in order.
class ConsumerChain : public RealTrajectoryConsumer {
 public:
  explicit ConsumerChain(std::vector<RealTrajectoryConsumer*> consumers) : consumers_(std::move(consumers)) {}
  // Each trajectory reaches every consumer in vector order before accept returns.
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override {
    for (RealTrajectoryConsumer* c : consumers_) c->accept(reals, traj_no);
  }

 private:
  // Not owned: the AnalysisConsumer lives on identify's stack and the further outputs come from
  // the configuration.
  std::vector<RealTrajectoryConsumer*> consumers_;
};

// The first caption line of the picture: which recording it shows.
std::string recording_caption(const RunState& run) {
  // With the error code, a failing absolute() does not throw; the caption then shows the path as
  // resolved.
  std::error_code ec;
  const std::string list = resolve_run_path(spelled_path(kCentroidList), true, run.config.workdir);
  const std::filesystem::path absolute = std::filesystem::absolute(list, ec);
  // The last frame is the start plus the count, added in 64 bits; starting frame 1 with 99 frames
  // gives "frames 1 to 100".
  return (ec ? list : absolute.lexically_normal().string()) + ": " +
         std::to_string(run.data.centroids.total_no_centroids) + " centroids, frames " +
         std::to_string(run.par.starting_frame) + " to " +
         std::to_string(static_cast<std::int64_t>(run.par.starting_frame) + run.par.number_of_frames_to_analyze);
}

// Lines 1 to 43 of the parameter file with the run-start banner, the memory estimate and
// the pause.
void read_parameters(RunState& run) {
  static constexpr CompiledLayout<R"(" ---------------------------------------------------")"> banner_rule;
  static constexpr CompiledLayout<R"(" This run started at ",F8.3," seconds")"> banner_start;
  OutFile& console = run.files.console;
  OutFile& record = run.files[kRecordFile];
  FreeFormReader& param_file = run.files.input(kParameterFile);
  read_params_opening(param_file);

  // Run start in processor seconds; announce_search subtracts it to report the reading time.
  run.t0 = processor_time();
  // The console and the record file get the same banner.
  for (OutFile* f : {&console, &record}) {
    f->line(empty_line);
    f->line(banner_rule);
    f->line(banner_start, run.t0);
  }

  // The capacities come first because memory_report estimates from them before the pause.
  read_params_capacities(param_file, console, run.par, &run.warnings);
  memory_report(run.par, console, record);
  if (run.config.pause_prompt) console.text("Press Enter to continue...");
  // Flushed so that the prompt is visible before the read blocks.
  console.flush();
  if (run.config.pause) wait_for_enter(run.config.pause_input);
  read_params_rest(param_file, console, run.par, &run.warnings);
  // Checks the whole parameter set once every line has been read, given the parameter file's path.
  check_params(run.par, run.files.paths[kParameterFile]);
}

// The per-frame coverage, the centroid list and the frame index.
void read_inputs(RunState& run) {
  const Params& par = run.par;
  FileSet& files = run.files;
  OutFile& progress = run.progress_console();
  RunData& data = run.data;
  // Without debugging, every trace argument is null and no echo or trace file is written.
  const bool debug = par.debug_on();

  const AreaTableTrace area_trace{files[kCoverageEcho], files[kAreaTableEcho]};
  read_area_table(par, files.input(kAreaTable), data.coverage, progress, files[kConcentrationReport],
                  debug ? &area_trace : nullptr);
  const CentroidListTrace list_trace{files[kCentroidCountingEcho], files[kCentroidEcho]};
  read_centroid_list(par, files.input(kCentroidList), progress, data.centroids, data.status,
                     debug ? &list_trace : nullptr, &run.warnings);

  // An empty free-form line, then the counting messages; they go nowhere when quiet.
  progress.free({});
  progress.free({"Begin counting the number of centroids in each frame;"});
  // Fills the per-frame centroid counts that no_trajectory_causes and the summary later read.
  build_frame_index(par.number_of_frames_to_analyze, data.centroids, data.frames,
                    debug ? &files[kFrameIndexTrace] : nullptr);
  progress.free({"Finished counting the number of centroids in each frame;"});
  if (debug) {
    progress.free({"Writing debug data for centroid and area files"});
    write_centroids_per_frame(par.number_of_frames_to_analyze, data.frames, files[kCentroidsPerFrame]);
  }
}

// What the console shows before the search starts (the debugging warning even when quiet).
void announce_search(RunState& run) {
  static constexpr CompiledLayout<R"(/,"Finished reading",I8," centroids in",F12.5," seconds")"> finished_reading;
  static constexpr CompiledLayout<R"(">>>>>>>>>> ",I7," FRAMES WILL BE ANALYZED <<<<<<<<<")"> frames_analyzed;
  OutFile& console = run.files.console;
  OutFile& progress = run.progress_console();
  // t1 - t0 covers the parameters, the allocation and the input reading.
  const float t1 = processor_time();
  progress.line(finished_reading, run.data.centroids.total_no_centroids, t1 - run.t0);
  progress.free({" --------------------------------------------------- "});
  progress.free({});
  progress.line(frames_analyzed, run.par.number_of_frames_to_analyze);
  // Written to the console itself, not the progress stream, so quiet does not hide it.
  if (run.par.debug_on()) {
    console.free({});
    console.free({"---- Debugging is turned on! ---------------------------------------------"});
    console.free({"---- Creates very large output files. Run for min no frames necessary! ---"});
    console.free({});
  }
}

// Why a run found no trajectory, as far as the parameters and the centroids tell.
std::string no_trajectory_causes(const RunState& run) {
  const Params& par = run.par;
  const CentroidTable& c = run.data.centroids;
  std::string causes;
  // Joins the causes with "; " and puts no separator before the first one.
  auto add = [&causes](const std::string& cause) { causes += (causes.empty() ? "" : "; ") + cause; };
  std::int64_t frames = 0;
  const Table<std::int32_t>& per_frame = run.data.frames.number_of_centroids_in_frame;
  // Counts the frames holding at least one centroid, from frame 1 even when the table starts
  // lower; counts {0:5, 1:0, 2:3, 3:4} give 2.
  for (std::int64_t t = std::max<std::int64_t>(per_frame.lo(), 1); t <= per_frame.hi(); ++t) frames += per_frame(t) > 0;
  if (!run.warnings.list().empty()) add("what the warnings above point out");
  if (c.total_no_centroids == 0) add("the centroid list holds no centroid");
  else if (frames < 2) add("all centroids of the analysed frames lie in one frame");
  // The window holds number_of_frames_to_analyze + 1 frames; 8 to analyse gives 9 frames, fewer
  // than a min_traj_length_end of 10.
  if (static_cast<std::int64_t>(par.number_of_frames_to_analyze) + 1 < par.min_traj_length_end)
    add("fewer frames than the shortest trajectory has points (min_traj_length)");
  // Both values turn velocities into pixels, so a zero or non-finite one is reported instead of
  // the reach.
  const bool scaled = std::isfinite(par.time_between_frames) && par.time_between_frames != 0.0f &&
                      std::isfinite(par.pixel_size) && par.pixel_size != 0.0f;
  if (!scaled) {
    add("time_between_frames or the pixel size is zero or not a finite number");
  } else if (run.levels.empty()) {
    add("no search level ran (max_search_velocity is below min_search_velocity)");
  } else {
    // snprintf truncates the reach text to the buffer if it is longer.
    char reach[160];
    // The last level is taken as the fastest, as in identify's suspect step.
    std::snprintf(reach, sizeof reach, "%.3g pixels from frame to frame (max_search_velocity %g m/s)",
                  static_cast<double>(run.levels.back().r_max), static_cast<double>(par.max_search_velocity));
    add(std::string("search velocities too low for the steps: the fastest search level reaches ") + reach +
        "; trajid --suggest measures the steps");
    add("a wrong time_between_frames or field of view (lines 4 and 6), which turn the velocities into pixels");
  }
  return "no trajectory was found; likely causes: " + causes;
}

}  // namespace

// Binds the six analysis outputs and the class track outputs once, so every accept is given the
// same files.
AnalysisConsumer::AnalysisConsumer(RunState& run)
    : run_(run), files_{run.files[kSpeedAngleReport], run.files[kRawData],     run.files[kFittedAverageReport],
                        run.files[kAverageReport],    run.files[kTrackFitted], run.files[kTrackReal]},
      class_files_(class_track_outputs(run.files)) {}

void AnalysisConsumer::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  // The analysis runs first; the class tracks then get the averages after this trajectory's
  // analysis has run on them.
  analyze_real_trajectory(run_.par, reals, traj_no, run_.analysis, run_.data.averages, files_);
  run_.class_tracks.accept(run_.par, reals, run_.data.averages, run_.analysis.track_vertical,
                           run_.analysis.track_points, class_files_, traj_no);
}

RunState::RunState(const RunConfig& run_config) : config(run_config) {
  // Attached first, so every later console line goes to the configured stream.
  files.console.attach(config.console, config.flush_console_lines);
  // mdf_y_down keeps y as read; otherwise the tracks measure y from the other edge.
  analysis.track_vertical = config.mdf_y_down ? TrackVertical::AsRead : TrackVertical::FromOtherEdge;
  // The summary's "started" time, in Unix seconds.
  started_unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
}

void prepare_run(RunState& run) {
  run.results.open(run.config);  // first: the summary is written even when an input is missing
  run.files.open_all(run.config.workdir);
  read_parameters(run);
  // Comes after the parameters, because the table sizes are taken from them.
  allocate_run_data(run.par, run.data);
  run.analysis.reserve(run.par);
  read_inputs(run);

  // Three tones mark the end of the reading.
  audible_signal(1000, 500);
  audible_signal(2000, 500);
  audible_signal(3000, 500);

  announce_search(run);
  // The headers are written before the search, so a failing search still leaves them.
  run.files.write_headers(HeaderTime::BeforeSearch);
  // Search start; finish_run subtracts it for the final timing line.
  run.t2 = processor_time();
}

void identify(RunState& run) {
  FileSet& files = run.files;
  RunData& data = run.data;
  const SearchTrace trace{files[kSearchTrace], files[kImaginaryTrace]};
  const IdentificationInput in{run.par, data.centroids, data.frames, data.coverage, files.paths[kParameterFile]};
  // Null unless the configuration names a stream; the linker then gets no display.
  std::unique_ptr<ProgressDisplay> display;
  if (run.config.progress_display) display = std::make_unique<ProgressDisplay>(run.config.progress_display);
  const IdentificationFiles out{run.progress_console(), files[kRecordedScreen], files[kSearchLevels],
                                run.par.debug_on() ? &trace : nullptr, run.t2, display.get()};
  // Lives until identify returns, past both linking and analysis_thread.finish.
  AnalysisConsumer analysis(run);
  check_search_schedule(run.par, files.paths[kParameterFile]);  // before its levels are listed
  // Kept in the run for no_trajectory_causes and the summary's search_levels.
  run.levels = search_levels(run.par);
  // twice the farthest a first descendant may lie at the fastest level
  const float suspect_step = run.levels.empty() ? std::numeric_limits<float>::quiet_NaN()
                                                : 2.0f * run.levels.back().r_max;
  std::vector<RealTrajectoryConsumer*> chain{&analysis};
  // ResultFiles::start is given the chain while it holds only the analysis; the further outputs
  // are appended afterwards.
  run.results.start(run.config, run.par, data.centroids, run.analysis, data.averages, suspect_step,
                    recording_caption(run), chain);
  chain.insert(chain.end(), run.config.further_outputs.begin(), run.config.further_outputs.end());
  ConsumerChain consumers(std::move(chain));
  const TreeSearchSetup search{data.candidates, out, run.config.literal_scan};
  // The linker named by the configuration, searching with the candidates, outputs and scan mode
  // above.
  const std::unique_ptr<Linker> linker = make_linker(run.config.linker, search);
  // trace lines keep their order only when everything runs on one thread
  if (run.config.threads < 2 || run.par.debug_on()) {
    // Here the sink hands each trajectory to the consumers directly, on this thread.
    TrajectorySink sink(data, store_limits(run.par), consumers);
    linker->link(in, sink);
    run.linker_measure = linker->measured();
    return;
  }
  // Runs the consumers on a second thread, holding up to MAX_TRAJ_LENGTH points of data.reals per
  // trajectory.
  AnalysisThread analysis_thread(data.reals, run.par.MAX_TRAJ_LENGTH, consumers);
  TrajectorySink sink(data, store_limits(run.par), analysis_thread);
  linker->link(in, sink);
  run.linker_measure = linker->measured();
  // Waits for the thread before identify returns, while the consumers on this stack still exist.
  analysis_thread.finish();
}

void finish_run(RunState& run) {
  static constexpr CompiledLayout<R"("Analyzed ",I8," frames in",F12.4," seconds")"> analyzed;
  FileSet& files = run.files;
  const RunData& data = run.data;
  run.statistics = speed_statistics(data.reals, data.averages, files.console, files[kRecordedScreen]);
  // A run without any trajectory gets a warning listing the likely causes.
  if (data.reals.traj_no == 0) run.warnings.add(no_trajectory_causes(run));
  run.class_tracks.finish(run.par, data.reals, data.averages, run.analysis.track_vertical, run.analysis.track_points,
                         class_track_outputs(files), run.analysis.track_colour);
  // Set only after finish has written them; a failure before this leaves it false, and
  // cut_class_tracks trims the files.
  run.class_tracks_written = true;
  files.write_closing_lines();

  // Two tones mark the end of the run.
  audible_signal(1000, 500);
  audible_signal(2000, 50);

  const float t3 = processor_time();
  // frames covered by one pass of the frame loop: both ends of the window included
  const std::int64_t frames = static_cast<std::int64_t>(run.par.number_of_frames_to_analyze) + 1;
  // With 99 frames to analyse this reads "Analyzed 100 frames".
  files.console.free({"Analyzed ", frames, " frames in", t3 - run.t2, " seconds!!!"});
  files[kRecordedScreen].line(analyzed, frames, t3 - run.t2);
}

void run_trajid(RunState& run) {
  // Records each phase's wall-clock and processor time in run.phases, in call order.
  auto timed = [&run](const char* name, void (*phase)(RunState&)) {
    const auto wall = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();
    // The entry is added before the phase runs, so a failing phase is still listed.
    run.phases.push_back({name, 0.0, 0.0});
    const std::size_t i = run.phases.size() - 1;
    // recorded before the phase ends, so that a failing phase still shows its time so far
    struct Stop {
      RunState& run;
      std::size_t i;
      std::chrono::steady_clock::time_point wall;
      std::clock_t cpu;
      // Runs on a normal return and during unwinding alike.
      ~Stop() {
        run.phases[i].wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        // clock() ticks divided by CLOCKS_PER_SEC give processor seconds.
        run.phases[i].processor_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
      }
    } stop{run, i, wall, cpu};
    phase(run);
  };
  // timed does not catch, so an exception in one phase stops the later phases from starting.
  timed("preparation", prepare_run);
  timed("identification", identify);
  timed("statistics", finish_run);
  // A capture-less lambda, so it converts to the function-pointer parameter.
  timed("result files", [](RunState& r) { r.results.finish(r.config, r.data.reals, r.files.console); });
}

namespace {

// How a run ended: its exit status, the message on standard error, and the system's error
// number when a file could not be written.
struct Outcome {
  // 0: the run succeeded.
  int status = 0;
  std::string message;
  // The errno of a failed write; report_failure checks it for a full disk or quota.
  int write_error = 0;
};

// Runs step; an exception that ends it becomes the outcome.
template <class Step>
void guarded(Outcome& o, Step&& step) {
  // The handlers go from specific to general; any other std::exception is reported as an internal
  // error.
  try {
    step();
  } catch (const Interrupted& e) {
    o = {e.exit_status(), e.what(), 0};
  } catch (const WriteError& e) {
    o = {1, e.what(), e.error};
  } catch (const FatalError& e) {
    o = {1, e.what(), 0};
  } catch (const std::bad_alloc&) {
    o = {1, "not enough memory", 0};
  } catch (const std::exception& e) {
    o = {1, std::string("internal error: ") + e.what(), 0};
  }
}

// "840 bytes", "15.3 kB", "1.2 GB" (powers of 1000).
std::string byte_size(std::uintmax_t bytes) {
  // Below 1000 the count is shown exactly; 840 gives "840 bytes".
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  const char* units[] = {"kB", "MB", "GB", "TB", "PB"};
  double v = static_cast<double>(bytes) / 1000.0;
  std::size_t u = 0;
  while (v >= 999.95 && u + 1 < std::size(units)) v /= 1000.0, ++u;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

// The class tracks are written as the trajectories are analysed, but they belong to the
// end of the run: a run that stops before leaves its class track files (closed) with their
// header lines only.
void cut_class_tracks(const RunState& run) {
  // Once finish_run has written the class tracks, they are kept whole.
  if (run.class_tracks_written) return;
  for (const ClassTrackFile& c : kClassTrackFiles) {
    // Files never opened have no partial path and are skipped.
    const std::string& path = run.files.out[static_cast<std::size_t>(c.file)].partial_path();
    const std::uintmax_t header = header_bytes(c.file);
    std::error_code ec;
    // On an error file_size returns the largest value, which exceeds any header size, so the !ec
    // test keeps such files uncut.
    if (!path.empty() && std::filesystem::file_size(path, ec) > header && !ec)
      std::filesystem::resize_file(path, header, ec);
  }
}

// After a failure: the outputs stay under their temporary names, and standard error says
// why, what was kept and, when the disk is full, what the temporary files take.
void report_failure(RunState& run, const Outcome& o) {
  // Closes both sets first, so the class track files are trimmed closed; left counts the partial
  // files from both sets.
  const int left = run.files.close_all_partial() + run.results.close_partial();
  cut_class_tracks(run);
  std::fprintf(stderr, "trajid: %s\n", o.message.c_str());
  // When no file was left, only the message is printed.
  if (left == 0) return;
  std::fprintf(stderr,
               "trajid: no output file was replaced: the files of the previous run are as they were, and the %d "
               "this run wrote are left beside them as NAME.partial (the next run removes them)\n",
               left);
  // A full disk or an exceeded quota adds the space the partial files take.
  if (o.write_error == ENOSPC || o.write_error == EDQUOT)
    std::fprintf(stderr,
                 "trajid: the %d NAME.partial files take %s; a run needs that much space and more beside the "
                 "previous run's files\n",
                 left, byte_size(run.files.partial_bytes() + run.results.partial_bytes()).c_str());
}

}  // namespace

int run_program(const RunConfig& config) {
  // a write beyond the file-size limit (ulimit -f) then fails with EFBIG, which the run
  // reports, instead of ending the process
  std::signal(SIGXFSZ, SIG_IGN);
  RunLock lock;  // taken before any file is touched, held until the summary is written
  // A refused run returns 1 before any RunState exists, so it opens no file.
  if (const std::string busy = lock.acquire(config.workdir); !busy.empty()) {
    std::fprintf(stderr, "trajid: %s\n", busy.c_str());
    return 1;
  }
  // Installed for the rest of run_program and removed when it returns.
  const InterruptHandlers interrupts;
  auto run = std::make_unique<RunState>(config);
  Outcome o;
  guarded(o, [&run] { run_trajid(*run); });
  // a signal can also end a wait for input early, which then looks like a read error
  if (o.status != 0 && interrupt_signal() != 0) {
    // Replaces the outcome with the interrupt's own status and message.
    const Interrupted e(interrupt_signal());
    o = {e.exit_status(), e.what(), 0};
  }
  // Closing runs only after a run without failure and is guarded as well; a failed close becomes a
  // failure that report_failure handles.
  if (o.status == 0) {
    guarded(o, [&run] {
      run->files.close_all();
      run->results.close();
    });
  }
  if (o.status != 0) report_failure(*run, o);
  // Written after success and failure alike; when writing the summary fails, a successful run
  // exits 1 and an earlier failure keeps its status.
  if (!config.summary.empty()) {
    try {
      write_run_summary(*run, o.status, o.message);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "trajid: %s\n", e.what());
      if (o.status == 0) o.status = 1;
    }
  }
  return o.status;
}

}  // namespace trajid
