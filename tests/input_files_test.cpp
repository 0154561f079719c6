// The three input files as a user may hand them over: line ends of another platform, a
// pipe in place of a file, or a device with no line ends at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "driver_scenario.h"

namespace trajid::test {
namespace {

namespace fs = std::filesystem;

// A text with its processor times masked and without the progress lines, which show times.
std::string without_times(const std::string& text) {
  std::string out;
  for (const std::string& line : lines_of(mask_times(text)))
    if (line.find("time=") == std::string::npos) out += line + "\n";
  return out;
}

// Everything a run shows and writes.
std::string everything(const Scenario& s, const ProcessResult& r) {
  std::string all = "status " + std::to_string(r.status) + "\n" + without_times(r.out) + r.err;
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id)
    all += "== " + std::to_string(id) + "\n" + without_times(s.read(static_cast<FileId>(id)));
  return all;
}

// A small recording with every trace on, so that all outputs have rows.
void write_with_debugging(Scenario& s) {
  s.params.set("debugging", "1");
  s.write();
}

TEST(InputFiles, CarriageReturnsAloneEndLinesInAllThreeInputs) {
  Scenario s(small_recording(4, 12));
  write_with_debugging(s);
  const std::string reference = everything(s, run_trajid_exe(s.dir.workdir()));
  ASSERT_NE(reference.find("status 0"), std::string::npos) << reference.substr(0, 2000);
  for (const char* name : {kParamName, kListName, kAreaName}) {
    std::string text = read_file(s.dir.input(name));
    for (char& c : text)
      if (c == '\n') c = '\r';
    s.dir.write_input(name, text);
  }
  EXPECT_EQ(everything(s, run_trajid_exe(s.dir.workdir())), reference);
}

TEST(InputFiles, CentroidListFromAPipe) {
  // The list is read twice; a pipe cannot be rewound, so the reader keeps a copy.
  Scenario s(small_recording(4, 12));
  write_with_debugging(s);
  const std::string reference = everything(s, run_trajid_exe(s.dir.workdir()));
  ASSERT_NE(reference.find("status 0"), std::string::npos);
  const std::string list = read_file(s.dir.input(kListName));
  fs::remove(s.dir.input(kListName));
  ASSERT_EQ(mkfifo(s.dir.input(kListName).c_str(), 0600), 0);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const int fd = open(s.dir.input(kListName).c_str(), O_WRONLY);
    for (std::size_t done = 0; fd >= 0 && done < list.size();) {
      const ssize_t n = write(fd, list.data() + done, list.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) close(fd);
  });
  const ProcessResult r = run_trajid_exe(s.dir.workdir());
  // a run that never opened the pipe leaves the writer waiting for a reader
  const int unblock = open(s.dir.input(kListName).c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (unblock >= 0) close(unblock);
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(everything(s, r), reference);
}

TEST(InputFiles, InputWithoutLineEndsStopsSoonInLittleMemory) {
  // /dev/zero never ends and holds no line end: the reader gives up at 64 MiB.
  for (const char* name : {kParamName, kListName}) {
    Scenario s;
    s.write();
    fs::remove(s.dir.input(name));
    fs::create_symlink("/dev/zero", s.dir.input(name));
    const MeasuredRun m = run_trajid_exe_measured(s.dir.workdir());
    EXPECT_EQ(m.result.status, 1) << name;
    EXPECT_EQ(m.result.err.substr(0, m.result.err.find('\n') + 1), "trajid: ../trajectory_identification/input/" + std::string(name) +
                                ": line 1 is longer than 64 MiB without a line end; this is not a text file the "
                                "run can read\n");
    EXPECT_LT(m.processor_seconds, 10.0) << name;
    EXPECT_GT(m.peak_kb, 0) << name;
    EXPECT_LT(m.peak_kb, 200L * 1024) << name;
  }
}

}  // namespace
}  // namespace trajid::test
