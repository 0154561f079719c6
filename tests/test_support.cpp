#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trajid::test {

namespace fs = std::filesystem;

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

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

RunDir::RunDir() {
  static std::atomic<int> counter{0};
  root_ = (fs::temp_directory_path() /
           ("trajid_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
              .string();
  fs::remove_all(root_);
  work_ = root_ + "/work";
  fs::create_directories(work_);
  fs::create_directories(root_ + "/trajectory_identification/input");
  fs::create_directories(root_ + "/trajectory_identification/output/MTrackJ");
  fs::create_directories(root_ + "/trajectory_identification/output/debugging");
}

RunDir::~RunDir() {
  std::error_code ec;
  if (!std::getenv("TRAJID_KEEP_TEST_DIRS")) fs::remove_all(root_, ec);
}

std::string RunDir::input(const std::string& name) const { return root_ + "/trajectory_identification/input/" + name; }
std::string RunDir::output(const std::string& name) const {
  return root_ + "/trajectory_identification/output/" + name;
}
void RunDir::write_input(const std::string& name, const std::string& text) const { write_file(input(name), text); }
std::string RunDir::read_output(const std::string& name) const { return read_file(output(name)); }

ProcessResult run_trajid_exe(const std::string& dir) {
  const std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  const std::string cmd = "cd '" + dir + "' && '" + TRAJID_EXE + "' </dev/null >'" + out_path + "' 2>'" + err_path + "'";
  const int raw = std::system(cmd.c_str());
  ProcessResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return r;
}

}  // namespace trajid::test
