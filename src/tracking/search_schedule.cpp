/*
 * Steps a search velocity from min_search_velocity towards max_search_velocity over levels
 * numbered 1, 2, ..., along a power curve set by exp_search. Each level's velocity then yields its
 * search radius, trajectory length bounds, search angle and acceleration bounds.
 * first_search_level starts the walk and next_search_level advances it until the velocity passes
 * the maximum. search_schedule_ends tests in advance that this walk stops. prepare_frame fills a
 * level for a frame and writes its trace row, and reduce_for_concentration may afterwards shrink
 * its angle and bounds.
 */
#include "tracking/search_schedule.h"

#include <cmath>

#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/out_file.h"
#include "common/platform.h"
#include "common/table_text.h"
#include "tracking/identification.h"

namespace trajid {

std::int32_t truncate_to_int32(float v) {
  if (std::isnan(v)) return 0;
  // 2^31 is the first float above INT32_MAX, and casting it or anything beyond would leave the
  // int32 range, so both ends are clamped before the cast.
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

bool first_search_level(const Params& par, SearchLevel& level) {
  if (par.max_search_velocity < par.min_search_velocity) return false;
  level = SearchLevel{};
  level.level_number = 1.0f;
  level.Vsearch = par.min_search_velocity;
  return true;
}

bool next_search_level(const Params& par, SearchLevel& level) {
  level.level_number = level.level_number + 1.0f;
  // With no_increments 11 and exp_search 2, level 3 gives step 0.2 and v = min + (max - min) *
  // 0.04. Level 11 gives step 1 and exactly the maximum, which is still taken; level 12 exceeds it
  // and ends the schedule.
  const float step = (level.level_number - 1.0f) / (par.no_increments - 1.0f);
  const float v = par.min_search_velocity +
                  (par.max_search_velocity - par.min_search_velocity) * std::pow(step, par.exp_search);
  // Written as a negated comparison so that a NaN velocity also ends the schedule.
  if (!(par.max_search_velocity >= v)) return false;
  level.Vsearch = v;
  return true;
}

bool search_schedule_ends(const Params& par) {
  SearchLevel level;
  if (!first_search_level(par, level)) return true;
  while (true) {
    const float before = level.level_number;
    // Walks the same levels as search_level_count, but returns false instead of looping once
    // adding 1 stops changing the float level number.
    if (!next_search_level(par, level)) return true;
    if (level.level_number == before) return false;  // the level count itself no longer moves
  }
}

namespace {

std::string why_schedule_never_ends(const Params& par) {
  // The level number is a 32-bit real: past 2^24 adding 1 leaves it unchanged.
  constexpr float kLevelsCounted = 16777216.0f;
  std::string why;
  // Causes are joined with semicolons, so one message can name several parameters.
  auto add = [&why](const std::string& cause) { why += (why.empty() ? "" : "; ") + cause; };
  if (std::isinf(par.max_search_velocity))
    add("max_search_velocity is infinite: no search velocity rises above it, so the search would never end; "
        "give a finite max_search_velocity");
  if (par.no_increments > kLevelsCounted) {
    std::string value;
    append_real(value, par.no_increments);
    add("no_increments = " + value +
        " is more search levels than the level count reaches (16777216): the search would never end; "
        "lower no_increments");
  }
  // When neither an infinite maximum nor too many increments explains the endless walk, exp_search
  // is named.
  if (why.empty())
    add("exp_search is too small: the search velocity never rises above max_search_velocity, so the search "
        "would never end; raise exp_search");
  return why;
}

}  // namespace

void check_search_schedule(const Params& par, const std::string& parameter_file) {
  if (!search_schedule_ends(par)) fatal(parameter_file + ": " + why_schedule_never_ends(par));
}

std::int32_t search_level_count(const Params& par) {
  SearchLevel level;
  if (!first_search_level(par, level)) return 0;
  std::int32_t count = 1;
  while (next_search_level(par, level)) ++count;
  return count;
}

void set_search_radius(const Params& par, SearchLevel& level) {
  level.Vsearch_pixels = level.Vsearch / par.pixel_size;
  // With Vsearch 0.5 and pixel_size 0.001, Vsearch_pixels is 500; with time_between_frames 0.01,
  // r_max is 5 pixels.
  level.r_max = level.Vsearch_pixels * par.time_between_frames;
}

std::vector<SearchLevel> search_levels(const Params& par) {
  std::vector<SearchLevel> levels;
  SearchLevel level;
  for (bool more = first_search_level(par, level); more; more = next_search_level(par, level)) {
    set_search_radius(par, level);
    levels.push_back(level);
  }
  return levels;
}

void prepare_frame(const Params& par, OutFile& search_levels, SearchLevel& level) {
  static constexpr CompiledLayout<R"(F10.5,13X,F10.5,3X,F10.5,7X,F10.5,3X,F10.5,3X)"> trace_row;
  set_search_radius(par, level);
  // The fraction is 0 at the minimum velocity and 1 at the maximum: with min 0.1, max 1.1 and
  // Vsearch 0.6 it is 0.5, and lengths running from 10 to 30 give 20.
  level.level_fraction =
      (level.Vsearch - par.min_search_velocity) / (par.max_search_velocity - par.min_search_velocity);
  // the difference of the two lengths is formed in 64 bits: two 32-bit values far apart
  // would overflow a 32-bit difference
  auto length = [&](std::int32_t start, std::int32_t end) {
    const std::int64_t difference = static_cast<std::int64_t>(end) - static_cast<std::int64_t>(start);
    return truncate_to_int32(static_cast<float>(start) + static_cast<float>(difference) * level.level_fraction);
  };
  level.min_length_real_traj = length(par.min_traj_length_start, par.min_traj_length_end);
  level.max_length_real_traj = length(par.max_traj_length_start, par.max_traj_length_end);
  // The weight is 1 at the first level, so the level values equal the *_start parameters. With
  // base 2 and Vsearch 3 above the minimum it is 1/8, and an angle from 90 to 10 gives 80/8 + 10 =
  // 20.
  level.decay_weight = std::pow(par.exp_decay_base, -(level.Vsearch - par.min_search_velocity));
  level.level_search_angle =
      (par.search_angle_start - par.search_angle_end) * level.decay_weight + par.search_angle_end;
  level.level_Acc_min = (par.Acc_min_start - par.Acc_min_end) * level.decay_weight + par.Acc_min_end;
  level.level_Acc_max = (par.Acc_max_start - par.Acc_max_end) * level.decay_weight + par.Acc_max_end;

  // The row is written before the enlargement below, so it shows the level values.
  search_levels.line(trace_row, level.Vsearch, par.exp_decay_base, level.level_search_angle, level.level_Acc_min,
                     level.level_Acc_max);

  const float ratio = par.particle_diameter / level.Vsearch * par.time_between_frames;
  // A ratio above 1 makes acos NaN, so the comparison is false and the level angle is kept;
  // otherwise the angle grows by a quarter.
  level.search_angle =
      std::acos(ratio) > level.level_search_angle ? 1.25f * level.level_search_angle : level.level_search_angle;
  const float q = par.particle_diameter / (par.time_between_frames * 2.0f * level.Vsearch);
  // q is compared with each bound separately, so either bound alone may be enlarged.
  level.Acc_min = q > level.level_Acc_min ? 1.25f * level.level_Acc_min : level.level_Acc_min;
  level.Acc_max = q > level.level_Acc_max ? 1.25f * level.level_Acc_max : level.level_Acc_max;
}

void write_progress_lines(const Params& par, const IdentificationFiles& files, std::int32_t traj_no,
                          const SearchLevel& level, std::int32_t frame) {
  static constexpr CompiledLayout<
      R"("frame=",I7,":  Vsearch=",F8.4,":   traj=",I7,":   loop ",F6.0," of ",F6.0," time=",F9.2," fs_time=",F9.2,"  start_calc_time=",F9.2)">
      console_line;
  static constexpr CompiledLayout<R"(I7,"  Vs=",F8.4,"  tr=",I7,"  time=",F8.1)"> record_line;
  const float now = processor_time();
  const float t2 = files.search_start;
  // Converts pixels per second back to a velocity through field_of_view_width / x_pixels, for
  // display only.
  const float velocity = level.Vsearch_pixels * par.field_of_view_width / par.x_pixels;
  files.console.line(console_line, frame, velocity, traj_no, level.level_number, par.no_increments, now - t2, now, t2);
  files.recorded_screen.line(record_line, frame, velocity, traj_no, now - t2);
}

void reduce_for_concentration(const Params& par, const Coverage& coverage, SearchLevel& level, std::int64_t t) {
  const Table<float>& rpc = coverage.Relative_Particle_Concentration;
  // frames beyond the area table count as empty
  const float c = rpc.contains(t) ? rpc(t) : 0.0f;
  // With reduction 0.8 and concentration 0.25, f is 0.6 and an angle of 20 becomes 12. Starting
  // from the level values drops any enlargement made by prepare_frame.
  const float f = (1.0f - c) * par.reduction_in_search_parameters_at_max_conc;
  level.search_angle = level.level_search_angle * f;
  level.Acc_min = level.level_Acc_min * f;
  level.Acc_max = level.level_Acc_max * f;
}

}  // namespace trajid
