/*
 * Builds the JSON run summary. write_run_summary gathers the program, start and finish times,
 * options, linker, parameters, input digests, search levels, counts, speed statistics, suspect
 * trajectories, warnings, phase times, peak memory and exit status from the RunState. They go into
 * one ordered_json object, which keeps keys in insertion order. The object is written with
 * two-space indentation to the summary file and committed. Every float goes through real, so it
 * appears as its shortest decimal or as null.
 */
#include "driver/run_summary.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/mtrackj.h"
#include "common/paths.h"
#include "common/platform.h"
#include "data/output_files.h"
#include "data/parameter_lines.h"
#include "driver/file_digest.h"
#include "driver/run.h"

namespace trajid {

namespace {

using json = nlohmann::ordered_json;

// A 32-bit real as the shortest decimal that reads back as the same float; null when it
// is not a finite number (JSON has no such numbers).
json real(float v) {
  // NaN and infinities become null.
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  // to_chars gives the shortest text that reads back as this float; parsed as a double, 0.1f
  // appears as 0.1 instead of 0.10000000149011612.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0.0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

std::string utc_time(std::int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // gmtime_r fills the caller's tm in UTC, so the result ends in "Z".
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::int64_t now_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each entry of kParameterLines holds count values, each with a name and a member pointer in a
// variant; visit reads par through that pointer.
json parameters(const Params& par) {
  json out = json::object();
  for (const ParameterLine& line : kParameterLines) {
    for (int i = 0; i < line.count; ++i) {
      const ParameterValue& v = line.values[static_cast<std::size_t>(i)];
      std::visit(
          [&](auto slot) {
            const auto& value = par.*slot;
            // Floats go through real; other types are stored as they are.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, float>)
              out[std::string(v.name)] = real(value);
            else
              out[std::string(v.name)] = value;
          },
          v.slot);
    }
  }
  // Written after the loop, so these keys replace any entry of the same name that the table
  // produced.
  out["pixel_size"] = real(par.pixel_size);
  out["particle_image_area"] = real(par.particle_image_area);
  return out;
}

json inputs(const RunState& run) {
  json out = json::array();
  for (FileId id : {kParameterFile, kCentroidList, kAreaTable}) {
    const std::string path = resolve_run_path(spelled_path(id), true, run.config.workdir);
    // An unreadable file keeps the same keys, with null for bytes and sha256.
    const FileDigest d = digest_file(path);
    json entry = {{"file", spelled_path(id)}, {"path", path}};
    if (d.readable) {
      entry["bytes"] = d.bytes;
      entry["sha256"] = d.sha256;
    } else {
      entry["bytes"] = nullptr;
      entry["sha256"] = nullptr;
    }
    out.push_back(entry);
  }
  return out;
}

// The class files' names without their common beginning: "len_lt_10", "vel_lt_50percent".
std::string class_name(FileId id) {
  std::string name = std::filesystem::path(resolve_run_path(spelled_path(id), false)).stem().string();
  const std::string common = "MTrackJ_Input_Real_Trajectory_File_";
  // The prefix is removed only when the name starts with it; other names stay whole.
  if (name.compare(0, common.size(), common) == 0) name.erase(0, common.size());
  return name;
}

json counts(const RunState& run) {
  const RealTrajectoryStore& reals = run.data.reals;
  const std::int32_t total = run.data.centroids.total_no_centroids;
  std::int64_t linked = 0, imaginary = 0;
  json classes = json::object();
  std::vector<std::int64_t> in_class(kClassTrackFiles.size(), 0);
  // Trajectories are numbered from 1 to traj_no.
  for (std::int32_t k = 1; k <= reals.traj_no; ++k) {
    const std::int32_t n = reals.real_traj_length(k);
    // Positive entries count as linked centroids; all other entries count as imaginary points.
    for (std::int32_t tt = 1; tt <= n; ++tt) (reals.real_traj(k, tt) > 0 ? linked : imaginary) += 1;
    const float v = run.data.averages.traj_average_speed(k);
    // Each class is tested on its own, so one trajectory can count in several classes.
    for (std::size_t i = 0; i < kClassTrackFiles.size(); ++i)
      if (kClassTrackFiles[i].holds(n, v, run.par.coloring_speed_high)) ++in_class[i];
  }
  for (std::size_t i = 0; i < kClassTrackFiles.size(); ++i) classes[class_name(kClassTrackFiles[i].file)] = in_class[i];
  std::int64_t frames_with_centroids = 0;
  const Table<std::int32_t>& per_frame = run.data.frames.number_of_centroids_in_frame;
  // Counted as in no_trajectory_causes, from frame 1.
  for (std::int64_t t = std::max<std::int64_t>(per_frame.lo(), 1); t <= per_frame.hi(); ++t)
    if (per_frame(t) > 0) ++frames_with_centroids;
  return {
      {"centroids", total},
      {"frames_analyzed", static_cast<std::int64_t>(run.par.number_of_frames_to_analyze) + 1},
      {"frames_with_centroids", frames_with_centroids},
      {"search_levels", run.levels.size()},
      {"real_trajectories", reals.traj_no},
      {"centroids_linked", linked},
      {"linked_share", total > 0 ? json(static_cast<double>(linked) / total) : json(nullptr)},
      {"imaginary_points", imaginary},
      {"trajectories_by_class", classes},
  };
}

json statistics(const SpeedStatistics& s) {
  return {
      {"minimum_mps", real(s.minimum)}, {"minimum_trajectory", s.min_traj}, {"minimum_frame", s.min_frame},
      {"maximum_mps", real(s.maximum)}, {"maximum_trajectory", s.max_traj}, {"maximum_frame", s.max_frame},
      {"mean_mps", real(s.mean)},       {"halfway_mps", real(s.halfway)},
  };
}

}  // namespace

namespace {

// The path of every result file by its name, then the settings.
json options(const RunConfig& c) {
  json o = json::object();
  // Each result file kind names its key and its path member of RunConfig; an unset path appears as
  // an empty string.
  for (const ResultFileKind& kind : kResultFiles) o[std::string(kind.summary_name)] = c.*kind.path;
  o["svg_flip_y"] = c.svg_flip_y;
  o["mdf_y_down"] = c.mdf_y_down;
  o["field_svg_vorticity"] = c.field_svg_vorticity;
  o["field_cell_px"] = c.field_cell;
  o["field_min_samples"] = c.field_min_samples;
  o["velocity_window"] = c.velocity_window;
  return o;
}

// The linker that ran, the value of each of its settings by name, and what it measured.
json linker(const LinkerChoice& choice, const LinkerMeasure& measure) {
  json settings = json::object();
  const std::vector<std::int32_t> values = settings_of(choice);
  // The values of settings_of pair by index with the names in the kind's settings table.
  for (std::size_t k = 0; k < values.size(); ++k) settings[std::string(choice.kind->settings[k].name)] = values[k];
  json out = {{"name", std::string(choice.kind->name)}, {"settings", settings}};
  // The measured block appears only when the linker reported a motion.
  if (!measure.motion.empty()) {
    json measured = {{"motion", measure.motion}};
    for (const auto& [name, value] : measure.values) measured[name] = real(value);
    out["measured"] = measured;
  }
  return out;
}

}  // namespace

void write_run_summary(RunState& run, int status, const std::string& message) {
  OutFile& out = run.results.summary_file();
  // With no summary file open, nothing is written.
  if (!out.is_open()) return;
  const RunConfig& c = run.config;
  std::error_code ec;
  // An empty workdir means the process directory; if absolute() fails, workdir is shown as given.
  const std::filesystem::path cwd =
      std::filesystem::absolute(c.workdir.empty() ? std::filesystem::path(".") : std::filesystem::path(c.workdir), ec);
  const TrajectorySteps& steps = run.results.steps();
  json phases = json::array();
  for (const PhaseTime& p : run.phases)
    phases.push_back({{"name", p.name}, {"wall_seconds", p.wall_seconds}, {"processor_seconds", p.processor_seconds}});
  json levels = json::array();
  for (const SearchLevel& l : run.levels) levels.push_back({{"Vsearch", real(l.Vsearch)}, {"r_max", real(l.r_max)}});

  json summary = {
      {"program", {{"name", "trajid"}, {"version", c.program_version.empty() ? "unknown" : c.program_version}}},
      {"started", utc_time(run.started_unix_seconds)},
      {"finished", utc_time(now_unix_seconds())},
      {"working_directory", ec ? c.workdir : cwd.lexically_normal().string()},
      {"options", options(c)},
      {"linker", linker(c.linker, run.linker_measure)},
      {"parameters", parameters(run.par)},
      {"inputs", inputs(run)},
      {"search_levels", levels},
      {"counts", counts(run)},
      {"speed_statistics", statistics(run.statistics)},
      {"suspect_trajectories",
       {{"step_limit_px", real(steps.suspect_step)},
        {"count", steps.suspects.size()},
        {"trajectories", steps.suspects}}},
      {"warnings", run.warnings.list()},
      {"phases", phases},
      {"peak_memory_bytes", peak_memory_bytes()},
      {"exit", {{"status", status}, {"message", message}}},
  };
  // window_from is "option" when a window was set, "noise" when the run measured position noise,
  // otherwise "default"; without an option the reported window is the median window.
  if (const TrajectoryVelocities* v = run.results.velocities())
    summary["local_velocities"] = {{"window_frames", v->window() > 0 ? v->window() : v->median_window()},
                                   {"window_from", v->window() > 0           ? "option"
                                                   : v->run_noise() > 0.0 ? "noise"
                                                                          : "default"},
                                   {"position_noise_px", v->run_noise()}};
  // Two-space indentation.
  out.text(summary.dump(2));
  out.commit();  // it describes a failed run as well
}

}  // namespace trajid
