// Warnings: inputs the run reads as it always has, but most likely not as meant. Each goes
// to standard error as "trajid: warning: ..." and into the run summary; the console and
// the files stay as they are.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "driver_scenario.h"

namespace trajid::test {
namespace {

// Warnings name input files by their path relative to the run's working directory, spelled exactly
// as here.
const std::string kParamPath =
    "../trajectory_identification/input/Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt";
const std::string kListPath = "../trajectory_identification/input/Centroid_input_for_Traj_Ident.txt";

// The warnings on standard error, without their prefix; other lines are left out.
std::vector<std::string> warnings_of(const std::string& err) {
  const std::string prefix = "trajid: warning: ";
  std::vector<std::string> out;
  for (const std::string& line : lines_of(err))
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// expected text, or its beginning when it ends with "..."
bool matches(const std::string& warning, const std::string& expected) {
  // A trailing "..." turns the expected text into a prefix. This lets a case pin down the start of
  // a long warning, as the two-value decimal comma case does.
  const std::string dots = "...";
  if (expected.size() >= dots.size() && expected.compare(expected.size() - dots.size(), dots.size(), dots) == 0)
    return warning.rfind(expected.substr(0, expected.size() - dots.size()), 0) == 0;
  return warning == expected;
}

// Each case edits a five-particle, twenty-frame scenario and lists the warnings its run must give,
// in order. A case may also give a nonzero exit status, as six values read as five does.
TEST(Warnings, EachInputThatIsMostLikelyNotMeantIsNamed) {
  struct Case {
    const char* what;
    std::function<void(recording::Options&)> recording;
    // Always called, so the case without edits passes an empty lambda rather than a null function,
    // which would throw std::bad_function_call.
    std::function<void(Scenario&)> edit;
    int status;
    std::vector<std::string> warnings;  // in order
  };
  const std::string no_trajectory = "no trajectory was found; likely causes: ";
  // One input can raise several warnings. "0,001" reads as 0 followed by 001, so the run warns
  // about the extra number, then about the zero time, then that no trajectory was found.
  const std::vector<Case> cases = {
      {"a run as meant", nullptr, [](Scenario&) {}, 0, {}},
      {"a decimal comma on the frame-rate line", nullptr,
       [](Scenario& s) { s.params.set("time_between_frames", "0,001"); }, 0,
       {kParamPath + ": line 4: a further number follows the value of time_between_frames (\",001\"): a decimal "
                     "comma? 0,001 reads as 0, then 001; write a decimal point",
        kParamPath + ": line 4: time_between_frames is 0: the frame rate and every speed are then infinite or not a "
                     "number",
        no_trajectory + "what the warnings above point out; time_between_frames or the pixel size is zero or not a "
                        "finite number"}},
      {"a decimal comma on a line of two values", nullptr,
       [](Scenario& s) { s.params.set("min_search_velocity", "0,05"); }, 0,
       {kParamPath + ": line 16: a further number follows the values of min_search_velocity and "
                     "max_search_velocity (\"...",}},
      {"a field of view of zero", nullptr, [](Scenario& s) { s.params.set("field_of_view_width", "0"); }, 0,
       {kParamPath + ": line 6: the pixel size (field_of_view_width / x_pixels) is 0: positions cannot be turned into "
                     "metres, and every speed is zero, infinite or not a number"}},
      {"seven columns", nullptr, [](Scenario& s) { s.params.set("number_of_columns", "7"); }, 0,
       {kParamPath + ": line 43: number_of_columns is 7; the centroid list has 5 or 6 columns, and is read as 6 "
                     "columns per line"}},
      {"six columns on a list of five", [](recording::Options& o) { o.columns = 5; },
       [](Scenario& s) { s.params.set("number_of_columns", "6"); }, 0,
       {kListPath + ": line 2 (data line 1) holds 5 values, where number_of_columns (6) reads 6: the rest are taken "
                    "from the next line, so lines and centroids do not match (the first such line; the parameter "
                    "file's number_of_columns must fit the list)",
        no_trajectory + "what the warnings above point out; search velocities too low..."}},
      {"five columns on a list of six", nullptr, [](Scenario& s) { s.params.set("number_of_columns", "5"); }, 1,
       {kListPath + ": line 2 (data line 1) holds 6 values, where number_of_columns (5) reads 5: the values after "
                    "them are ignored (the first such line; the parameter file's number_of_columns must fit the "
                    "list)"}},
      {"search velocities far below the steps", nullptr,
       [](Scenario& s) {
         // Both velocities are set far below the particle steps, so no search level can reach the
         // next centroid and no trajectory is found.
         s.params.set("min_search_velocity", "0.0001");
         s.params.set("max_search_velocity", "0.0002");
       },
       0,
       {no_trajectory + "search velocities too low for the steps: the fastest search level reaches 0.002 pixels from "
                        "frame to frame (max_search_velocity 0.0002 m/s); trajid --suggest measures the steps; a wrong "
                        "time_between_frames or field of view (lines 4 and 6), which turn the velocities into "
                        "pixels"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recording::Options options = small_recording(5, 20);
    // The recording hook is optional and only changes the options before the recording is
    // generated.
    if (c.recording) c.recording(options);
    Scenario s(options);
    c.edit(s);
    s.write();
    // Runs the executable so that standard error and the exit status are real, and asks for the
    // JSON run summary.
    const ProcessResult r = run_trajid_exe(s.dir.workdir(), "--summary run.json");
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> found = warnings_of(r.err);
    // The count is asserted before matching, so the indexed loop below stays within both vectors.
    ASSERT_EQ(found.size(), c.warnings.size()) << r.err;
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(matches(found[i], c.warnings[i])) << found[i];
    // the summary lists them as standard error shows them
    const auto summary = nlohmann::json::parse(read_file(s.dir.workdir() + "/run.json"));
    // The summary must hold the same warnings, in the same order and without the prefix.
    EXPECT_EQ(summary["warnings"].get<std::vector<std::string>>(), found);
  }
}

}  // namespace
}  // namespace trajid::test
