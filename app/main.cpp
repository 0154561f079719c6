// trajid: links particle centroids of successive frames into trajectories and reports
// their kinematics. Without options it runs in the working directory, which sits beside
// trajectory_identification/; trajid --help tells the rest.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_line.h"
#include "common/fatal.h"

int main(int argc, char** argv) {
  // a write beyond the file-size limit (ulimit -f) fails with EFBIG, which is reported,
  // instead of ending the process
  std::signal(SIGXFSZ, SIG_IGN);
  trajid::CommandLine cl = trajid::parse_command_line(argc, argv);
  switch (cl.action) {
    case trajid::CommandLine::Action::Exit: return cl.exit_status;
    case trajid::CommandLine::Action::Init: return trajid::init_run_directory(cl.init, stdout, stderr);
    case trajid::CommandLine::Action::Suggest:
      return trajid::suggest_parameters_for_run(cl.suggest, stdout, stderr);
    case trajid::CommandLine::Action::Run: break;
  }
  // Testing aid, not for users: TRAJID_LITERAL_SCAN=1 offers every test every centroid of
  // its frame, the reference the indexed scan is timed and compared against.
  const char* literal = std::getenv("TRAJID_LITERAL_SCAN");
  cl.config.literal_scan = literal != nullptr && std::strcmp(literal, "1") == 0;
  // TRAJID_THREADS=1 keeps the analysis of each trajectory on the search's thread.
  const char* threads = std::getenv("TRAJID_THREADS");
  if (threads != nullptr && std::strcmp(threads, "1") == 0) cl.config.threads = 1;
  // For a study of the refined linker: its components, e.g. TRAJID_REFINED=join=0,extend=0.
  if (const char* refined = std::getenv("TRAJID_REFINED")) {
    try {
      cl.config.linker.refined = trajid::refined_options(refined);
    } catch (const trajid::FatalError& e) {
      std::fprintf(stderr, "trajid: TRAJID_REFINED: %s\n", e.what());
      return 2;
    }
  }
  return trajid::run_program(cl.config);
}
