// trajid: links particle centroids of successive frames into trajectories and reports
// their kinematics. Takes no arguments; run it from a directory beside
// trajectory_identification/.
#include <cstdio>
#include <unistd.h>

#include "driver/run.h"

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: trajid\n"
                 "  Takes no arguments. Start it in a working directory that sits beside\n"
                 "  trajectory_identification/ (with input/, output/, output/MTrackJ/ and\n"
                 "  output/debugging/); see README.md.\n");
    return 2;
  }
  trajid::RunConfig config;
  config.console = stdout;
  config.flush_console_lines = isatty(STDOUT_FILENO) != 0;
  config.pause_input = stdin;
  return trajid::run_program(config);
}
