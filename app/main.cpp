// trajid: links particle centroids of successive frames into trajectories and reports
// their kinematics. Without options it runs in the working directory, which sits beside
// trajectory_identification/; trajid --help tells the rest.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "command_line.h"
#include "common/fatal.h"
#include "tracking/linker.h"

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
  // For a study of a linker: its settings, e.g. TRAJID_REFINED=join=0,extend=0; each
  // variable is checked, the one of the chosen linker is taken.
  for (const trajid::LinkerKind& kind : trajid::kLinkers) {
    const std::string variable = trajid::settings_variable(kind);
    const char* list = kind.settings.empty() ? nullptr : std::getenv(variable.c_str());
    if (list == nullptr) continue;
    try {
      trajid::LinkerChoice study = trajid::linker_choice(kind.name, list);
      if (study.kind == cl.config.linker.kind) cl.config.linker = std::move(study);
    } catch (const trajid::FatalError& e) {
      std::fprintf(stderr, "trajid: %s: %s\n", variable.c_str(), e.what());
      return 2;
    }
  }
  return trajid::run_program(cl.config);
}
