// Whole runs: the file set, the console lines and report headers the driver writes, the
// parameter echo, the debugging switch and the memory report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

// Files that hold exactly their header lines after any run.
struct HeaderFile {
  FileId id;
  const char* text;
};
// Each file here must hold exactly its text and nothing more after any run, whatever the window or
// the debugging switch, so expect_headers compares whole contents.
const HeaderFile kHeaderOnly[] = {
    {kAveragingWindow,
     "frame   averaging_window   no_velocity_vectors_in_averaging_window, cumulative_X_speed_over_avg_window, "
     "cumulative_Y_speed_over_avg_window\n"},
    {kRealTrajListing,
     "real_traj   frame    tc    itemp_cc    x(itemp_cc)   y(itemp_cc)    status_centroid(itemp_cc)\n"},
    {kVectorsPerFrame,
     " frame   no_velocity_vectors      no_in_ke_regime      no_in_GT_regime\n"
     "           in this_frame            in this_frame       in this_frame )                                     \n"},
    {kTreeNumbers, "Branches of candidate trajectory trees: centroid numbers only\n"},
    {kTreePositions,
     "t1        cand_traj_no   x(p),y(p)    x(1st_desc),y(1st_desc)  ...  coordinates of centroids_of_cand_traj....\n"},
};

// Reports whose header lines come first, followed by the rows of the trajectories found.
const HeaderFile kHeaderFirst[] = {
    {kAverageReport,
     "  real      starting        Average speed             Avg_Angle \n"
     " traj_no     frame#      along trajectory (m/s)       (degrees) \n"},
    {kFittedAverageReport,
     "  real      starting     Fitted Average speed         Avg_Angle \n"
     " traj_no     frame#      along trajectory (m/s)       (degrees) \n"},
    {kSpeedAngleReport,
     " speed_and_angle_along_fitted_traj.txt. Note that the angle is the actual_candidate_angle; i.e, angle between "
     "c0-c1 and c0-cc.\n"
     " The angle is in degrees from the horizontal positive x axis.\n"
     "\n"
     "frame   traj#      tt    Centroid    x(cc)     y(cc)    speed@tc     angle         Vx          Vy   \n"
     "                         no. (cc)  (pixels)  (pixels)     (mps)    (degrees)      (mps)       (mps) \n"},
    {kSearchLevels, "prog_search_Vel_in_mps   base        search_angle      Acc_min      Acc_max\n"},
};

// The area table echo ends with this header, and any rows come before it. sizeof includes the
// terminating NUL, so each use subtracts 1 to get the text length.
const char kAreaEchoHeader[] = "Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n";

// These files are opened by every run but stay empty, and expect_headers checks that each one
// reads as "".
const FileId kSpare[] = {kWeirdTraj,        kSpareImaginary,     kSpareCriteria,       kSpareSearchParameters,
                         kSpareTT1TT,       kSpareTerminalPoint, kSpareBranchesBefore, kSpareCandidatesLoop,
                         kSpareC1CcCriteria};
// These outputs are written only when debugging is on. kAreaTableEcho is the exception: it always
// gets its header, so the tests treat it separately.
const FileId kDebugging[] = {kAreaTableEcho, kCentroidEcho,   kCoverageEcho,    kCentroidsPerFrame,
                             kSearchTrace,   kImaginaryTrace, kFrameIndexTrace, kCentroidCountingEcho};

// Builds the expected record file for the given memory figures, with the start time already
// reduced to <t> by mask_times. The figures are passed as printed, right-aligned in 13 characters.
std::string record_file(const char* megabytes, const char* gigabytes) {
  return std::string("\n ---------------------------------------------------\n This run started at <t> seconds\n") +
         "******************* Memory Usage *********************\n\n" +
         "memory_required_by_largest_arrays =" + megabytes + " MegaBytes\n" +
         "memory_required_by_largest_arrays =" + gigabytes + " GigaBytes\n\n";
}

// Checks three groups of files: header-only files in full, header-first reports by prefix only
// (trajectory rows follow), and spare files as empty. Because expect_headers ignores debugging, it
// fits every run.
void expect_headers(const Scenario& s) {
  for (const HeaderFile& h : kHeaderOnly) EXPECT_EQ(s.read(h.id), h.text) << spelled_path(h.id);
  for (const HeaderFile& h : kHeaderFirst) EXPECT_EQ(s.read(h.id).substr(0, std::string(h.text).size()), h.text);
  for (FileId id : kSpare) EXPECT_EQ(s.read(id), "") << spelled_path(id);
  const std::string area_echo = s.read(kAreaTableEcho);  // rows (when debugging), then the header
  // Guards the substr below: on a shorter file, size() minus the header length would wrap around
  // as size_t and substr would throw std::out_of_range instead of failing the test.
  ASSERT_GE(area_echo.size(), sizeof kAreaEchoHeader - 1);
  EXPECT_EQ(area_echo.substr(area_echo.size() - (sizeof kAreaEchoHeader - 1)), kAreaEchoHeader);
}

// Runs the built executable on the default scenario and checks the file set, the console
// transcript from its first line to its last, the record file and the recorded screen.
TEST(DriverRun, WritesTheFileSetBannersEchoAndHeaders) {
  Scenario s;
  s.write();
  const ProcessResult r = run_trajid_exe(s.dir.workdir());
  ASSERT_EQ(r.status, 0) << r.err;
  // A run that reads its input as meant prints nothing to standard error, not even a warning.
  EXPECT_EQ(r.err, "");

  // File ids run from 1 to kFileCount, so this loop covers the whole set.
  for (int id = 1; id <= kFileCount; ++id) EXPECT_TRUE(s.exists(static_cast<FileId>(id))) << spelled_path(id);
  // the run creates no directory: #10 lands in the existing lower-case directory
  EXPECT_FALSE(std::filesystem::exists(s.dir.root() + "/Trajectory_Identification"));
  expect_headers(s);
  // With debugging off every debugging output stays empty, except the area table echo, which is
  // checked on its own below.
  for (FileId id : kDebugging) {
    if (id == kAreaTableEcho) continue;
    EXPECT_EQ(s.read(id), "") << "debugging off: " << spelled_path(id);
  }
  // With debugging off the area table echo holds the header alone, with no rows in front of it.
  EXPECT_EQ(s.read(kAreaTableEcho), kAreaEchoHeader);
  // The default scenario's tables are small enough that the estimate prints as 0.01 MB and rounds
  // to 0.00 GB.
  EXPECT_EQ(mask_times(s.read(kRecordFile)), record_file("         0.01", "         0.00"));
  const std::vector<std::string> screen = lines_of(mask_times(s.read(kRecordedScreen)));
  ASSERT_FALSE(screen.empty());
  // The closing count is one more than the window: ten analysed frames are reported as 11, and the
  // empty window below reports 1.
  EXPECT_EQ(screen.back(), "Analyzed       11 frames in<t> seconds");

  const std::string console = mask_times(r.out);
  // The console from its first byte through the column-count line. Each figure follows from the
  // default scenario and its parameter file: 10 frames from frame 1, 30 centroids and 16 real
  // trajectories.
  const std::string opening =
      "\n"
      " ---------------------------------------------------\n"
      " This run started at <t> seconds\n"
      " \n"
      " ******************** Camera Setup Parameters ********************** \n"
      " Analyzing  10  frames starting with frame  1\n"
      " Frame rate is  999.99994  frames per sec and time between frames is 1000.00006  microseconds\n"
      " \n"
      " Field-of-view resolution: x_pixels= 640.: y_pixels= 480.\n"
      " Field-of-view size: width= 64  mm: height= 48  mm\n"
      " particle_diameter = 500.00003  microns\n"
      " \n"
      " TOTAL_NUMBER_OF_CENTROIDS= 30\n"
      " number_of_frames_to_analyze= 10   TOTAL NUMBER REAL TRAJs= 16\n"
      " MAX TRAJ LENGTH= 20  MAX CAND TRAJ= 1000\n"
      "\n"
      "memory_required_by_largest_arrays =         0.01 MegaBytes\n"
      "memory_required_by_largest_arrays =         0.00 GigaBytes\n"
      "\n"
      "Press Enter to continue...\n"
      " \n"
      " ******************** Search Parameters ********************** \n"
      " minimum search velocity (m/s)=  0.050000: maximum search velocity (m/s)=   1.00: no increments   4. "
      "exp_search= 1.00\n"
      " search_angle_start=  28.648     search_angle_end= 11.459 degrees\n"
      "      Acc_min_start=   0.500          Acc_min_end=  0.300\n"
      "      Acc_max_start=   0.500          Acc_max_end=  0.300\n"
      " base for exp decay of search velocity= 10\n"
      " \n"
      " starting and ending value for min traj length 3 3\n"
      " starting and ending value for max traj length 20 20\n"
      " distance_to_detect_very_slow_particles = 0.5   pixels\n"
      " decrease_DSA_with_particle_concentration= 0\n"
      " reduction_in_search_parameters_at_max_conc= 0.5\n"
      " \n"
      " max_no_of_cand_traj_allowed= 500\n"
      " max_distance_between_cent_of_a_traj= 16\n"
      " C\n"
      " apply_criteria_always =  0  meaning that additional special criteria are only applied if centroids are not "
      "found in a search area.\n"
      " order_of_polynomial_for_curve_fitting_trajectories = 3\n"
      " Additional MTrackJ files separated by velocity magnitudes will be written\n"
      " \n"
      " Debugging is off\n"
      " Reading from Centroid_input_for_Traj_Ident.txt file with  6  columns.\n";
  // Only a prefix is compared, because the lines after the reading message depend on the
  // trajectories found.
  EXPECT_EQ(console.substr(0, opening.size()), opening);
  // has_block needs these lines consecutive and whole, so a missing blank line or an extra one
  // between them fails the check.
  EXPECT_TRUE(has_block(console,
                        " Finished reading the centroid file;\n"
                        " \n"
                        " Begin counting the number of centroids in each frame;\n"
                        " Finished counting the number of centroids in each frame;\n"
                        "\n"
                        "Finished reading      30 centroids in<t> seconds\n"
                        "  --------------------------------------------------- \n"
                        " \n"
                        ">>>>>>>>>>      10 FRAMES WILL BE ANALYZED <<<<<<<<<\n"))
      << console;
  // The console's last line differs from the recorded screen's last line in spacing and in its
  // trailing "!!!".
  EXPECT_EQ(lines_of(console).back(), " Analyzed  11  frames in<t> seconds!!!");
}

// debugging = 1 and 2 both switch every debugging output on; only 1 says so in the echo.
TEST(DriverRun, DebuggingSwitch) {
  struct Case {
    const char* value;
    bool echo_on;
    bool outputs_on;
  };
  // "0" gives neither the echo nor the outputs, "1" gives both, and "2" gives the outputs without
  // the echo line. The echo then still reads "Debugging is off", as the has_line check below
  // expects.
  for (const Case c : {Case{"0", false, false}, Case{"1", true, true}, Case{"2", false, true}}) {
    SCOPED_TRACE(std::string("debugging = ") + c.value);
    Scenario s;
    s.params.set("debugging", c.value);
    s.write();
    // Runs in the test process rather than through the executable, which is enough here because
    // only stdout and the files are inspected.
    const ProcessResult r = run_in_process(s.dir.workdir());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(has_block(r.out, " \n DEBUGGING IS ON\n \n"), c.echo_on);
    EXPECT_EQ(has_line(r.out, " Debugging is off"), !c.echo_on);
    // The debugging warning banner follows the frames banner directly, and is printed whenever the
    // outputs are on, including for value 2.
    EXPECT_EQ(has_block(r.out,
                        ">>>>>>>>>>      10 FRAMES WILL BE ANALYZED <<<<<<<<<\n"
                        " \n"
                        " ---- Debugging is turned on! ---------------------------------------------\n"
                        " ---- Creates very large output files. Run for min no frames necessary! ---\n"
                        " \n"),
              c.outputs_on);
    EXPECT_EQ(has_block(r.out,
                        " Finished counting the number of centroids in each frame;\n"
                        " Writing debug data for centroid and area files\n"),
              c.outputs_on);
    // Headers are written the same way whether debugging is on or off.
    expect_headers(s);
    // the area table echo: its rows first, the header last
    EXPECT_EQ(s.read(kAreaTableEcho) != kAreaEchoHeader, c.outputs_on);
  }
}

// A run sees the window, switches and wordings exactly as the parameter file gives them.
TEST(DriverRun, ParameterEcho) {
  struct Case {
    const char* what;
    // With name null, the case rewrites the frame line instead: the first "1 1 " in the parameter
    // text, which holds the first frame and the frame count.
    const char* name;  // parameter to set, or the text of line 3 when null
    const char* value;
    std::vector<std::string> shown, not_shown;
  };
  const std::string criteria = " use_additional_exogenous_criteria_for_real_trajs ? =  Yes";
  const std::string class_files = " Additional MTrackJ files separated by velocity magnitudes will be written";
  const std::string applied =
      " apply_criteria_always =  1  meaning that additional special criteria are applied even if centroids are not "
      "found in a search area.";
  const std::string only_if =
      " apply_criteria_always =  0  meaning that additional special criteria are only applied if centroids are not "
      "found in a search area.";
  // Shows which spellings the switches accept. Criteria are on for "Yes, with remark" but not for
  // "yes", "YES" or " Yes". Class files are on for "Y" and "Yes" but not for "y" or "No".
  // apply_criteria_always echoes -1 as given, with the "only applied" wording.
  const std::vector<Case> cases = {
      {"remark after the values",
       nullptr,
       "100 1   the first frame and how many",
       {" Analyzing  1  frames starting with frame  100"},
       {}},
      {"value continued on the next line",
       nullptr,
       "100\n1",
       {" Analyzing  1  frames starting with frame  100",
        " Frame rate is  999.99994  frames per sec and time between frames is 1000.00006  microseconds",
        " Reading from Centroid_input_for_Traj_Ident.txt file with  6  columns."},
       {}},
      {"criteria Yes",
       "use_additional_exogenous_criteria_for_real_trajs",
       "Yes, with remark",
       {criteria, " criterion_1:  0"},
       {}},
      {"criteria yes", "use_additional_exogenous_criteria_for_real_trajs", "yes", {}, {criteria, " criterion_1:  0"}},
      {"criteria YES", "use_additional_exogenous_criteria_for_real_trajs", "YES", {}, {criteria, " criterion_1:  0"}},
      {"criteria blank Yes", "use_additional_exogenous_criteria_for_real_trajs", " Yes", {}, {criteria}},
      {"class files Y", "velocity_class_files", "Y", {class_files}, {}},
      {"class files Yes", "velocity_class_files", "Yes", {class_files}, {}},
      {"class files y", "velocity_class_files", "y", {}, {class_files}},
      {"class files No", "velocity_class_files", "No", {}, {class_files}},
      {"apply always 1", "apply_criteria_always", "1", {applied}, {only_if}},
      {"apply always 0", "apply_criteria_always", "0", {only_if}, {}},
      {"apply always -1",
       "apply_criteria_always",
       "-1",
       {" apply_criteria_always =  -1  meaning that additional special criteria are only applied if centroids are not "
        "found in a search area."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three particles over one frame, so the window "1 1" in the default text matches the
    // recording.
    Scenario s(small_recording(3, 1));
    std::string text;
    if (c.name) {
      s.params.set(c.name, c.value);
      text = s.params.text();
    } else {
      text = s.params.text();
      // Only three characters are replaced, so the blank after "1 1" stays. For "100\n1" the count
      // moves to a line of its own, and the later lines must still be read in step, as the
      // frame-rate and column checks of that case show.
      const std::size_t line3 = text.find("1 1 ");
      ASSERT_NE(line3, std::string::npos);
      text.replace(line3, 3, c.value);
    }
    s.write();
    // Called after write() so that the edited text is the parameter file the run reads.
    s.write_parameter_text(text);
    const ProcessResult r = run_in_process(s.dir.workdir());
    ASSERT_EQ(r.status, 0) << r.err;
    // Each expected line must appear whole somewhere in stdout. On failure the full output is
    // printed beside the line.
    for (const std::string& line : c.shown) EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    for (const std::string& line : c.not_shown) EXPECT_FALSE(has_line(r.out, line)) << line;
  }
}

// An empty window still opens every file, writes every header and ends normally.
TEST(DriverRun, EmptyWindow) {
  // Zero particles and zero frames: the window is empty, yet the run must behave like any other,
  // apart from its counts.
  Scenario s(small_recording(0, 0));
  s.write();
  const ProcessResult r = run_in_process(s.dir.workdir());
  ASSERT_EQ(r.status, 0) << r.err;
  for (int id = 1; id <= kFileCount; ++id) EXPECT_TRUE(s.exists(static_cast<FileId>(id))) << spelled_path(id);
  expect_headers(s);
  EXPECT_TRUE(has_line(r.out, ">>>>>>>>>>       0 FRAMES WILL BE ANALYZED <<<<<<<<<"));
  // The closing count is again one more than the window, here 0 frames reported as 1.
  EXPECT_EQ(lines_of(mask_times(r.out)).back(), " Analyzed  1  frames in<t> seconds!!!");
}

// The bundled example runs as the README says and finds its particles' trajectories.
TEST(DriverRun, BundledExample) {
  RunDir dir;
  // The examples directory is reached from the test data directory by going up two levels.
  const std::filesystem::path examples = std::filesystem::path(TRAJID_TEST_DATA) / ".." / ".." / "examples";
  // Copies the example tree into the scratch root as trajectory_identification, since the run
  // reads from the lower-case directory.
  std::filesystem::copy(examples / "trajectory_identification", dir.root() + "/trajectory_identification",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  const ProcessResult r = run_trajid_exe(dir.workdir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(has_line(r.out, " Reading from Centroid_input_for_Traj_Ident.txt file with  6  columns."));
  EXPECT_TRUE(has_line(r.out, " Debugging is off"));
  // Two header lines of the average report plus at least five trajectory rows.
  EXPECT_GE(lines_of(dir.read_output("average_speed_and_angle_by_trajectory.txt")).size(), 2u + 5u);
}

TEST(DriverMemoryReport, LargestTablesInMegaAndGigaBytes) {
  struct Case {
    std::int64_t tc;
    std::int32_t rt, ml, nf;
    const char *mb, *gb;
  };
  // Memory figures print with two decimals, right-aligned in 13 characters, megabytes first. The
  // last case isolates the frame term: with every other count zero, -100000 frames give -8.00 MB,
  // shown as -0.01 GB after rounding.
  for (const Case c : {Case{1000000, 10000, 500, 10000, "       160.80", "         0.16"},
                       Case{0, 0, 0, 0, "         0.00", "         0.00"},
                       Case{400000000, 100000, 1000, 100000, "     18408.00", "        18.41"},
                       // capacities are not checked: a negative frame count makes the estimate negative
                       Case{0, 0, 0, -100000, "        -8.00", "        -0.01"}}) {
    Params par;
    par.TOTAL_NUMBER_OF_CENTROIDS = c.tc;
    par.TOTAL_NUMBER_REAL_TRAJS = c.rt;
    par.MAX_TRAJ_LENGTH = c.ml;
    par.number_of_frames_to_analyze = c.nf;
    RunDir dir;
    const std::string console_path = dir.root() + "/console", record_path = dir.root() + "/record";
    {
      OutFile console, record;
      ASSERT_TRUE(console.open(console_path, "console"));
      ASSERT_TRUE(record.open(record_path, "record"));
      memory_report(par, console, record);
    }
    const std::string mb = std::string("memory_required_by_largest_arrays =") + c.mb + " MegaBytes\n";
    const std::string gb = std::string("memory_required_by_largest_arrays =") + c.gb + " GigaBytes\n";
    // The console copy is framed by blank lines; the record copy starts with the memory banner
    // instead.
    EXPECT_EQ(read_file(console_path), "\n" + mb + gb + "\n");
    EXPECT_EQ(read_file(record_path), "******************* Memory Usage *********************\n\n" + mb + gb + "\n");
  }
}

}  // namespace
}  // namespace trajid::test
