#pragma once
// A run set up for the input phases alone: parameters, the tables, the two input files
// given as text and the outputs of the phases as files of a scratch directory.
#include <memory>
#include <string>
#include <vector>

#include "data/output_files.h"
#include "data/run_data.h"
#include "input/area_table.h"
#include "input/centroid_list.h"
#include "input/frame_index.h"
#include "run_builder.h"
#include "test_support.h"

namespace trajid::test {

class InputPhases {
 public:
  explicit InputPhases(std::int32_t frames, std::int32_t debugging = 0, std::int32_t columns = 6) {
    Params& par = run.par();
    par.number_of_frames_to_analyze = frames;
    par.debugging = debugging;
    par.number_of_columns = columns;
    par.TOTAL_NUMBER_OF_CENTROIDS = 1000;
    par.TOTAL_NUMBER_REAL_TRAJS = 1;
    par.MAX_TRAJ_LENGTH = 1;
    par.MAX_CAND_TRAJ = 1;
    par.x_pixels = 100.0f;
    par.y_pixels = 100.0f;
    par.particle_image_area = 2.0f;
    run.open_outputs();
  }

  // Sizes the store from the parameters as they stand.
  void allocate() { allocate_run_data(run.par(), run.data()); }
  void centroid_list(const std::string& text) {
    run.files().input(kCentroidList).open_text(text, shown_path(kCentroidList));
  }
  void area_table(const std::string& text) {
    run.files().input(kAreaTable).open_text(text, shown_path(kAreaTable));
  }

  // The phases, with their outputs and traces as the run connects them.
  void read_area_table() {
    FileSet& f = run.files();
    const AreaTableTrace trace{f[kCoverageEcho], f[kAreaTableEcho]};
    trajid::read_area_table(run.par(), f.input(kAreaTable), data().coverage, f.console, f[kConcentrationReport],
                            run.par().debug_on() ? &trace : nullptr);
  }
  void read_centroid_list() {
    FileSet& f = run.files();
    const CentroidListTrace trace{f[kCentroidCountingEcho], f[kCentroidEcho]};
    trajid::read_centroid_list(run.par(), f.input(kCentroidList), f.console, data().centroids, data().status,
                               run.par().debug_on() ? &trace : nullptr);
  }
  void build_frame_index() {
    trajid::build_frame_index(run.par().number_of_frames_to_analyze, data().centroids, data().frames,
                              run.par().debug_on() ? &run.out(kFrameIndexTrace) : nullptr);
  }
  void write_centroids_per_frame() {
    trajid::write_centroids_per_frame(run.par().number_of_frames_to_analyze, data().frames,
                                      run.out(kCentroidsPerFrame));
  }

  Params& par() { return run.par(); }
  RunData& data() { return run.data(); }
  std::string output(FileId id) { return run.text(id); }
  std::string console() { return run.console_text(); }

  HandBuiltRun run;
  RunDir& dir = run.dir;
};

// A whole run in a scratch directory with these inputs.
struct WholeRun {
  ProcessResult result;
  RunDir dir;
  WholeRun(const ParamText& par, const std::string& centroids, const std::string& area) {
    dir.write_input(kParamName, par.text());
    dir.write_input(kListName, centroids);
    dir.write_input(kAreaName, area);
    result = run_in_process(dir.workdir());
  }
};

}  // namespace trajid::test
