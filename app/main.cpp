// trajid: links particle centroids of successive frames into trajectories and reports
// their kinematics. Without options it runs in the working directory, which sits beside
// trajectory_identification/; trajid --help tells the rest.
#include <cstdio>

#include "command_line.h"

int main(int argc, char** argv) {
  const trajid::CommandLine cl = trajid::parse_command_line(argc, argv);
  switch (cl.action) {
    case trajid::CommandLine::Action::Exit: return cl.exit_status;
    case trajid::CommandLine::Action::Init: return trajid::init_run_directory(cl.init, stdout, stderr);
    case trajid::CommandLine::Action::Run: break;
  }
  return trajid::run_program(cl.config);
}
