#pragma once
// The result files a run writes for other programs when asked: the table of every point,
// the table of trajectories and the picture, with the step check they and the run
// summary share, and the console line naming the suspect trajectories.
#include <memory>
#include <string>
#include <vector>

#include "analysis/point_table.h"
#include "analysis/track_picture.h"
#include "analysis/track_table.h"
#include "analysis/trajectory_analysis.h"
#include "analysis/trajectory_steps.h"
#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

struct RunConfig;

// path as given, relative paths from workdir (empty: the working directory of the process).
std::string result_path(const std::string& workdir, const std::string& path);

class ResultFiles {
 public:
  // Opens the files the configuration names; one that cannot be opened ends the run.
  void open(const RunConfig& config);
  // Before the search: the step check (when any result is asked for) and the writers, in
  // the order they must see each trajectory, appended to consumers (after the analysis).
  void start(const RunConfig& config, const Params& par, const AnalysisWork& analysis,
             const TrajectoryAverages& averages, float suspect_step, const std::string& caption,
             std::vector<RealTrajectoryConsumer*>& consumers);
  // After the run: the end of the picture, and the console line on the suspect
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
  OutFile& summary_file() { return summary_file_; }

  bool checking_steps() const { return step_check_ != nullptr; }
  const TrajectorySteps& steps() const { return steps_; }

 private:
  OutFile points_file_, tracks_file_, picture_file_, summary_file_;
  TrajectorySteps steps_;
  std::unique_ptr<StepCheck> step_check_;
  std::unique_ptr<PointTable> points_;
  std::unique_ptr<TrackTable> tracks_;
  std::unique_ptr<TrackPicture> picture_;
};

}  // namespace trajid
