/*
 * Gives the tests their file and table helpers, scratch run directories, a parameter file built
 * from named values, and three ways to run the program that all return a ProcessResult. RunDir
 * builds the directory tree the program expects, and its input and output paths feed write_input
 * and read_output. The executable runners send standard output and standard error into hidden
 * files inside the run directory, and exe_result reads those files and then deletes them.
 * run_in_process calls run_program directly instead, with the working directory and stderr swapped
 * for the length of the call.
 */
#include "test_support.h"

#include "data/parameter_lines.h"
#include "driver/run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trajid::test {

namespace fs = std::filesystem;

// The first line that is neither blank nor starts with '#' is taken as the column header and
// dropped. Every later such line becomes a row.
std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
  std::ifstream in(std::string(TRAJID_TEST_DATA) + "/" + name);
  if (!in) throw std::runtime_error("missing test table " + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header_seen = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    std::vector<std::string> cols;
    std::size_t start = 0;
    while (true) {
      std::size_t tab = line.find('\t', start);
      // Empty fields are kept, so "a\t\tb" gives three columns and a trailing tab gives an empty
      // last column.
      cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cols);
  }
  return rows;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A final line feed adds no empty line, so "a\n\nb\n" gives "a", "", "b", and an empty text gives
// no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The stream is checked after writing, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

RunDir::RunDir() {
  // The process id keeps concurrent test processes apart, and the counter keeps several RunDirs in
  // one process apart.
  static std::atomic<int> counter{0};
  root_ = (fs::temp_directory_path() /
           ("trajid_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
              .string();
  // Clears anything left under the same name by an earlier process with the same id whose
  // directories were kept.
  fs::remove_all(root_);
  work_ = root_ + "/work";
  fs::create_directories(work_);
  fs::create_directories(root_ + "/trajectory_identification/input");
  fs::create_directories(root_ + "/trajectory_identification/output/MTrackJ");
  fs::create_directories(root_ + "/trajectory_identification/output/debugging");
}

RunDir::~RunDir() {
  std::error_code ec;
  // Setting TRAJID_KEEP_TEST_DIRS keeps the tree for inspection. The error_code form stops the
  // destructor from throwing.
  if (!std::getenv("TRAJID_KEEP_TEST_DIRS")) fs::remove_all(root_, ec);
}

std::string RunDir::input(const std::string& name) const { return root_ + "/trajectory_identification/input/" + name; }
std::string RunDir::output(const std::string& name) const {
  return root_ + "/trajectory_identification/output/" + name;
}
void RunDir::write_input(const std::string& name, const std::string& text) const { write_file(input(name), text); }
std::string RunDir::read_output(const std::string& name) const { return read_file(output(name)); }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

namespace {

// Builds the shell line for std::system. It changes into dir, gives the program an empty standard
// input, and sends both output streams to hidden files in dir for exe_result to collect.
std::string exe_command(const std::string& dir, const std::string& args) {
  return "cd '" + dir + "' && '" + TRAJID_EXE + "' " + args + " </dev/null >'" + dir + "/.stdout' 2>'" + dir +
         "/.stderr'";
}

ProcessResult exe_result(const std::string& dir, int raw_status) {
  ProcessResult r;
  // A run that ended without a normal exit, for example from a signal, reports status -1.
  r.status = WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1;
  r.out = read_file(dir + "/.stdout");
  r.err = read_file(dir + "/.stderr");
  fs::remove(dir + "/.stdout");
  fs::remove(dir + "/.stderr");
  return r;
}

}  // namespace

ProcessResult run_trajid_exe(const std::string& dir) { return run_trajid_exe(dir, ""); }

ProcessResult run_trajid_exe(const std::string& dir, const std::string& args) {
  return exe_result(dir, std::system(exe_command(dir, args).c_str()));
}

MeasuredRun run_trajid_exe_measured(const std::string& dir) {
  const std::string report = dir + "/.usage";
  const pid_t pid = fork();
  // The forked child runs the command and reports. Its RUSAGE_CHILDREN figures cover only the
  // shell and program that it waited for, not this test process.
  if (pid == 0) {
    const int raw = std::system(exe_command(dir, "").c_str());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    if (std::FILE* f = std::fopen(report.c_str(), "w")) {
      // The raw wait status, ru_maxrss and the summed user and system seconds go to the report
      // file, and the parent reads them back in the same order.
      std::fprintf(f, "%d %ld %.6f", raw, usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime));
      std::fclose(f);
    }
    // _exit leaves out the exit handlers and stdio flushing that the child shares with the test
    // process it was forked from.
    _exit(0);
  }
  int ignored = 0;
  waitpid(pid, &ignored, 0);
  MeasuredRun m;
  int raw = -1;
  // raw stays -1 if the report cannot be parsed. It is then decoded the same way as a status from
  // run_trajid_exe.
  std::sscanf(read_file(report).c_str(), "%d %ld %lf", &raw, &m.peak_kb, &m.processor_seconds);
  fs::remove(report);
  m.result = exe_result(dir, raw);
  return m;
}

// Walks kParameterLines in order. A line with count 0 takes the next heading from kComments, and
// every other line takes the next ParamText value with its remark.
std::string ParamText::text() const {
  // The value lines in file order, each with the remark it carries; which lines hold
  // values comes from the program's table of parameter lines.
  struct ValueLine {
    std::string ParamText::*value;
    const char* remark;
  };
  // 31 value lines and 12 comment lines make the 43 lines of the file.
  static const std::vector<ValueLine> kValues = {
      {&ParamText::window, "     starting frame, frames to analyze"},
      {&ParamText::time_between_frames, "     time between frames (s)"},
      {&ParamText::pixels, "     x and y pixels"},
      {&ParamText::field_of_view, "     field of view (m)"},
      {&ParamText::particle_diameter, "     particle diameter (m)"},
      {&ParamText::total_centroids, ""},
      {&ParamText::total_real_trajs, ""},
      {&ParamText::max_traj_length, ""},
      {&ParamText::max_cand_traj, ""},
      {&ParamText::search_velocity, ""},
      {&ParamText::increments, ""},
      {&ParamText::search_angle, ""},
      {&ParamText::acc_min, ""},
      {&ParamText::acc_max, ""},
      {&ParamText::exp_decay_base, ""},
      {&ParamText::min_traj_length, ""},
      {&ParamText::max_traj_length_levels, ""},
      {&ParamText::very_slow_distance, ""},
      {&ParamText::decrease_dsa, ""},
      {&ParamText::reduction, ""},
      {&ParamText::max_cand_allowed, ""},
      {&ParamText::criteria, ""},
      {&ParamText::max_distance, ""},
      {&ParamText::apply_always, ""},
      {&ParamText::criterion_1, ""},
      {&ParamText::polynomial_order, ""},
      {&ParamText::unused_integer, ""},
      {&ParamText::coloring, ""},
      {&ParamText::class_files, ""},
      {&ParamText::debugging, ""},
      {&ParamText::columns, ""},
  };
  static const std::vector<const char*> kComments = {"Run parameters", "--------------", "Capacities", "----------",
                                          "Search",         "------",         "Criteria",   "--------",
                                          "Output",         "------",         "Debugging",  "---------"};
  std::string t;
  std::size_t value = 0, comment = 0;
  for (const ParameterLine& line : kParameterLines) {
    if (line.count == 0) {
      t += std::string(kComments.at(comment++)) + "\n";
    } else {
      const ValueLine& v = kValues.at(value++);
      t += this->*v.value + v.remark + "\n";
    }
  }
  // .at throws if kParameterLines has more lines of either kind than these tables, and this check
  // catches the case where it has fewer.
  if (value != kValues.size() || comment != kComments.size())
    throw std::logic_error("ParamText does not match the lines of the parameter file");
  return t;
}

ProcessResult run_in_process(const std::string& dir, bool literal_scan) {
  const fs::path previous = fs::current_path();
  // run_program runs with dir as its current directory, and the previous directory is restored
  // once the results have been read.
  fs::current_path(dir);
  const std::string out_path = dir + "/.console";
  ProcessResult r;
  {
    std::FILE* console = std::fopen(out_path.c_str(), "wb");
    trajid::RunConfig config;
    config.console = console;
    config.pause = false;
    config.literal_scan = literal_scan;
    std::FILE* saved_err = stderr;
    const std::string err_path = dir + "/.stderr";
    std::FILE* err = std::fopen(err_path.c_str(), "wb");
    // stderr is redirected for the call and put back before the file is closed, so nothing is left
    // writing to a closed stream.
    stderr = err;
    r.status = trajid::run_program(config);
    stderr = saved_err;
    std::fclose(err);
    // The console file is closed here so that its contents are flushed before they are read below.
    std::fclose(console);
    r.err = read_file(err_path);
    fs::remove(err_path);
  }
  r.out = read_file(out_path);
  fs::remove(out_path);
  fs::current_path(previous);
  return r;
}

}  // namespace trajid::test
