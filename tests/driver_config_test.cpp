// The run configuration main builds: working directory and further outputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "driver/parameter_file.h"
#include "driver/run.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

// Runs in process with this configuration, console and errors to files of dir.
int run_configured(RunConfig config, const std::string& dir) {
  std::FILE* console = std::fopen((dir + "/console.txt").c_str(), "wb");
  config.console = console;
  config.pause = false;
  const int status = run_program(config);
  std::fclose(console);
  return status;
}

// Runs in process, console to a file of dir, and returns the message of the fatal error
// that ended the run ("" when none did).
std::string fatal_message_of_run(RunConfig config, const std::string& dir) {
  std::FILE* console = std::fopen((dir + "/console.txt").c_str(), "wb");
  config.console = console;
  config.pause = false;
  auto run = std::make_unique<RunState>(config);
  std::string message;
  try {
    run_trajid(*run);
  } catch (const FatalError& e) {
    message = e.what();
  }
  run->files.close_all();
  std::fclose(console);
  return message;
}

// Records what it is handed.
struct Recorder : RealTrajectoryConsumer {
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override {
    numbers.push_back(traj_no);
    lengths.push_back(reals.real_traj_length(traj_no));
    first_frames.push_back(reals.first_frame(traj_no));
  }
  std::vector<std::int32_t> numbers, lengths, first_frames;
};

// Fails at one trajectory, as an output that cannot be written does.
struct FailingOutput : RealTrajectoryConsumer {
  explicit FailingOutput(std::int32_t at) : fail_at(at) {}
  void accept(const RealTrajectoryStore&, std::int32_t traj_no) override {
    seen.push_back(traj_no);
    if (traj_no == fail_at) fatal("cannot write the test output");
  }
  std::int32_t fail_at;
  std::vector<std::int32_t> seen;
};

// The image area of one particle in pixels, 0.785375 d^2 / (pixel size)^2, is worked out
// in single precision, the product rounded before the division. For these diameters (pixel
// size 0.1 mm) that differs in the last place from the same formula rounded once.
TEST(ParameterFile, ParticleImageAreaInSinglePrecision) {
  const struct {
    const char* diameter;
    float area;  // rounded once: 0x1.fd601ap+3, 0x1.ff2ff6p+3, 0x1.00d78ep+4
  } cases[] = {
      {"0.0004502", 0x1.fd6018p+3f},
      {"0.0004510", 0x1.ff2ff8p+3f},
      {"0.0004521", 0x1.00d78cp+4f},
  };
  for (const auto& c : cases) {
    ParamText t;
    t.particle_diameter = c.diameter;
    FreeFormReader in;
    in.open_text(t.text(), "parameters");
    OutFile console;  // not opened: the echo goes nowhere
    Params par;
    read_params_opening(in);
    read_params_capacities(in, console, par);
    read_params_rest(in, console, par);
    EXPECT_EQ(par.particle_image_area, c.area) << c.diameter;
  }
}

TEST(RunConfiguration, WorkingDirectoryGivenInsteadOfEntered) {
  Scenario s(small_recording(4, 12));
  s.write();
  Scenario reference(small_recording(4, 12));
  reference.write();
  ASSERT_EQ(run_trajid_exe(reference.dir.workdir()).status, 0);

  // started elsewhere, the run finds its files through the configured directory
  RunConfig config;
  config.workdir = s.dir.workdir();
  ASSERT_EQ(run_configured(config, s.dir.root()), 0);
  for (FileId id : {kAverageReport, kSpeedAngleReport, kTrackReal, kTrackVelLt50, kRecordFile})
    EXPECT_EQ(mask_times(s.read(id)), mask_times(reference.read(id))) << spelled_path(id);
}

TEST(RunConfiguration, MessageNamesAFileByItsPathFromWhereTheProgramStarted) {
  // the path joins the configured directory and the file's path as found on disk (its
  // letter case, "/" separators), so that it reaches the file from the caller's directory
  Scenario s(small_recording(4, 12));
  s.write();
  std::filesystem::remove(s.dir.input(kAreaName));
  s.dir.write_input("AREA_of_frame_covered_by_particles.txt", "");
  RunConfig config;
  config.workdir = s.dir.workdir();
  EXPECT_EQ(fatal_message_of_run(config, s.dir.root()),
            s.dir.workdir() +
                "/../trajectory_identification/input/AREA_of_frame_covered_by_particles.txt: the file is "
                "empty; the area table needs a header line before its data lines");
}

TEST(RunConfiguration, FurtherOutputsSeeEveryTrajectoryInOrder) {
  Scenario s(small_recording(6, 20));
  s.write();
  Recorder recorder;
  RunConfig config;
  config.workdir = s.dir.workdir();
  config.further_outputs.push_back(&recorder);
  ASSERT_EQ(run_configured(config, s.dir.root()), 0);

  // one call per row of the average report, numbered 1, 2, ... with its first frame
  const std::vector<std::string> rows = lines_of(s.read(kAverageReport));
  ASSERT_GT(rows.size(), 2u);
  ASSERT_EQ(recorder.numbers.size(), rows.size() - 2);
  for (std::size_t k = 0; k < recorder.numbers.size(); ++k) {
    EXPECT_EQ(recorder.numbers[k], static_cast<std::int32_t>(k + 1));
    const std::string& row = rows[k + 2];
    EXPECT_EQ(std::stoi(row.substr(0, 7)), recorder.numbers[k]) << row;
    EXPECT_EQ(std::stoi(row.substr(13, 7)), recorder.first_frames[k]) << row;
    EXPECT_GT(recorder.lengths[k], 2);
  }
}

TEST(RunConfiguration, OneThreadOrTwoWriteTheSameFiles) {
  // gaps give imaginary points, whose store grows while the second thread reads it; the
  // result files and the class track files are written from the second thread too
  recording::Options o = small_recording(40, 60);
  o.miss_probability = 0.1;
  o.clutter = 3;
  o.max_turn = 0.05;
  Scenario one(o), two(o);
  std::string console[2];
  int k = 0;
  for (Scenario* s : {&one, &two}) {
    s->params.set("velocity_class_files", "Yes");
    s->write();
    RunConfig config;
    config.workdir = s->dir.workdir();
    config.threads = k + 1;
    config.points_csv = "points.csv";
    config.tracks_csv = "tracks.csv";
    config.svg = "tracks.svg";
    ASSERT_EQ(run_configured(config, s->dir.root()), 0);
    console[k++] = mask_times(read_file(s->dir.root() + "/console.txt"));
  }
  EXPECT_EQ(console[0], console[1]);
  ASSERT_TRUE(one.exists(kAverageReport));
  EXPECT_NE(one.read(kTrackLenLt10).find("Point "), std::string::npos);
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id) {
    const auto f = static_cast<FileId>(id);
    ASSERT_EQ(one.exists(f), two.exists(f)) << spelled_path(f);
    if (one.exists(f)) {
      EXPECT_EQ(mask_times(one.read(f)), mask_times(two.read(f))) << spelled_path(f);
    }
  }
  // the picture's caption names the recording's directory
  auto result = [](const Scenario& s, const std::string& name) {
    std::string text = read_file(s.dir.workdir() + "/" + name);
    const std::size_t at = text.find(s.dir.root());
    if (at != std::string::npos) text.replace(at, s.dir.root().size(), "<dir>");
    return text;
  };
  for (const char* name : {"points.csv", "tracks.csv", "tracks.svg"}) EXPECT_EQ(result(one, name), result(two, name)) << name;
}

TEST(RunConfiguration, AnErrorOnTheAnalysisThreadEndsTheRunAsOnOneThread) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    Scenario s(small_recording(6, 20));
    s.write();
    FailingOutput failing(3);
    RunConfig config;
    config.workdir = s.dir.workdir();
    config.threads = threads;
    config.further_outputs.push_back(&failing);
    EXPECT_EQ(fatal_message_of_run(config, s.dir.root()), "cannot write the test output");
    // nothing after the failing trajectory is handed on; its analysis was written
    EXPECT_EQ(failing.seen, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(lines_of(s.read(kAverageReport)).size(), 2u + 3u);
  }
}

}  // namespace
}  // namespace trajid::test
