#include "driver/run.h"

#include <cstdio>

#include "analysis/mtrackj.h"
#include "analysis/statistics.h"
#include "common/fatal.h"
#include "common/layout.h"
#include "driver/platform.h"
#include "input/area_table.h"
#include "input/centroid_list.h"
#include "input/frame_index.h"
#include "tracking/identification.h"

namespace trajid {

namespace {

void write_report_headers(RunContext& run) {
  run.out(kAverageReport).text("  real      starting        Average speed             Avg_Angle ");
  run.out(kAverageReport).text(" traj_no     frame#      along trajectory (m/s)       (degrees) ");
  run.out(kFittedAverageReport).text("  real      starting     Fitted Average speed         Avg_Angle ");
  run.out(kFittedAverageReport).text(" traj_no     frame#      along trajectory (m/s)       (degrees) ");
  run.out(kAreaTableEcho).text("Slice\tCount\tTotal Area\tAverage Size\tArea Fraction");
  run.out(kSearchLevels).text("prog_search_Vel_in_mps   base        search_angle      Acc_min      Acc_max");
  run.out(kRealTrajListing)
      .text("real_traj   frame    tc    itemp_cc    x(itemp_cc)   y(itemp_cc)    status_centroid(itemp_cc)");
  OutFile& speed = run.out(kSpeedAngleReport);
  speed.text(
      " speed_and_angle_along_fitted_traj.txt. Note that the angle is the actual_candidate_angle; i.e, angle "
      "between c0-c1 and c0-cc.");
  speed.text(" The angle is in degrees from the horizontal positive x axis.");
  speed.text("");
  speed.text("frame   traj#      tt    Centroid    x(cc)     y(cc)    speed@tc     angle         Vx          Vy   ");
  speed.text("                         no. (cc)  (pixels)  (pixels)     (mps)    (degrees)      (mps)       (mps) ");
  run.out(kVectorsPerFrame).text(" frame   no_velocity_vectors      no_in_ke_regime      no_in_GT_regime");
  run.out(kVectorsPerFrame)
      .text("           in this_frame            in this_frame       in this_frame )                                     ");
  run.out(kAveragingWindow)
      .text(
          "frame   averaging_window   no_velocity_vectors_in_averaging_window, cumulative_X_speed_over_avg_window, "
          "cumulative_Y_speed_over_avg_window");
  run.out(kTreeNumbers).text("Branches of candidate trajectory trees: centroid numbers only");
  run.out(kTreePositions)
      .text("t1        cand_traj_no   x(p),y(p)    x(1st_desc),y(1st_desc)  ...  coordinates of centroids_of_cand_traj....");
}

}  // namespace

void run_trajid(RunContext& run, std::FILE* pause_input) {
  static const Layout empty_line(R"("")");
  static const Layout banner_rule(R"(" ---------------------------------------------------")");
  static const Layout banner_start(R"(" This run started at ",F8.3," seconds")");
  static const Layout finished_reading(R"(/,"Finished reading",I8," centroids in",F12.5," seconds")");
  static const Layout frames_analyzed(R"(">>>>>>>>>> ",I7," FRAMES WILL BE ANALYZED <<<<<<<<<")");
  static const Layout analyzed(R"("Analyzed ",I8," frames in",F12.4," seconds")");

  Params& par = run.par;
  OutFile& console = run.console();
  OutFile& record = run.out(kRecordFile);

  run.files.open_all();
  FreeFormReader& param_file = run.files.input(kParameterFile);
  read_params_opening(param_file);

  run.t0 = processor_time();
  for (OutFile* f : {&console, &record}) {
    f->line(empty_line, {});
    f->line(banner_rule, {});
    f->line(banner_start, {run.t0});
  }

  read_params_capacities(param_file, console, par);
  memory_report(par, console, record);
  console.text("Press Enter to continue...");
  console.flush();
  wait_for_enter(pause_input);
  read_params_rest(param_file, console, par);
  check_params(par);
  if (par.debug_on()) run.literal_scan = true;

  allocate_store(par, run.st);
  run.fit.reserve(par.MAX_TRAJ_LENGTH, par.order_of_polynomial_for_curve_fitting_trajectories);

  read_area_table(run);
  read_centroid_list(run);

  console.free({});
  console.free({"Begin counting the number of centroids in each frame;"});
  build_frame_index(run);
  console.free({"Finished counting the number of centroids in each frame;"});
  if (par.debug_on()) {
    console.free({"Writing debug data for centroid and area files"});
    write_centroids_per_frame(run);
  }

  audible_signal(1000, 500);
  audible_signal(2000, 500);
  audible_signal(3000, 500);

  const float t1 = processor_time();
  console.line(finished_reading, {run.total_no_centroids, t1 - run.t0});
  console.free({" --------------------------------------------------- "});
  console.free({});
  console.line(frames_analyzed, {par.number_of_frames_to_analyze});
  if (par.debug_on()) {
    console.free({});
    console.free({"---- Debugging is turned on! ---------------------------------------------"});
    console.free({"---- Creates very large output files. Run for min no frames necessary! ---"});
    console.free({});
  }

  write_mtrackj_headers(run);
  write_report_headers(run);

  run.t2 = processor_time();
  run_identification(run);

  speed_statistics(run);
  write_class_tracks(run);
  close_mtrackj_files(run);

  audible_signal(1000, 500);
  audible_signal(2000, 50);

  const float t3 = processor_time();
  // frames covered by one pass of the frame loop: both ends of the window included
  const std::int64_t frames = static_cast<std::int64_t>(par.number_of_frames_to_analyze) + 1;
  console.free({"Analyzed ", frames, " frames in", t3 - run.t2, " seconds!!!"});
  run.out(kRecordedScreen).line(analyzed, {frames, t3 - run.t2});
}

int run_program(RunContext& run, std::FILE* pause_input) {
  int status = 0;
  std::string message;
  try {
    run_trajid(run, pause_input);
  } catch (const FatalError& e) {
    status = 1;
    message = e.what();
  } catch (const std::bad_alloc&) {
    status = 1;
    message = "not enough memory";
  } catch (const std::exception& e) {
    status = 1;
    message = std::string("internal error: ") + e.what();
  }
  try {
    run.files.close_all();
  } catch (const FatalError& e) {
    if (status == 0) message = e.what();
    status = 1;
  }
  if (status != 0) std::fprintf(stderr, "trajid: %s\n", message.c_str());
  return status;
}

}  // namespace trajid
