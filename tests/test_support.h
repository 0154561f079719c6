#pragma once
// Helpers shared by the tests: table files, text files, scratch run directories.
#include <string>
#include <vector>

namespace trajid::test {

// Rows of a tab-separated table in tests/data, without comment lines and the column header.
std::vector<std::vector<std::string>> read_tsv(const std::string& name);

// Undoes the escapes \n \t \r \\ of the fixture tables.
std::string unescape(const std::string& s);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// A fresh working directory beside trajectory_identification/{input,output/MTrackJ,output/debugging},
// removed at destruction.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const std::string& root() const { return root_; }      // holds work/ and trajectory_identification/
  const std::string& workdir() const { return work_; }   // where the program starts
  std::string input(const std::string& name) const;      // trajectory_identification/input/name
  std::string output(const std::string& name) const;     // trajectory_identification/output/name
  void write_input(const std::string& name, const std::string& text) const;
  std::string read_output(const std::string& name) const;

 private:
  std::string root_, work_;
};

struct ProcessResult {
  int status = -1;
  std::string out, err;
};
// Runs the trajid executable in dir with standard input from /dev/null.
ProcessResult run_trajid_exe(const std::string& dir);

}  // namespace trajid::test
