#include "tracking/progenitor_scan.h"

#include <cmath>

#include "common/compiled_layout.h"
#include "common/interrupt.h"
#include "common/out_file.h"
#include "tracking/direction_criteria.h"
#include "tracking/selection.h"
#include "tracking/tree_growing.h"

namespace trajid {

bool PSA_test(const Search& search, std::int32_t p, std::int32_t first_desc) {
  static constexpr CompiledLayout<
      R"(" p=",I8," is 1st_Desc=",I8," in PSA?  :   Distance p to 1st_Desc =",F12.6,"  r_max=",F12.6,"  answer=",A3)">
      result_line;
  static constexpr CompiledLayout<
      R"(" p=",I8," is 1st_Desc=",I8," in PSA?  :   Distance p to 1st_Desc =",F12.6,"  r_max=",F12.6,"  answer=",A3," YES!")">
      result_line_yes;
  const CentroidTable& centroids = search.centroids;
  const Params& par = search.par;
  const Point pp{centroids.x(p), centroids.y(p)};
  const Point pd{centroids.x(first_desc), centroids.y(first_desc)};
  const float dx = pd.x - pp.x;
  const float dy = pd.y - pp.y;
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float r_max = search.level.r_max;
  bool answer = distance < r_max || distance == 0.0f;
  if (par.criteria_on())
    additional_exogenous_criteria(answer, pp, pd, distance, par.max_distance_between_cent_of_a_traj);
  if (OutFile* trace = search.trace()) {
    const char* text = answer ? "y" : "n";
    if (answer)
      trace->line(result_line_yes, p, first_desc, distance, r_max, text);
    else
      trace->line(result_line, p, first_desc, distance, r_max, text);
  }
  return answer;
}

namespace {

// What is shown as frame starts being searched: the trace's header, the progress lines,
// the share of the search done. Both ends of the window, starting_frame and last_frame,
// are searched.
void announce_frame(Search& search, std::int64_t frame, std::int64_t last_frame, FrameRange progenitors) {
  static constexpr CompiledLayout<
      R"(/,"***************************************************************",/,"Going into search process for frame ",I7," with next Search Velocity =",F8.3," mps",/,"first_centroid_in_frame =",I7," and last_centroid_in_frame=",I7,/)">
      frame_header;
  const Params& par = search.par;
  const auto scan_frame = static_cast<std::int32_t>(frame);
  if (OutFile* trace = search.trace())
    trace->line(frame_header, scan_frame, search.level.Vsearch, progenitors.first, progenitors.last);
  write_progress_lines(par, search.files, search.reals.traj_no, search.level, scan_frame);
  if (SearchProgress* progress = search.files.progress) {
    // the level-frame steps of the search before this one, over all levels
    const double window = static_cast<double>(last_frame - par.starting_frame + 1);
    const double steps = static_cast<double>(search.level_index - 1) * window +
                         static_cast<double>(frame - par.starting_frame);
    progress->searching(search.level_index, search.level_count, scan_frame,
                        steps / (window * static_cast<double>(search.level_count)));
  }
}

// The trees of progenitor p of frame with each first descendant it passes, then the
// selection among their candidates.
void search_progenitor(Search& search, std::int64_t frame, std::int32_t p) {
  static constexpr CompiledLayout<
      R"("Going into desc search at frame=",I9,"  for p = ",I9,"  to test if 1st_desc =",I9," in frame",I6," is in PSA")">
      first_desc_line;
  static constexpr CompiledLayout<
      R"("p = ",I9,"     YES 1st_desc =",I9," is in PSA!",/," Go to Tree Growing Process and search frame ",I8," for a 2nd_Generation_Desc")">
      accepted_pair;
  CandidateStore& candidates = search.candidates;
  OutFile* trace = search.trace();
  const std::int32_t scan_frame = search.scan_frame;
  // the candidates of the previous progenitor are forgotten
  candidates.clear();
  if (search.status.claimed(p)) return;
  const FrameRange next = search.frames.range(frame + 1);
  if (next.empty()) return;
  // a radius of 0 still offers the centroids that coincide with p
  const Disc psa = psa_reach(search.centroids.point(p), search.level.r_max);
  search.scan.candidates(frame + 1, next.first, {&psa, 1}, search.first_descendants);
  for (const std::int32_t first_desc : search.first_descendants) {
    if (search.status.claimed(first_desc)) {
      candidates.restart_imaginary_numbers();
      continue;
    }
    if (trace) trace->line(first_desc_line, scan_frame, p, first_desc, static_cast<long long>(frame + 1));
    if (!PSA_test(search, p, first_desc)) continue;
    if (trace) trace->line(accepted_pair, p, first_desc, scan_frame);
    grow_tree(search, p, first_desc);
  }
  select_real_trajectory(search);
}

}  // namespace

void search_progenitors(Search& search) {
  const Params& par = search.par;
  // both ends of the window are searched
  const std::int64_t last_frame =
      static_cast<std::int64_t>(par.starting_frame) + static_cast<std::int64_t>(par.number_of_frames_to_analyze);
  for (std::int64_t frame = par.starting_frame; frame <= last_frame; ++frame) {
    const FrameRange progenitors = search.frames.range(frame);
    if (progenitors.empty()) continue;
    search.scan_frame = static_cast<std::int32_t>(frame);
    prepare_frame(par, search.files.search_levels, search.level);
    announce_frame(search, frame, last_frame, progenitors);
    // counted in 64 bits: the last centroid may be number 2147483647
    for (std::int64_t next_p = progenitors.first; next_p <= progenitors.last; ++next_p) {
      check_interrupt();
      search_progenitor(search, frame, static_cast<std::int32_t>(next_p));
    }
  }
}

}  // namespace trajid
