#pragma once
// The result files a run writes for other programs when asked, each one entry of
// kResultFiles: its option, the RunConfig field that holds its path, its name in the run
// summary and the writer that fills it. The writers share the step check and the local
// velocities (made when a file needs them) and see every accepted trajectory, in order,
// after the analysis; the console line naming the suspect trajectories closes the run.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flow_field.h"
#include "analysis/trajectory_analysis.h"
#include "analysis/trajectory_steps.h"
#include "analysis/trajectory_velocities.h"
#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

struct RunConfig;

// path as given, relative paths from workdir (empty: the working directory of the process).
std::string result_path(const std::string& workdir, const std::string& path);

// What the writers of the result files may read, made before the search.
struct ResultContext {
  const RunConfig& config;
  const Params& par;
  const CentroidTable& centroids;
  const AnalysisWork& analysis;
  const TrajectoryAverages& averages;
  const TrajectorySteps& steps;
  const TrajectoryVelocities* velocities;  // when a file needs them
  const FlowField* field;                  // when a file needs it
  std::string caption;                     // which recording the pictures show
};

// A writer of one result file: sees every accepted trajectory (accept), then ends the
// file after the run (finish).
class ResultWriter : public RealTrajectoryConsumer {
 public:
  void accept(const RealTrajectoryStore&, std::int32_t) override {}
  virtual void finish(const RealTrajectoryStore&) {}
};

struct ResultFileKind {
  std::string_view option;  // the command-line option that asks for it
  std::string_view help;    // what the option's help says
  std::string RunConfig::*path;
  std::string_view summary_name;  // its key among the run summary's options
  bool needs_steps, needs_velocities, needs_field;
  // The writer of the file; null for the summary, which the driver writes after the run.
  std::unique_ptr<ResultWriter> (*writer)(OutFile& out, const ResultContext& context);
};

// Every result file, in the order the writers see each trajectory (and the options are
// listed in the help).
extern const std::span<const ResultFileKind> kResultFiles;

class ResultFiles {
 public:
  // Opens the files the configuration names; one that cannot be opened ends the run.
  void open(const RunConfig& config);
  // Before the search: the step check and the local velocities when a file needs them,
  // and the writers, appended to consumers in the order they must see each trajectory.
  void start(const RunConfig& config, const Params& par, const CentroidTable& centroids, const AnalysisWork& analysis,
             const TrajectoryAverages& averages, float suspect_step, const std::string& caption,
             std::vector<RealTrajectoryConsumer*>& consumers);
  // After the run: the end of every file, and the console line on the suspect
  // trajectories when a file lists them.
  void finish(const RunConfig& config, const RealTrajectoryStore& reals, OutFile& console);
  // Flushes and closes the files, all but the summary, and gives them their own names
  // (they are written under temporary names, as the file set is).
  void close();
  // After a failure: closes them under their temporary names; returns how many.
  int close_partial();
  // What those take on disk, in bytes.
  std::uintmax_t partial_bytes() const;
  // Open when the configuration names a summary; written and closed after the run.
  OutFile& summary_file();

  bool checking_steps() const { return step_check_ != nullptr; }
  const TrajectorySteps& steps() const { return steps_; }
  // The local velocities, when a file needs them (null otherwise).
  const TrajectoryVelocities* velocities() const { return velocities_.get(); }

 private:
  std::vector<OutFile> files_ = std::vector<OutFile>(kResultFiles.size());
  TrajectorySteps steps_;
  std::unique_ptr<StepCheck> step_check_;
  std::unique_ptr<TrajectoryVelocities> velocities_;
  std::unique_ptr<FlowField> field_;
  std::vector<std::unique_ptr<ResultWriter>> writers_;
};

}  // namespace trajid
