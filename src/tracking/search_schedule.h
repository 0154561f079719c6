#pragma once
// The search levels: a search velocity rising from the minimum to the maximum, and the
// parameters every test derives from it.
#include <cstdint>
#include <string>
#include <vector>

#include "data/params.h"
#include "data/run_data.h"

namespace trajid {

struct SearchLevel {
  float level_number = 1.0f;
  float Vsearch = 0.0f;         // m/s
  float Vsearch_pixels = 0.0f;  // pixels/s
  float r_max = 0.0f;           // radius of the primary search area, pixels
  float level_fraction = 0.0f;
  float decay_weight = 1.0f;
  std::int32_t min_length_real_traj = 0;
  std::int32_t max_length_real_traj = 0;
  float level_search_angle = 0.0f, level_Acc_min = 0.0f, level_Acc_max = 0.0f;
  // what the descendant test receives: enlarged, or reduced by the particle concentration
  float search_angle = 0.0f, Acc_min = 0.0f, Acc_max = 0.0f;
};

// A real truncated towards zero; NaN gives 0 and values beyond the 32-bit range its ends.
std::int32_t truncate_to_int32(float v);

// False when there is no level (max_search_velocity below min_search_velocity).
bool first_search_level(const Params& par, SearchLevel& level);
// False when the schedule is exhausted.
bool next_search_level(const Params& par, SearchLevel& level);

// The number of search levels (0 when there is none); call only when the schedule ends.
std::int32_t search_level_count(const Params& par);

// False when the levels would never end: a tiny exp_search can keep every velocity after
// some level at max_search_velocity, after rounding.
bool search_schedule_ends(const Params& par);
// Ends the run when the schedule would not end, naming the parameters to change.
void check_search_schedule(const Params& par, const std::string& parameter_file);

// Vsearch_pixels and r_max of the level from its Vsearch.
void set_search_radius(const Params& par, SearchLevel& level);

// Every level of the schedule in order, with Vsearch, Vsearch_pixels and r_max set; empty
// without a level. Only for a schedule that ends (search_schedule_ends).
std::vector<SearchLevel> search_levels(const Params& par);

class OutFile;
struct IdentificationFiles;

// Level values for a frame about to be searched, with one row of the search-level file.
void prepare_frame(const Params& par, OutFile& search_levels, SearchLevel& level);

// The progress lines of a searched frame, console and recorded-screen file; traj_no is
// the count of real trajectories so far.
void write_progress_lines(const Params& par, const IdentificationFiles& files, std::int32_t traj_no,
                          const SearchLevel& level, std::int32_t frame);

// Search angle and acceleration bounds shrunk by the particle concentration of frame t.
void reduce_for_concentration(const Params& par, const Coverage& coverage, SearchLevel& level, std::int64_t t);

}  // namespace trajid
