// Fatal errors of the real executable: one message on standard error, exit status 1, and
// what was written before the error stays in the files, under their temporary names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "driver/parameter_file.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

namespace fs = std::filesystem;

// Messages name a file by the path found on disk, with "/" separators, so that it can be
// pasted into a shell.
const std::string kParamPath = "../trajectory_identification/input/Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt";

const char kRecordBeforeError[] =
    "\n ---------------------------------------------------\n This run started at <t> seconds\n"
    "******************* Memory Usage *********************\n\n"
    "memory_required_by_largest_arrays =         0.01 MegaBytes\n"
    "memory_required_by_largest_arrays =         0.00 GigaBytes\n\n";

// Line n (from 1) of text replaced by replacement (which may hold several lines).
std::string with_line(const std::string& text, int n, const std::string& replacement) {
  std::vector<std::string> lines = lines_of(text);
  lines.at(static_cast<std::size_t>(n - 1)) = replacement;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::string first_lines(const std::string& text, int n) {
  std::vector<std::string> lines = lines_of(text);
  std::string out;
  for (int i = 0; i < n; ++i) out += lines.at(static_cast<std::size_t>(i)) + "\n";
  return out;
}

// The message, then, when outputs were opened, the line saying where they were left.
void expect_one_message(const ProcessResult& r, const std::string& message) {
  EXPECT_EQ(r.status, 1);
  const std::string first = r.err.substr(0, r.err.find('\n') + 1);
  EXPECT_EQ(first, "trajid: " + message + "\n");
  const std::string rest = r.err.substr(first.size());
  EXPECT_TRUE(rest.empty() || (rest.rfind("trajid: no output file was replaced", 0) == 0 &&
                               rest.find('\n') == rest.size() - 1))
      << rest;
}

TEST(DriverErrors, MissingInputFileStopsBeforeAnythingIsWritten) {
  Scenario s;
  s.write();
  fs::remove(s.dir.input("area_of_frame_covered_by_particles.txt"));
  const ProcessResult r = run_trajid_exe(s.dir.workdir());
  expect_one_message(r, "cannot open ../trajectory_identification/input/area_of_frame_covered_by_particles.txt "
                        "(missing file or directory)");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(s.exists(kSpeedAngleReport));  // files are opened in table order
}

TEST(DriverErrors, MissingOutputDirectory) {
  Scenario s;
  s.write();
  fs::remove_all(s.dir.root() + "/trajectory_identification/output/debugging");
  const ProcessResult r = run_trajid_exe(s.dir.workdir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("trajid: cannot open ../trajectory_identification/output/debugging/"
                        "debug_area_of_frame_covered_by_particles_check.txt ",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(s.partial_exists(kWeirdTraj));        // #23, opened before
  EXPECT_FALSE(s.partial_exists(kRecordedScreen));  // #25, after
  EXPECT_FALSE(s.exists(kWeirdTraj));
  EXPECT_FALSE(fs::exists(s.dir.root() + "/trajectory_identification/output/debugging"));
}

TEST(DriverErrors, ParameterFileReadErrors) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> edit;  // of the parameter file text
    std::string message;
    std::string last_echo;  // the last line shown before the error
  };
  const std::vector<Case> cases = {
      {"end of file among the search parameters", [](const std::string& t) { return first_lines(t, 20); },
       kParamPath + ": end of file after line 20 while reading value 1 of a line",
       "      Acc_max_start=   0.500          Acc_max_end=  0.300"},
      {"end of file in a comment line", [](const std::string& t) { return first_lines(t, 1); },
       kParamPath + ": end of file after line 1 while reading value 1 of a line", ""},
      {"a real that is not a number", [](const std::string& t) { return with_line(t, 21, "ten   exp_decay_base"); },
       kParamPath + ": line 21: value 1 is not a real number: \"ten\"",
       "      Acc_max_start=   0.500          Acc_max_end=  0.300"},
      {"an integer with a fraction", [](const std::string& t) { return with_line(t, 12, "20.5"); },
       kParamPath + ": line 12: value 1 is not an integer: \"20.5\"", " particle_diameter = 500.00003  microns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.write();
    s.write_parameter_text(c.edit(s.params.text()));
    const ProcessResult r = run_trajid_exe(s.dir.workdir());
    expect_one_message(r, c.message);
    // the console and the record file keep what was written before the error, nothing after
    if (c.last_echo.empty()) {
      EXPECT_EQ(r.out, "");  // the banner follows the two comment lines
    } else {
      const std::vector<std::string> out = lines_of(r.out);
      ASSERT_FALSE(out.empty());
      // an empty free-form line may follow the last echo line
      EXPECT_EQ(out.back() == " " ? out.at(out.size() - 2) : out.back(), c.last_echo);
    }
    if (r.out.find("MegaBytes") != std::string::npos) {
      EXPECT_EQ(mask_times(s.read_partial(kRecordFile)), kRecordBeforeError);
    }
    EXPECT_EQ(s.read_partial(kAverageReport), "");  // report headers come later
  }
}

// Values for which the search schedule would never end, or which the fit cannot hold, are
// rejected once the whole file has been read, before the working store is allocated.
TEST(DriverErrors, ParameterCheck) {
  struct Case {
    const char* name;
    const char* value;
    std::string message;  // empty: a legal value
  };
  const std::string schedule_ends_never = "; the search schedule would never end";
  const std::vector<Case> cases = {
      {"max_search_velocity", "0.05",
       kParamPath + ": max_search_velocity equals min_search_velocity" + schedule_ends_never +
           " (make max_search_velocity larger)"},
      {"exp_search", "0", kParamPath + ": exp_search must be greater than 0" + schedule_ends_never},
      {"exp_search", "-1", kParamPath + ": exp_search must be greater than 0" + schedule_ends_never},
      {"no_increments", "0.5", kParamPath + ": no_increments must be 1 or more"},
      {"order_of_polynomial_for_curve_fitting_trajectories", "1000",
       kParamPath + ": order_of_polynomial_for_curve_fitting_trajectories must not exceed 999"},
      {"max_search_velocity", "0.01", ""},  // below the minimum: no search level, a normal run
      // not a number: the schedule ends at the first velocity that is not a number
      {"exp_search", "NaN", ""},
      {"no_increments", "NaN", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    Scenario s;
    s.params.set(c.name, c.value);
    s.write();
    const ProcessResult r = run_trajid_exe(s.dir.workdir());
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    expect_one_message(r, c.message);
    EXPECT_EQ(lines_of(r.out).back(), " Reading from Centroid_input_for_Traj_Ident.txt file with  6  columns.");
    EXPECT_EQ(mask_times(s.read_partial(kRecordFile)), kRecordBeforeError);
  }
}

// A schedule that would never end is refused before the search, naming what keeps it going.
TEST(DriverErrors, SearchScheduleThatNeverEnds) {
  const std::string infinite = "max_search_velocity is infinite: no search velocity rises above it, so the search "
                               "would never end; give a finite max_search_velocity";
  const std::string too_many = "no_increments = 1e+09 is more search levels than the level count reaches "
                               "(16777216): the search would never end; lower no_increments";
  struct Case {
    const char* max_search_velocity;
    const char* no_increments;
    const char* exp_search;
    std::string why;
  };
  const Case cases[] = {
      {"inf", "4", "1", infinite},
      {"1", "1e9", "1", too_many},
      {"inf", "1e9", "1", infinite + "; " + too_many},
      {"1", "4", "1e-30",
       "exp_search is too small: the search velocity never rises above max_search_velocity, so the search would "
       "never end; raise exp_search"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.max_search_velocity) + " " + c.no_increments + " " + c.exp_search);
    Scenario s;
    s.params.set("max_search_velocity", c.max_search_velocity);
    s.params.set("no_increments", c.no_increments);
    s.params.set("exp_search", c.exp_search);
    s.write();
    expect_one_message(run_trajid_exe(s.dir.workdir()), kParamPath + ": " + c.why);
  }
}

// The highest polynomial order is accepted (a whole run with it fits slowly: checked alone).
TEST(DriverErrors, PolynomialOrderUpTo999) {
  Params par;
  par.min_search_velocity = 0.05f;
  par.max_search_velocity = 1.0f;
  par.exp_search = 1.0f;
  par.no_increments = 4.0f;
  par.order_of_polynomial_for_curve_fitting_trajectories = 999;
  EXPECT_NO_THROW(check_params(par, "params.txt"));
  par.order_of_polynomial_for_curve_fitting_trajectories = 1000;
  EXPECT_THROW(check_params(par, "params.txt"), FatalError);
}

// Capacities no machine holds, up to the largest a file can give: the memory report is
// shown, then the allocation fails with a message naming the parameter that sized the table.
TEST(DriverErrors, NotEnoughMemory) {
  struct Case {
    const char* parameter;
    const char* value;
    std::string message;
  };
  const Case cases[] = {
      {"TOTAL_NUMBER_OF_CENTROIDS", "10000000000000",
       "not enough memory for the table x of 10000000000001 entries, sized by TOTAL_NUMBER_OF_CENTROIDS = "
       "10000000000000"},
      {"TOTAL_NUMBER_OF_CENTROIDS", "9223372036854775807",
       "not enough memory for the table x of 9223372036854775808 entries, sized by TOTAL_NUMBER_OF_CENTROIDS = "
       "9223372036854775807"},
      {"MAX_CAND_TRAJ", "2147483647",
       "not enough memory for the table cand_traj of 450971566290 entries, sized by MAX_CAND_TRAJ = 2147483647 "
       "and MAX_TRAJ_LENGTH = 200"},
  };
  // Under AddressSanitizer a failed allocation must come back as a null pointer, as it
  // does without it, instead of ending the process.
  const char* previous = std::getenv("ASAN_OPTIONS");
  const std::string saved = previous ? previous : "";
  ::setenv("ASAN_OPTIONS", (saved.empty() ? "" : saved + ":").append("allocator_may_return_null=1").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameter) + " = " + c.value);
    Scenario s;
    s.params.set(c.parameter, c.value);
    s.params.set("MAX_TRAJ_LENGTH", "200");
    s.write();
    const ProcessResult r = run_trajid_exe(s.dir.workdir());
    EXPECT_EQ(r.status, 1);
    // one message (a sanitizer may add its own warning lines)
    std::vector<std::string> messages;
    for (const std::string& line : lines_of(r.err))
      if (line.rfind("trajid: ", 0) == 0 && line.find(".partial") == std::string::npos) messages.push_back(line);
    ASSERT_EQ(messages.size(), 1u) << r.err;
    EXPECT_EQ(messages[0], "trajid: " + c.message) << r.err;
    EXPECT_TRUE(has_line(r.out, "Press Enter to continue...")) << r.out;
    EXPECT_NE(s.read_partial(kRecordFile).find("memory_required_by_largest_arrays ="), std::string::npos);
    EXPECT_EQ(s.read_partial(kAverageReport), "");
  }
  if (previous)
    ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
}

}  // namespace
}  // namespace trajid::test
