/*
 * Estimates the memory taken by the largest tables and writes that estimate to the console and the
 * record file, and sizes every working table of the Store from the run parameters. allocate_store
 * sets the index range of each table: centroid tables from 0, candidate tables from -1, trajectory
 * and frame tables from 1.
 */
#include "driver/store.h"

#include "common/layout.h"
#include "common/out_file.h"
#include "driver/params.h"

namespace trajid {

void memory_report(const Params& par, OutFile& console, OutFile& record) {
  static const Layout empty_line(R"("")");
  static const Layout title(R"("******************* Memory Usage *********************")");
  static const Layout mb(R"("memory_required_by_largest_arrays =",F13.2," MegaBytes")");
  static const Layout gb(R"("memory_required_by_largest_arrays =",F13.2," GigaBytes")");
  // 64-bit integer arithmetic that wraps instead of overflowing: the products and sums in
  // unsigned arithmetic, the division by 8 on the signed value, so that capacities whose
  // estimate comes out negative give a negative estimate.
  const std::uint64_t tc = static_cast<std::uint64_t>(par.TOTAL_NUMBER_OF_CENTROIDS);
  const std::uint64_t rt = static_cast<std::uint64_t>(static_cast<std::int64_t>(par.TOTAL_NUMBER_REAL_TRAJS));
  const std::uint64_t ml = static_cast<std::uint64_t>(static_cast<std::int64_t>(par.MAX_TRAJ_LENGTH));
  const std::uint64_t nf = static_cast<std::uint64_t>(static_cast<std::int64_t>(par.number_of_frames_to_analyze));
  // For example, with 1000 centroids, 10 real trajectories of length 100 and 50 frames: 5*1000 +
  // 3*10*100 + 10*50 = 8500, times 64 gives 544000 bits, which is 68000 bytes or 0.068 megabytes.
  const std::int64_t bits = static_cast<std::int64_t>((5 * tc + 3 * rt * ml + 10 * nf) * 64);
  const std::int64_t bytes = bits / 8;
  const float megabytes = static_cast<float>(bytes) / 1000000.0f;
  const float gigabytes = megabytes / 1000.0f;

  // Only the record file gets the title. The console gets a blank line, the megabyte line, the
  // gigabyte line and a blank line; the record file gets the same after its title.
  record.line(title, {});
  console.line(empty_line, {});
  console.line(mb, {megabytes});
  record.line(empty_line, {});
  record.line(mb, {megabytes});
  console.line(gb, {gigabytes});
  console.line(empty_line, {});
  record.line(gb, {gigabytes});
  record.line(empty_line, {});
}

void allocate_store(const Params& par, Store& st) {
  const std::int64_t tc = par.TOTAL_NUMBER_OF_CENTROIDS;
  const std::int64_t rt = par.TOTAL_NUMBER_REAL_TRAJS;
  const std::int64_t ml = par.MAX_TRAJ_LENGTH;
  const std::int64_t mc = par.MAX_CAND_TRAJ;
  const std::int64_t nf = par.number_of_frames_to_analyze;
  // Rows run from -1, so candidate rows -1 and 0 exist beside 1..MAX_CAND_TRAJ; columns run to
  // MAX_TRAJ_LENGTH+10.
  st.cand_traj.allocate("cand_traj", -1, mc, 1, ml + 10, false);
  st.real_traj.allocate("real_traj", 1, rt, 1, ml, false);
  // Centroid tables start at 0 so that entry 0 exists; finish_table writes the frame before the
  // first centroid into entry 0 of frame_of_centroid.
  st.x.allocate("x", 0, tc, false);
  st.y.allocate("y", 0, tc, false);
  st.status_centroid.allocate("status_centroid", 0, tc, false);
  st.frame_of_centroid.allocate("frame_of_centroid", 0, tc, false);
  st.cand_traj_length.allocate("cand_traj_length", -1, mc);
  st.traj_average_speed.allocate("traj_average_speed", 1, rt);
  st.traj_average_angle.allocate("traj_average_angle", 1, rt);
  st.real_traj_length.allocate("real_traj_length", 1, rt);
  st.centroid_label.allocate("centroid_label", -1, tc, false);
  // The per-frame tables are indexed by frame number, 1..number_of_frames_to_analyze.
  st.number_of_centroids_in_frame.allocate("number_of_centroids_in_frame", 1, nf);
  st.first_centroid_in_frame.allocate("first_centroid_in_frame", 1, nf);
  st.last_centroid_in_frame.allocate("last_centroid_in_frame", 1, nf);
  st.covered_area.allocate("covered_area", 1, nf);
  st.Relative_Particle_Concentration.allocate("Relative_Particle_Concentration", 1, nf);
  st.solids_area_fraction.allocate("solids_area_fraction", 1, nf);
}

}  // namespace trajid
