#include "tracking/progenitor_scan.h"

#include <cmath>

#include "common/layout.h"
#include "tracking/direction_criteria.h"
#include "tracking/selection.h"
#include "tracking/tree_growing.h"

namespace trajid {

char PSA_test(RunContext& run, const Search& search, std::int32_t p, std::int32_t first_desc) {
  static const Layout result_line(
      R"(" p=",I8," is 1st_Desc=",I8," in PSA?  :   Distance p to 1st_Desc =",F12.6,"  r_max=",F12.6,"  answer=",A3)");
  static const Layout result_line_yes(
      R"(" p=",I8," is 1st_Desc=",I8," in PSA?  :   Distance p to 1st_Desc =",F12.6,"  r_max=",F12.6,"  answer=",A3," YES!")");
  const Store& st = run.st;
  const Params& par = run.par;
  const Point pp{st.x(p), st.y(p)};
  const Point pd{st.x(first_desc), st.y(first_desc)};
  const float dx = pd.x - pp.x;
  const float dy = pd.y - pp.y;
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float r_max = search.level.r_max;
  char answer = (distance < r_max || distance == 0.0f) ? 'y' : 'n';
  if (par.criteria_on())
    additional_exogenous_criteria(answer, pp, pd, distance, par.max_distance_between_cent_of_a_traj);
  if (par.debug_on()) {
    const char text[2] = {answer, '\0'};
    run.out(kSearchTrace).line(answer == 'y' ? result_line_yes : result_line, {p, first_desc, distance, r_max, text});
  }
  return answer;
}

void search_progenitors(RunContext& run, Search& search) {
  static const Layout frame_header(
      R"(/,"***************************************************************",/,"Going into search process for frame ",I7," with next Search Velocity =",F8.3," mps",/,"first_centroid_in_frame =",I7," and last_centroid_in_frame=",I7,/)");
  static const Layout first_desc_line(
      R"("Going into desc search at frame=",I9,"  for p = ",I9,"  to test if 1st_desc =",I9," in frame",I6," is in PSA")");
  static const Layout accepted_pair(
      R"("p = ",I9,"     YES 1st_desc =",I9," is in PSA!",/," Go to Tree Growing Process and search frame ",I8," for a 2nd_Generation_Desc")");
  Store& st = run.st;
  const Params& par = run.par;
  const bool debug = par.debug_on();
  // both ends of the window are searched
  const std::int64_t last_frame =
      static_cast<std::int64_t>(par.starting_frame) + static_cast<std::int64_t>(par.number_of_frames_to_analyze);
  for (std::int64_t frame = par.starting_frame; frame <= last_frame; ++frame) {
    const FrameRange progenitors = frame_range(st, frame);
    if (progenitors.empty()) continue;
    const auto scan_frame = static_cast<std::int32_t>(frame);
    search.scan_frame = scan_frame;
    prepare_frame(run, search.level);
    if (debug)
      run.out(kSearchTrace)
          .line(frame_header, {scan_frame, search.level.Vsearch, progenitors.first, progenitors.last});
    write_progress_lines(run, search.level, scan_frame);

    for (std::int32_t p = progenitors.first; p <= progenitors.last; ++p) {
      // the candidates of the previous progenitor are forgotten
      for (std::int32_t n = 1; n <= run.cand_traj_count; ++n) st.cand_traj_length(n) = 0;
      run.cand_traj_count = 0;
      search.cand_imag.clear();
      if (st.status_centroid(p) == STATUS_IN_REAL_TRAJ) continue;
      const FrameRange next = frame_range(st, frame + 1);
      if (next.empty()) continue;
      // a radius of 0 still offers the centroids that coincide with p
      const Disc psa{{st.x(p), st.y(p)}, search.level.r_max > 0.0f ? search.level.r_max : 0.0f};
      search.scan.candidates(frame + 1, next.first, {&psa, 1}, search.first_descendants);
      for (const std::int32_t first_desc : search.first_descendants) {
        if (st.status_centroid(first_desc) == STATUS_IN_REAL_TRAJ) {
          run.imag_counter = -1;
          continue;
        }
        if (debug)
          run.out(kSearchTrace).line(first_desc_line, {scan_frame, p, first_desc, static_cast<long long>(frame + 1)});
        if (PSA_test(run, search, p, first_desc) == 'n') continue;
        if (debug) run.out(kSearchTrace).line(accepted_pair, {p, first_desc, scan_frame});
        grow_tree(run, search, p, first_desc);
      }
      select_real_trajectory(run, search);
    }
  }
}

}  // namespace trajid
