#include "driver/result_files.h"

#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "common/table_text.h"
#include "driver/run.h"

namespace trajid {

namespace {

void open_result(OutFile& file, const RunConfig& config, const std::string& path) {
  if (path.empty()) return;
  if (!file.open_partial(result_path(config.workdir, path), path)) {
    const int error = errno;
    throw WriteError("cannot open " + partial_name(path) + ": " + std::strerror(error), error);
  }
}

bool wants_steps(const RunConfig& c) {
  return !c.points_csv.empty() || !c.tracks_csv.empty() || !c.svg.empty() || !c.summary.empty();
}

}  // namespace

std::string result_path(const std::string& workdir, const std::string& path) {
  if (workdir.empty() || path.empty() || path.front() == '/') return path;
  return workdir + "/" + path;
}

void ResultFiles::open(const RunConfig& config) {
  open_result(points_file_, config, config.points_csv);
  open_result(tracks_file_, config, config.tracks_csv);
  open_result(picture_file_, config, config.svg);
  open_result(summary_file_, config, config.summary);
}

void ResultFiles::start(const RunConfig& config, const Params& par, const AnalysisWork& analysis,
                        const TrajectoryAverages& averages, float suspect_step, const std::string& caption,
                        std::vector<RealTrajectoryConsumer*>& consumers) {
  if (!wants_steps(config)) return;
  steps_.suspect_step = suspect_step;
  step_check_ = std::make_unique<StepCheck>(steps_);
  consumers.push_back(step_check_.get());
  if (points_file_.is_open()) {
    points_ = std::make_unique<PointTable>(points_file_, analysis);
    consumers.push_back(points_.get());
  }
  if (tracks_file_.is_open()) {
    tracks_ = std::make_unique<TrackTable>(tracks_file_, analysis, averages, steps_);
    consumers.push_back(tracks_.get());
  }
  if (picture_file_.is_open()) {
    PictureOptions options;
    options.vertical = analysis.track_vertical;
    options.flip = config.svg_flip_y;
    options.caption = caption;
    picture_ = std::make_unique<TrackPicture>(picture_file_, par, averages, steps_, options);
    consumers.push_back(picture_.get());
  }
}

void ResultFiles::finish(const RunConfig& config, const RealTrajectoryStore& reals, OutFile& console) {
  if (picture_) picture_->finish(reals);
  std::string lists;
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
  for (OutFile* f : {&points_file_, &tracks_file_, &picture_file_}) f->close();
  for (OutFile* f : {&points_file_, &tracks_file_, &picture_file_}) f->commit();
}

std::uintmax_t ResultFiles::partial_bytes() const {
  std::uintmax_t bytes = 0;
  for (const OutFile* f : {&points_file_, &tracks_file_, &picture_file_}) bytes += f->partial_bytes();
  return bytes;
}

int ResultFiles::close_partial() {
  int left = 0;
  for (OutFile* f : {&points_file_, &tracks_file_, &picture_file_}) {
    try {
      f->close();
    } catch (const FatalError&) {
      // the run has failed already: what reached the file stays there
    }
    if (!f->partial_path().empty()) ++left;
  }
  return left;
}

}  // namespace trajid
