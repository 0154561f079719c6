#pragma once
// Helpers shared by the tests: table files, text files, scratch run directories.
#include <string>
#include <vector>

namespace trajid::test {

// The names of the three input files in trajectory_identification/input.
inline constexpr char kParamName[] = "Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt";
inline constexpr char kListName[] = "Centroid_input_for_Traj_Ident.txt";
inline constexpr char kAreaName[] = "area_of_frame_covered_by_particles.txt";

// Rows of a tab-separated table in tests/data, without comment lines and the column header.
std::vector<std::vector<std::string>> read_tsv(const std::string& name);

// Undoes the escapes \n \t \r \\ of the fixture tables.
std::string unescape(const std::string& s);

std::string read_file(const std::string& path);
// Lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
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

// The values of a parameter file, as text, one entry per value line. The defaults give a
// small, quick run; tests change what they need.
struct ParamText {
  std::string window = "1 10";             // starting_frame, number_of_frames_to_analyze
  std::string time_between_frames = "0.001";
  std::string pixels = "640 480";
  std::string field_of_view = "0.064 0.048";  // 0.1 mm per pixel
  std::string particle_diameter = "0.0005";
  std::string total_centroids = "100000";
  std::string total_real_trajs = "1000";
  std::string max_traj_length = "200";
  std::string max_cand_traj = "1000";
  std::string search_velocity = "0.05 1.0";
  std::string increments = "4 1";           // no_increments, exp_search
  std::string search_angle = "0.5 0.2";
  std::string acc_min = "0.5 0.3";
  std::string acc_max = "0.5 0.3";
  std::string exp_decay_base = "10";
  std::string min_traj_length = "3 3";
  std::string max_traj_length_levels = "100 100";
  std::string very_slow_distance = "0.5";
  std::string decrease_dsa = "0";
  std::string reduction = "0.5";
  std::string max_cand_allowed = "500";
  std::string criteria = "No";
  std::string max_distance = "100";
  std::string apply_always = "0";
  std::string criterion_1 = "0";
  std::string polynomial_order = "3";
  std::string unused_integer = "0";
  std::string coloring = "0 1";
  std::string class_files = "Yes";
  std::string debugging = "0";
  std::string columns = "6";

  std::string text() const;  // the 43 lines
};

struct ProcessResult {
  int status = -1;
  std::string out, err;
};
// Runs the trajid executable in dir with standard input from /dev/null.
ProcessResult run_trajid_exe(const std::string& dir);
// The same with arguments, given as the shell should see them (quote paths).
ProcessResult run_trajid_exe(const std::string& dir, const std::string& args);
// A path quoted for the shell.
std::string quoted(const std::string& path);

// The same, from a forked process, so that the peak resident memory is the run's alone.
struct MeasuredRun {
  ProcessResult result;
  long peak_kb = -1;               // peak resident memory of the run
  double processor_seconds = 0.0;  // user and system time of the run: the work it did,
                                   // however loaded the machine is
};
MeasuredRun run_trajid_exe_measured(const std::string& dir);

// Runs the program in this process with dir as working directory (restored afterwards);
// console output is captured into out, a fatal error message into err.
ProcessResult run_in_process(const std::string& dir, bool literal_scan = false);

}  // namespace trajid::test
