/*
 * Opens the result files named by the run configuration and connects each to a writer that sees
 * accepted trajectories during the run and ends its file after it. kResultFiles lists each file's
 * option, path field, summary key, needs and writer maker, and files_ is indexed in step with it.
 * start builds the shared step check, velocities and flow field only when an opened file needs
 * them and appends them to the consumer list before the writers. After the run, finish ends every
 * writer, then close commits all files but the summary, or close_partial leaves them under
 * temporary names after a failure.
 */
#include "driver/result_files.h"

#include <cerrno>
#include <cstring>

#include "analysis/field_picture.h"
#include "analysis/point_table.h"
#include "analysis/track_picture.h"
#include "analysis/track_table.h"
#include "common/fatal.h"
#include "common/table_text.h"
#include "driver/run.h"
#include "motion/followed_paths.h"

namespace trajid {

namespace {

// A consumer of the analysis layer as the writer of a result file.
template <class Consumer>
class ConsumerWriter : public ResultWriter {
 public:
  // Forwards every argument to the wrapped consumer's constructor, so each writer maker below
  // passes exactly what that consumer takes.
  template <class... A>
  explicit ConsumerWriter(A&&... args) : consumer_(std::forward<A>(args)...) {}
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override { consumer_.accept(reals, traj_no); }
  void finish(const RealTrajectoryStore& reals) override {
    // The requires expression forwards finish only when the consumer has one; otherwise finishing
    // does nothing.
    if constexpr (requires { consumer_.finish(reals); }) consumer_.finish(reals);
  }

 private:
  Consumer consumer_;
};

// A writer that writes its whole file after the run.
template <class Write>
class AfterRunWriter : public ResultWriter {
 public:
  // The stored callable runs once, at finish; accept keeps ResultWriter's empty default, so this
  // writer ignores each trajectory.
  explicit AfterRunWriter(Write write) : write_(std::move(write)) {}
  void finish(const RealTrajectoryStore&) override { write_(); }

 private:
  Write write_;
};
template <class Write>
std::unique_ptr<ResultWriter> after_run(Write write) {
  return std::make_unique<AfterRunWriter<Write>>(std::move(write));
}

std::unique_ptr<ResultWriter> points_writer(OutFile& out, const ResultContext& c) {
  // Dereferences velocities: the csv entry needs velocities, so start has made them whenever this
  // file is open.
  return std::make_unique<ConsumerWriter<PointTable>>(out, c.par, c.centroids, c.analysis, *c.velocities);
}

std::unique_ptr<ResultWriter> tracks_writer(OutFile& out, const ResultContext& c) {
  return std::make_unique<ConsumerWriter<TrackTable>>(out, c.analysis, c.averages, c.steps, *c.velocities);
}

std::unique_ptr<ResultWriter> picture_writer(OutFile& out, const ResultContext& c) {
  PictureOptions options;
  options.flip = c.config.svg_flip_y;
  options.caption = c.caption;
  return std::make_unique<ConsumerWriter<TrackPicture>>(out, c.par, c.averages, c.steps, options);
}

std::unique_ptr<ResultWriter> field_table_writer(OutFile& out, const ResultContext& c) {
  // Holds out by reference and the field by pointer; the field exists because this entry needs it,
  // and both must outlive the writer.
  return after_run([&out, field = c.field] { field->write_table(out); });
}

std::unique_ptr<ResultWriter> field_picture_writer(OutFile& out, const ResultContext& c) {
  FieldPictureOptions options;
  options.vorticity = c.config.field_svg_vorticity;
  options.caption = c.caption;
  return after_run([&out, &par = c.par, field = c.field, options] { write_field_picture(out, par, *field, options); });
}

// An empty path means the file was not asked for. errno is copied at once because building the
// message could change it.
void open_result(OutFile& file, const RunConfig& config, const std::string& path) {
  if (path.empty()) return;
  if (!file.open_partial(result_path(config.workdir, path), path)) {
    const int error = errno;
    throw WriteError("cannot open " + partial_name(path) + ": " + std::strerror(error), error);
  }
}

// Whether the configuration asks for a file that needs what `needs` names.
bool asked_for(const RunConfig& config, bool ResultFileKind::*needs) {
  // The member pointers pick, per entry, a needs flag and the configuration's path field; true
  // when any named file sets that flag.
  for (const ResultFileKind& kind : kResultFiles)
    if (kind.*needs && !(config.*kind.path).empty()) return true;
  return false;
}

// Fields in order: option, help, path field, summary key, needs_steps, needs_velocities,
// needs_field, writer maker. The field entries also need velocities because FlowField is built
// from them.
constexpr ResultFileKind kResultFileTable[] = {
    {"--csv", "Table of every point of every real trajectory (CSV)", &RunConfig::points_csv, "csv", true, true, false,
     points_writer},
    {"--tracks-csv", "Table of the real trajectories, suspect ones flagged (CSV)", &RunConfig::tracks_csv,
     "tracks_csv", true, true, false, tracks_writer},
    {"--svg", "Picture of the trajectories (SVG)", &RunConfig::svg, "svg", true, false, false, picture_writer},
    {"--field-csv", "Table of the flow field: mean local velocity, spread, vorticity and divergence per cell (CSV)",
     &RunConfig::field_csv, "field_csv", false, true, true, field_table_writer},
    {"--field-svg", "Picture of the flow field: arrows coloured by speed (SVG)", &RunConfig::field_svg, "field_svg",
     false, true, true, field_picture_writer},
    {"--summary", "Run summary (JSON), written also when the run fails", &RunConfig::summary, "summary", true, false,
     false, nullptr},
};

// The summary is written last, after the others are closed.
constexpr std::size_t kSummary = std::size(kResultFileTable) - 1;
// Guards kSummary: the last entry must be the summary with no writer, or the index loops below
// would treat another file as the summary.
static_assert(kResultFileTable[kSummary].summary_name == "summary" && kResultFileTable[kSummary].writer == nullptr);

}  // namespace

const std::span<const ResultFileKind> kResultFiles = kResultFileTable;

std::string result_path(const std::string& workdir, const std::string& path) {
  // Empty or absolute paths and an empty workdir leave the path unchanged: workdir "run1" and
  // "out.csv" give "run1/out.csv", while "/tmp/a.csv" stays as it is.
  if (workdir.empty() || path.empty() || path.front() == '/') return path;
  return workdir + "/" + path;
}

void ResultFiles::open(const RunConfig& config) {
  for (std::size_t k = 0; k < kResultFiles.size(); ++k) open_result(files_[k], config, config.*kResultFiles[k].path);
}

OutFile& ResultFiles::summary_file() { return files_[kSummary]; }

void ResultFiles::start(const RunConfig& config, const Params& par, const CentroidTable& centroids,
                        const AnalysisWork& analysis, const TrajectoryAverages& averages, float suspect_step,
                        const std::string& caption, std::vector<RealTrajectoryConsumer*>& consumers) {
  // Velocities are made before the field, whose constructor dereferences them, and both are
  // appended before the writers.
  if (asked_for(config, &ResultFileKind::needs_velocities)) {
    // the noise of the positions, measured as --suggest measures it, sets the windows
    // unless the options fix one; the paths are followed on beyond the trajectories' ends
    double noise = 0.0;
    // With no centroids the noise stays 0; otherwise the tables are passed as spans starting at
    // index 1 with n entries each.
    if (centroids.total_no_centroids > 0) {
      const auto n = static_cast<std::size_t>(centroids.total_no_centroids);
      noise = measure_position_noise(
          {{&centroids.x(1), n}, {&centroids.y(1), n}, {&centroids.frame_of_centroid(1), n}}, par);
    }
    velocities_ = std::make_unique<TrajectoryVelocities>(par, config.velocity_window, noise, &centroids);
    consumers.push_back(velocities_.get());
  }
  if (asked_for(config, &ResultFileKind::needs_field)) {
    field_ = std::make_unique<FlowField>(par, centroids.total_no_centroids, config.field_cell, config.field_min_samples,
                                         *velocities_);
    consumers.push_back(field_.get());
  }
  if (asked_for(config, &ResultFileKind::needs_steps)) {
    steps_.suspect_step = suspect_step;
    step_check_ = std::make_unique<StepCheck>(steps_);
    consumers.push_back(step_check_.get());
  }
  const ResultContext context{config, par, centroids, analysis, averages, steps_, velocities_.get(), field_.get(),
                              caption};
  for (std::size_t k = 0; k < kResultFiles.size(); ++k) {
    // Skips files not asked for and the summary, whose writer is null.
    if (!files_[k].is_open() || kResultFiles[k].writer == nullptr) continue;
    writers_.push_back(kResultFiles[k].writer(files_[k], context));
    consumers.push_back(writers_.back().get());
  }
}

void ResultFiles::finish(const RunConfig& config, const RealTrajectoryStore& reals, OutFile& console) {
  for (const std::unique_ptr<ResultWriter>& w : writers_) w->finish(reals);
  std::string lists;
  // Builds the list of files that name suspects, such as "t.csv and s.json"; the console line
  // appears only when one is named and the step check exists.
  for (const std::string* path : {&config.tracks_csv, &config.summary}) {
    if (path->empty()) continue;
    lists += lists.empty() ? "" : " and ";
    lists += *path;
  }
  if (lists.empty() || !step_check_) return;
  std::string limit;
  append_real(limit, steps_.suspect_step);
  console.free({});
  console.text(" Suspect trajectories (a step longer than " + limit + " pixels): " +
               std::to_string(steps_.suspects.size()) + ", listed in " + lists);
}

void ResultFiles::close() {
  // Every file is closed before any is committed, so a close that throws leaves all of them under
  // their temporary names.
  for (std::size_t k = 0; k < kSummary; ++k) files_[k].close();
  for (std::size_t k = 0; k < kSummary; ++k) files_[k].commit();
}

std::uintmax_t ResultFiles::partial_bytes() const {
  std::uintmax_t bytes = 0;
  // Counts every file but the summary, matching what close_partial leaves.
  for (std::size_t k = 0; k < kSummary; ++k) bytes += files_[k].partial_bytes();
  return bytes;
}

int ResultFiles::close_partial() {
  int left = 0;
  for (std::size_t k = 0; k < kSummary; ++k) {
    try {
      // A close that fails is swallowed so the remaining files are still closed and counted.
      files_[k].close();
    } catch (const FatalError&) {
      // the run has failed already: what reached the file stays there
    }
    if (!files_[k].partial_path().empty()) ++left;
  }
  return left;
}

}  // namespace trajid
