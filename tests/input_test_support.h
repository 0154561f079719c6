#pragma once
// A run context set up for the input phases alone: parameters, a working store, the two
// input files given as text and the outputs of the phases as files of a scratch directory.
#include <memory>
#include <string>
#include <vector>

#include "driver/file_set.h"
#include "driver/run_context.h"
#include "driver/store.h"
#include "test_support.h"

namespace trajid::test {

class InputPhases {
 public:
  explicit InputPhases(std::int32_t frames, std::int32_t debugging = 0, std::int32_t columns = 6)
      : run(new RunContext) {
    Params& par = run->par;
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
    run->files.console.open(dir.root() + "/console.txt", "console");
    for (FileId id : {kConcentrationReport, kAreaTableEcho, kCentroidEcho, kCoverageEcho, kCentroidsPerFrame,
                      kFrameIndexTrace, kCentroidCountingEcho})
      run->out(id).open(dir.root() + "/out" + std::to_string(id) + ".txt", spelled_path(id));
  }

  // Sizes the store from the parameters as they stand.
  void allocate() { allocate_store(run->par, run->st); }
  void centroid_list(const std::string& text) {
    run->files.input(kCentroidList).open_text(text, spelled_path(kCentroidList));
  }
  void area_table(const std::string& text) { run->files.input(kAreaTable).open_text(text, spelled_path(kAreaTable)); }

  std::string output(FileId id) {
    run->out(id).flush();
    return read_file(dir.root() + "/out" + std::to_string(id) + ".txt");
  }
  std::string console() {
    run->console().flush();
    return read_file(dir.root() + "/console.txt");
  }

  RunDir dir;
  std::unique_ptr<RunContext> run;
};

// A whole run in a scratch directory with these inputs.
struct WholeRun {
  ProcessResult result;
  RunDir dir;
  WholeRun(const ParamText& par, const std::string& centroids, const std::string& area) {
    dir.write_input("Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt", par.text());
    dir.write_input("Centroid_input_for_Traj_Ident.txt", centroids);
    dir.write_input("area_of_frame_covered_by_particles.txt", area);
    result = run_in_process(dir.workdir());
  }
};

}  // namespace trajid::test
