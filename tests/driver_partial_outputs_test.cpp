// A run that fails or is interrupted replaces no output: the previous run's files stay as
// they were, and what the failed run wrote is left beside them as NAME.partial until the
// next run. A run that finds another one running in its run directory touches nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

namespace fs = std::filesystem;

const char kSummary[] = "run.json";
const char kPoints[] = "points.csv";
const std::string kOptions = std::string("--summary ") + kSummary + " --csv " + kPoints;

// Every file the runs write, by path relative to the run directory's root: the file set and
// the result files asked for.
std::map<std::string, std::string> outputs(const Scenario& s) {
  std::map<std::string, std::string> files;
  for (const std::string& dir : {s.dir.root() + "/trajectory_identification/output", s.dir.workdir()})
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.')
        files[fs::relative(e.path(), s.dir.root()).string()] = read_file(e.path().string());
  return files;
}

// The outputs under their own names, and the temporary ones left beside them.
struct Outputs {
  std::map<std::string, std::string> own, partial;
};
Outputs split(const std::map<std::string, std::string>& files) {
  Outputs o;
  const std::string suffix = ".partial";
  for (const auto& [path, text] : files) {
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      o.partial[path.substr(0, path.size() - suffix.size())] = text;
    else
      o.own[path] = text;
  }
  return o;
}

const std::string kRecordFile = "trajectory_identification/output/record_of_exogenous_input_parameters.txt";
const std::string kScreenFile = "trajectory_identification/output/recorded_screen_out.txt";
const std::string kRealTrack =
    "trajectory_identification/output/MTrackJ/MTrackJ_Input_REAL_TRAJECTORY_File_MANUAL_coloring.mdf";

std::string partial_message(std::size_t files) {
  return "trajid: no output file was replaced: the files of the previous run are as they were, and the " +
         std::to_string(files) + " this run wrote are left beside them as NAME.partial (the next run removes them)\n";
}

TEST(PartialOutputs, FailedRerunKeepsThePreviousOutputs) {
  Scenario s;
  s.write();
  ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
  const Outputs before = split(outputs(s));
  EXPECT_TRUE(before.partial.empty());
  ASSERT_EQ(before.own.size(), 40u + 2u);

  const std::string good_speed = s.params.get("min_search_velocity");
  s.params.set("min_search_velocity", "0.O5");  // mistyped
  s.write();
  const ProcessResult failed = run_trajid_exe(s.dir.workdir(), kOptions);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.substr(failed.err.find('\n') + 1), partial_message(41)) << failed.err;
  const Outputs after = split(outputs(s));
  for (const auto& [path, text] : before.own) {
    if (path == "work/" + std::string(kSummary)) continue;
    EXPECT_EQ(after.own.at(path), text) << path;
  }
  // the summary describes the failed run, under its own name
  EXPECT_EQ(after.partial.count("work/" + std::string(kSummary)), 0u);
  EXPECT_NE(after.own.at("work/" + std::string(kSummary)).find("\"status\": 1"), std::string::npos);
  // what the failed run wrote: every other output, its record file up to the error
  EXPECT_EQ(after.partial.size(), 41u);
  EXPECT_EQ(after.partial.count("work/" + std::string(kPoints)), 1u);
  EXPECT_NE(after.partial.at(kRecordFile).find("Memory Usage"), std::string::npos);
  EXPECT_EQ(after.partial.at(kRealTrack), "");

  s.params.set("min_search_velocity", good_speed);
  s.write();
  ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
  const Outputs again = split(outputs(s));
  EXPECT_TRUE(again.partial.empty());
  for (const auto& [path, text] : before.own) {
    if (path == "work/" + std::string(kSummary)) continue;
    EXPECT_EQ(mask_times(again.own.at(path)), mask_times(text)) << path;
  }
}

// The program in dir with standard input and output through pipes; standard error goes to
// dir/.stderr.
struct Child {
  pid_t pid = -1;
  int to_child = -1, from_child = -1;
  std::string out;

  Child(const std::string& dir, const std::string& args) {
    int in[2], outp[2];
    if (pipe(in) != 0 || pipe(outp) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(outp[1], 1);
      const int err = open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      close(in[1]);
      close(outp[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl("/bin/sh", "sh", "-c", (std::string("exec '") + TRAJID_EXE + "' " + args).c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    close(outp[1]);
    to_child = in[1];
    from_child = outp[0];
  }
  // Reads standard output until it holds text; false after 60 s or at its end.
  bool wait_for(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (out.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{from_child, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(from_child, buf, sizeof buf);
      if (n <= 0) return false;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  int finish() {
    close(to_child);
    char buf[4096];
    while (read(from_child, buf, sizeof buf) > 0) {
    }
    close(from_child);
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

TEST(PartialOutputs, SignalEndsTheRunAndKeepsThePreviousOutputs) {
  struct Case {
    int signal;
    bool in_search;  // otherwise while the run waits in the pause for Enter
    int status;
    const char* name;
  };
  const Case cases[] = {
      {SIGINT, true, 130, "SIGINT"},
      {SIGTERM, false, 143, "SIGTERM"},
      {SIGHUP, true, 129, "SIGHUP"},
  };
  recording::Options busy = small_recording(60, 3000);
  busy.seed = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s(busy);  // a search of a few seconds
    s.params.set("TOTAL_NUMBER_REAL_TRAJS", "100000");
    s.write();
    ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
    const Outputs before = split(outputs(s));

    Child run(s.dir.workdir(), kOptions);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.wait_for("Press Enter to continue...")) << run.out;
    if (c.in_search) {
      ASSERT_EQ(write(run.to_child, "\n", 1), 1);
      ASSERT_TRUE(run.wait_for("\nframe=")) << run.out;  // a progress line of the search
    }
    kill(run.pid, c.signal);
    EXPECT_EQ(run.finish(), c.status);
    const std::string err = read_file(s.dir.workdir() + "/.stderr");
    EXPECT_EQ(err, std::string("trajid: interrupted by ") + c.name + "\n" + partial_message(41));

    const Outputs after = split(outputs(s));
    for (const auto& [path, text] : before.own) {
      if (path == "work/" + std::string(kSummary)) continue;
      EXPECT_EQ(after.own.at(path), text) << path;
    }
    EXPECT_NE(after.own.at("work/" + std::string(kSummary)).find("\"status\": " + std::to_string(c.status)),
              std::string::npos);
    ASSERT_EQ(after.partial.size(), 41u);
    EXPECT_NE(after.partial.at(kRecordFile).find("Memory Usage"), std::string::npos);
    const std::string& track = after.partial.at(kRealTrack);
    const std::string& screen = after.partial.at(kScreenFile);
    if (c.in_search) {
      // the interrupted run's own lines, up to where it stopped: no closing lines
      EXPECT_EQ(track.rfind("MTrackJ 1.4.1 Data File\n", 0), 0u);
      EXPECT_EQ(track.find("End of MTrackJ Data File"), std::string::npos);
      EXPECT_NE(screen.find("  Vs="), std::string::npos);
      EXPECT_EQ(screen.find("Analyzed"), std::string::npos);
    } else {
      EXPECT_EQ(track, "");
      EXPECT_EQ(screen, "");
    }
  }
}

// The outputs of before, all but those named in except, are as they were in after.
void expect_kept(const Outputs& before, const Outputs& after, const std::vector<std::string>& except = {}) {
  for (const auto& [path, text] : before.own) {
    if (path == "work/" + std::string(kSummary) || std::find(except.begin(), except.end(), path) != except.end())
      continue;
    EXPECT_EQ(after.own.at(path), text) << path;
  }
}

TEST(PartialOutputs, ASecondRunInTheSameDirectoryStopsAtOnceAndTouchesNothing) {
  Scenario s;
  s.write();
  ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
  const Outputs before = split(outputs(s));
  const std::string parameters = read_file(s.dir.input(kParamName));

  Child first(s.dir.workdir(), kOptions);  // holds the run directory while it waits for Enter
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(first.wait_for("Press Enter to continue...")) << first.out;
  const std::map<std::string, std::string> during = outputs(s);  // the first run's .partial files among them
  ASSERT_FALSE(split(during).partial.empty());
  for (const char* args : {"", "--no-pause --summary other.json --csv points.csv", "--suggest --write"}) {
    SCOPED_TRACE(args);
    const ProcessResult second = run_trajid_exe(s.dir.workdir(), args);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    const std::string named = "trajid: another run is using this run directory: process " + std::to_string(first.pid);
    EXPECT_EQ(second.err.rfind(named, 0), 0u) << second.err;
    EXPECT_NE(second.err.find(", started 20"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("trajectory_identification/.trajid.lock). Nothing was changed"), std::string::npos)
        << second.err;
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    EXPECT_TRUE(outputs(s) == during);
    EXPECT_EQ(read_file(s.dir.input(kParamName)), parameters);
  }
  ASSERT_EQ(write(first.to_child, "\n", 1), 1);
  EXPECT_EQ(first.finish(), 0);
  const Outputs after = split(outputs(s));
  EXPECT_TRUE(after.partial.empty());
  for (const auto& [path, text] : before.own) {
    if (path == "work/" + std::string(kSummary)) continue;
    EXPECT_EQ(mask_times(after.own.at(path)), mask_times(text)) << path;
  }

  // the system releases the lock of a run killed outright
  Child killed(s.dir.workdir(), kOptions);
  ASSERT_TRUE(killed.wait_for("Press Enter to continue...")) << killed.out;
  kill(killed.pid, SIGKILL);
  killed.finish();
  const ProcessResult next = run_trajid_exe(s.dir.workdir(), kOptions);
  EXPECT_EQ(next.status, 0) << next.err;
}

// Runs the program in dir with standard output discarded and standard error in dir/.stderr,
// after prepare (in the child, before the program starts). Returns the exit status, or
// 128 + the signal that ended it.
template <class Prepare>
int run_prepared(const std::string& dir, const std::string& args, Prepare prepare) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!prepare()) _exit(126);
    const std::string command = "cd '" + dir + "' && exec '" + TRAJID_EXE + "' " + args + " </dev/null >/dev/null 2>.stderr";
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

recording::Options larger_recording() {
  recording::Options o = small_recording(20, 40);
  o.seed = 3;
  return o;
}

// The class track files receive their tracks after the search: a run stopped by a capacity
// leaves them with their header lines only, on one thread or two.
TEST(PartialOutputs, StoppedRunLeavesTheClassTrackFilesWithTheirHeadersOnly) {
  const std::string header = "MTrackJ 1.4.1 Data File\n"
                             "Displaying true true true 1 2 0 3 90 10 0 0 0 2 1 0 1 false true true false\n"
                             "Assembly 1  6628F2\n"
                             "Cluster 1  6628F2\n";
  for (const char* threads : {"", "TRAJID_THREADS=1 "}) {
    SCOPED_TRACE(threads);
    Scenario s(small_recording(20, 40));
    s.params.set("velocity_class_files", "Yes");
    s.params.set("TOTAL_NUMBER_REAL_TRAJS", "12");
    s.write();
    const int status = run_prepared(s.dir.workdir(), "--no-pause", [threads] {
      return threads[0] == '\0' || setenv("TRAJID_THREADS", "1", 1) == 0;
    });
    EXPECT_EQ(status, 1);
    EXPECT_NE(read_file(s.dir.workdir() + "/.stderr").find("TOTAL_NUMBER_REAL_TRAJS"), std::string::npos);
    // the track files written during the search hold the tracks analysed so far
    EXPECT_NE(s.read_partial(kTrackReal).find("\nTrack "), std::string::npos);
    for (const ClassTrackFile& c : kClassTrackFiles) EXPECT_EQ(s.read_partial(c.file), header) << spelled_path(c.file);
  }
}

TEST(PartialOutputs, FileSizeLimitIsReportedAndKeepsThePreviousOutputs) {
  Scenario s(larger_recording());
  s.write();
  ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
  const Outputs before = split(outputs(s));
  std::size_t largest = 0;
  for (const auto& [path, text] : before.own) largest = std::max(largest, text.size());
  ASSERT_GT(largest, 8192u);

  // what ulimit -f sets: a write beyond it fails with EFBIG (the process ignores SIGXFSZ)
  const int status = run_prepared(s.dir.workdir(), "--no-pause " + kOptions, [] {
    const rlimit limit{8192, 8192};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  EXPECT_EQ(status, 1);
  const std::string err = read_file(s.dir.workdir() + "/.stderr");
  const std::vector<std::string> lines = lines_of(err);
  ASSERT_EQ(lines.size(), 2u) << err;
  EXPECT_EQ(lines[0].rfind("trajid: cannot write ../trajectory_identification/output/", 0), 0u) << err;
  EXPECT_EQ(lines[0].substr(lines[0].rfind(": ")), std::string(": ") + std::strerror(EFBIG)) << err;
  EXPECT_EQ(lines[1] + "\n", partial_message(41));
  const Outputs after = split(outputs(s));
  expect_kept(before, after);
  EXPECT_EQ(after.partial.size(), 41u);
}

TEST(PartialOutputs, FullDiskIsReportedWithWhatThePartialFilesTake) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Scenario s(larger_recording());
  s.write();
  ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
  const Outputs before = split(outputs(s));
  // the speed report goes to a device where every write finds the disk full
  const std::string report = "trajectory_identification/output/speed_and_angle_along_curve_fitted_traj.txt";
  fs::remove(s.dir.root() + "/" + report);
  fs::create_symlink("/dev/full", s.dir.root() + "/" + report);

  const ProcessResult r = run_trajid_exe(s.dir.workdir(), kOptions);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0], "trajid: cannot write ../" + report + ": " + std::strerror(ENOSPC));
  EXPECT_EQ(lines[1] + "\n", partial_message(40));
  const Outputs after = split(outputs(s));
  expect_kept(before, after, {report});
  ASSERT_EQ(after.partial.size(), 40u);
  std::size_t bytes = 0;
  for (const auto& [path, text] : after.partial) bytes += text.size();
  ASSERT_GE(bytes, 1000u);
  char size[32];
  std::snprintf(size, sizeof size, "%.1f kB", static_cast<double>(bytes) / 1000.0);
  EXPECT_EQ(lines[2], std::string("trajid: the 40 NAME.partial files take ") + size +
                          "; a run needs that much space and more beside the previous run's files");
}

TEST(PartialOutputs, UnwritableDirectoryIsReportedWithTheSystemsReason) {
  Scenario s;
  s.write();
  ASSERT_EQ(run_trajid_exe(s.dir.workdir(), kOptions).status, 0);
  const Outputs before = split(outputs(s));
  const std::string output = s.dir.root() + "/trajectory_identification/output";
  ASSERT_EQ(chmod(output.c_str(), 0555), 0);
  // the superuser may write anywhere: the run then takes an ordinary user's id
  const bool as_root = geteuid() == 0;
  if (as_root) {
    write_file(s.dir.workdir() + "/.stderr", "");
    chmod((s.dir.workdir() + "/.stderr").c_str(), 0666);
  }
  const int status = run_prepared(s.dir.workdir(), "--no-pause", [as_root] {
    return !as_root || (setgid(65534) == 0 && setuid(65534) == 0);
  });
  chmod(output.c_str(), 0755);
  if (status == 126) GTEST_SKIP() << "cannot take an ordinary user's id";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_file(s.dir.workdir() + "/.stderr"),
            "trajid: cannot open ../trajectory_identification/output/speed_and_angle_along_curve_fitted_traj.txt (" +
                std::string(std::strerror(EACCES)) + ")\n");
  const Outputs after = split(outputs(s));
  expect_kept(before, after);
  EXPECT_TRUE(after.partial.empty());
}

}  // namespace
}  // namespace trajid::test
