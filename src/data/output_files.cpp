/*
 * Keeps the table of the run's 43 files (path as spelled, up to five header lines, when those are
 * due, an optional closing line) and answers lookups by id from it. FileSet walks the same table:
 * open_all opens ids 1 to 3 as readers and 4 to 43 as outputs under temporary names, write_headers
 * and write_closing_lines add the fixed text, and the run ends with close_all, which renames
 * outputs only when every close succeeded, or close_all_partial after a failure. The paths, in and
 * out arrays are indexed by file id, so open_all never opens their slot 0.
 */
#include "data/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "common/fatal.h"
#include "common/paths.h"

namespace trajid {

namespace {

// Header lines, in the order they stand in their files.
constexpr std::array<const char*, 5> kTrackHeader = {
    "MTrackJ 1.4.1 Data File",
    "Displaying true true true 1 2 0 3 90 10 0 0 0 2 1 0 1 false true true false",
    "Assembly 1  6628F2",
    "Cluster 1  6628F2",
};
// Written by write_closing_lines to every entry that names it: the ten track files, ids 13 to 22.
constexpr const char* kTrackClosing = "End of MTrackJ Data File";
// Each header array has five slots and the ones not given are null pointers; write_header and
// header_bytes stop at the first null, so kTrackHeader has four lines.
constexpr std::array<const char*, 5> kSpeedAngleHeader = {
    " speed_and_angle_along_fitted_traj.txt. Note that the angle is the actual_candidate_angle; i.e, angle "
    "between c0-c1 and c0-cc.",
    " The angle is in degrees from the horizontal positive x axis.",
    "",
    "frame   traj#      tt    Centroid    x(cc)     y(cc)    speed@tc     angle         Vx          Vy   ",
    "                         no. (cc)  (pixels)  (pixels)     (mps)    (degrees)      (mps)       (mps) ",
};
constexpr std::array<const char*, 5> kAverageHeader = {
    "  real      starting        Average speed             Avg_Angle ",
    " traj_no     frame#      along trajectory (m/s)       (degrees) ",
};
// Differs from kAverageHeader only in the word Fitted on its first line.
constexpr std::array<const char*, 5> kFittedAverageHeader = {
    "  real      starting     Fitted Average speed         Avg_Angle ",
    " traj_no     frame#      along trajectory (m/s)       (degrees) ",
};
constexpr std::array<const char*, 5> kAveragingWindowHeader = {
    "frame   averaging_window   no_velocity_vectors_in_averaging_window, cumulative_X_speed_over_avg_window, "
    "cumulative_Y_speed_over_avg_window",
};
constexpr std::array<const char*, 5> kRealTrajListingHeader = {
    "real_traj   frame    tc    itemp_cc    x(itemp_cc)   y(itemp_cc)    status_centroid(itemp_cc)",
};
constexpr std::array<const char*, 5> kVectorsPerFrameHeader = {
    " frame   no_velocity_vectors      no_in_ke_regime      no_in_GT_regime",
    "           in this_frame            in this_frame       in this_frame )                                     ",
};
constexpr std::array<const char*, 5> kConcentrationHeader = {
    "Frame        Relative_Particle_Concentration     solids_area_fraction",
    "                          (%)                                        ",
};
constexpr std::array<const char*, 5> kAreaTableEchoHeader = {"Slice\tCount\tTotal Area\tAverage Size\tArea Fraction"};
constexpr std::array<const char*, 5> kSearchLevelsHeader = {
    "prog_search_Vel_in_mps   base        search_angle      Acc_min      Acc_max"};
constexpr std::array<const char*, 5> kTreeNumbersHeader = {"Branches of candidate trajectory trees: centroid numbers only"};
constexpr std::array<const char*, 5> kTreePositionsHeader = {
    "t1        cand_traj_no   x(p),y(p)    x(1st_desc),y(1st_desc)  ...  coordinates of centroids_of_cand_traj...."};

// Files 1 to 43 in the order they are opened; entry k - 1 is file k.
constexpr FileSpec kFiles[kFileCount] = {
    {kParameterFile,
     R"(..\trajectory_identification\input\Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt)"},
    {kCentroidList,
     R"(..\trajectory_identification\input\Centroid_input_for_Traj_Ident.txt)"},
    {kAreaTable,
     R"(..\trajectory_identification\input\area_of_frame_covered_by_particles.txt)"},
    {kSpeedAngleReport,
     R"(..\trajectory_identification\output\speed_and_angle_along_curve_fitted_traj.txt)", kSpeedAngleHeader},
    {kAverageReport,
     R"(..\trajectory_identification\output\average_speed_and_angle_by_trajectory.txt)", kAverageHeader},
    {kFittedAverageReport,
     R"(..\trajectory_identification\output\average_fitted_speed_and_angle_by_trajectory.txt)", kFittedAverageHeader},
    {kAveragingWindow,
     R"(..\trajectory_identification\output\size_of_averaging_window_for_each_frame.txt)", kAveragingWindowHeader},
    {kRecordFile,
     R"(..\trajectory_identification\output\record_of_exogenous_input_parameters.txt)"},
    {kRealTrajListing,
     R"(..\trajectory_identification\output\real_trajectory_analysis_data_extra.txt)", kRealTrajListingHeader},
    {kRawData,
     R"(..\Trajectory_Identification\output\raw_data_by_trajectory_for_post_processing.txt)"},
    {kVectorsPerFrame,
     R"(..\trajectory_identification\output\number_of_velocity_vectors_in_each_frame.txt)", kVectorsPerFrameHeader},
    {kConcentrationReport,
     R"(..\trajectory_identification\output\Particle_Relative_Concentration.txt)", kConcentrationHeader, HeaderTime::ByPhase},
    {kTrackReal,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_REAL_TRAJECTORY_File_MANUAL_coloring.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackFitted,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_FITTED_Trajectory_File_manual_coloring.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackHalfMean,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_half_mean_vel_subtracted.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackLenLt10,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_lt_10.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackLenGt10,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_gt_10.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackLenGt20,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_gt_20.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackLongAndFast,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_len_gt_1000.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackVelLt90,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_vel_lt_90percent.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackVelLt80,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_vel_lt_80percent.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kTrackVelLt50,
     R"(..\trajectory_identification\output\MTrackJ\MTrackJ_Input_Real_Trajectory_File_vel_lt_50percent.mdf)", kTrackHeader, HeaderTime::BeforeSearch, kTrackClosing},
    {kWeirdTraj,
     R"(..\trajectory_identification\output\MTrackJ\examine_the_weird_traj.xls)"},
    {kAreaTableEcho,
     R"(..\trajectory_identification\output\debugging\debug_area_of_frame_covered_by_particles_check.txt)", kAreaTableEchoHeader},
    {kRecordedScreen,
     R"(..\trajectory_identification\output\recorded_screen_out.txt)"},
    {kCentroidEcho,
     R"(..\trajectory_identification\output\debugging\centroid_list_check.txt)"},
    {kCoverageEcho,
     R"(..\trajectory_identification\output\debugging\debug_solids_fraction.txt)"},
    {kSpareImaginary,
     R"(..\trajectory_identification\output\debugging\debug_imaginary_centroids.txt)"},
    {kSpareCriteria,
     R"(..\trajectory_identification\output\debugging\debug_additional_critera.txt)"},
    {kSpareSearchParameters,
     R"(..\trajectory_identification\output\debugging\debug_search_parameters.txt)"},
    {kSpareTT1TT,
     R"(..\trajectory_identification\output\debugging\debug_t_t1_tt.txt)"},
    {kCentroidsPerFrame,
     R"(..\trajectory_identification\output\debugging\NUMBER_centroids_in_each_frame.txt)"},
    {kSearchTrace,
     R"(..\trajectory_identification\output\debugging\detailed_write_search_DSAs_for_tree_growing_process.txt)"},
    {kSpareTerminalPoint,
     R"(..\trajectory_identification\output\debugging\detailed_write_reached_terminal_point_of_a_cand_traj.txt)"},
    {kImaginaryTrace,
     R"(..\trajectory_identification\output\debugging\detailed_write_imag_cent_out_of_FOV.txt)"},
    {kSearchLevels,
     R"(..\trajectory_identification\output\debugging\search_parameters_afo_search_velocity.txt)", kSearchLevelsHeader},
    {kFrameIndexTrace,
     R"(..\trajectory_identification\output\debugging\debug_find_number_centriods_in_each_frame.txt)"},
    {kCentroidCountingEcho,
     R"(..\trajectory_identification\output\debugging\debug_centroids_as_read_from_Centroid_input_for_Traj_Ident.txt)"},
    {kTreeNumbers,
     R"(..\trajectory_identification\output\Branches_of_Candidate_Traj_Tree--cent_numbers.txt)", kTreeNumbersHeader},
    {kTreePositions,
     R"(..\trajectory_identification\output\Branches_of_Candidate_Traj_Tree--x_y.txt)", kTreePositionsHeader},
    {kSpareBranchesBefore,
     R"(..\trajectory_identification\output\debugging\Branches_of_Candidate_Traj_Tree--cent_numbers_BEFORE_FIND_REAL_TRAJ.txt)"},
    {kSpareCandidatesLoop,
     R"(..\trajectory_identification\output\debugging\Candidate_trajectories_in_find_longest_traj_loop.txt)"},
    {kSpareC1CcCriteria,
     R"(..\trajectory_identification\output\debugging\debug_c1-cc_criteria.txt)"},
};

// Entry k must carry id k + 1, which is what lets file_spec and spelled_path find file id at index
// id - 1; an entry left out leaves a trailing zero-initialized entry with id 0, which fails the
// check as well.
constexpr bool files_in_order() {
  for (int k = 0; k < kFileCount; ++k)
    if (kFiles[k].id != k + 1) return false;
  return true;
}
static_assert(files_in_order(), "kFiles lists files 1 to 43 in the order of their ids");

}  // namespace

// An id outside 1 to 43 goes to index_out_of_range with those bounds; id 4, for example, gives
// kFiles[3], the speed and angle report.
const FileSpec& file_spec(int id) {
  if (id < 1 || id > kFileCount) index_out_of_range("file table", id, 1, kFileCount);
  return kFiles[id - 1];
}

// Unlike file_spec, an id outside 1 to 43 gets an empty string and no error.
const char* spelled_path(int id) { return (id >= 1 && id <= kFileCount) ? kFiles[id - 1].path : ""; }

std::string shown_path(int id, const std::string& workdir) {
  // The second argument is true for ids up to kAreaTable (3), which among valid ids are the three
  // inputs.
  return resolve_run_path(spelled_path(id), id <= kAreaTable, workdir);
}

void FileSet::open_all(const std::string& workdir) {
  // Temporary files a failed run left for outputs 4 to 43 are removed before anything is opened;
  // the result of std::remove is not checked, so an absent file is no error.
  for (int id = kAreaTable + 1; id <= kFileCount; ++id) std::remove(partial_name(shown_path(id, workdir)).c_str());
  // Files open in id order; a failing input goes to fatal and a failing output throws WriteError,
  // with the later ids left unopened.
  for (int id = 1; id <= kFileCount; ++id) {
    const std::size_t i = static_cast<std::size_t>(id);
    // The path is stored before the open, so paths holds it even for the file whose open fails.
    const std::string& path = paths[i] = shown_path(id, workdir);
    if (id <= kAreaTable) {
      if (!in[i].open(path, path)) fatal("cannot open " + path + " (missing file or directory)");
    } else {
      // Outputs open under their temporary names; errno is copied before the message is built
      // because the string operations that follow may change it, and the same code travels in the
      // WriteError.
      if (!out[i].open_partial(path, path)) {
        const int error = errno;  // the system's reason: a missing or read-only directory, no permission
        throw WriteError("cannot open " + path + " (" + std::strerror(error) + ")", error);
      }
    }
  }
}

// A file with no header lines gets nothing written.
void write_header(OutFile& out, FileId id) {
  for (const char* line : file_spec(id).header) {
    if (line == nullptr) break;
    out.text(line);
  }
}

// Counts one extra character per line for its line feed; for kAreaTableEcho the single line of 49
// characters gives 50, and a file without header gives 0.
std::size_t header_bytes(FileId id) {
  std::size_t bytes = 0;
  for (const char* line : file_spec(id).header) {
    if (line == nullptr) break;
    bytes += std::strlen(line) + 1;
  }
  return bytes;
}

// Ids 1 to 3 are skipped because they are read, not written. Only the concentration report is
// ByPhase, so BeforeSearch covers every other output with header lines; each call writes the
// headers again.
void FileSet::write_headers(HeaderTime when) {
  for (const FileSpec& f : kFiles)
    if (f.id > kAreaTable && f.header_time == when) write_header(out[static_cast<std::size_t>(f.id)], f.id);
}

// No input entry has a closing line, so only the track files 13 to 22 are written to.
void FileSet::write_closing_lines() {
  for (const FileSpec& f : kFiles)
    if (f.closing != nullptr) out[static_cast<std::size_t>(f.id)].text(f.closing);
}

// Every slot of out and the console get closed even after one close fails: guarded keeps only the
// first FatalError and lets the loops go on. Any other exception leaves at once.
void FileSet::close_all() {
  std::exception_ptr first_error;
  auto guarded = [&](OutFile& f) {
    try {
      f.close();
    } catch (const FatalError&) {
      if (!first_error) first_error = std::current_exception();
    }
  };
  for (OutFile& f : out) guarded(f);
  guarded(console);
  for (FreeFormReader& r : in) r.close();
  // The rethrow comes before any commit, so after a failed close no output takes its own name;
  // commit runs only once every close has succeeded.
  if (first_error) std::rethrow_exception(first_error);
  for (OutFile& f : out) f.commit();
}

// Sums over every slot of out, including 0 to 3, which open_all never opens.
std::uintmax_t FileSet::partial_bytes() const {
  std::uintmax_t bytes = 0;
  for (const OutFile& f : out) bytes += f.partial_bytes();
  return bytes;
}

// Unlike close_all, close errors are swallowed and nothing is committed; an output counts as left
// when its partial_path is still non-empty after its close.
int FileSet::close_all_partial() {
  int left = 0;
  for (OutFile& f : out) {
    try {
      f.close();
    } catch (const FatalError&) {
      // the run has failed already: what reached the file stays there
    }
    if (!f.partial_path().empty()) ++left;
  }
  try {
    console.close();
  } catch (const FatalError&) {
  }
  for (FreeFormReader& r : in) r.close();
  return left;
}

}  // namespace trajid
