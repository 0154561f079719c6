// trajid: links particle centroids of successive frames into trajectories and reports
// their kinematics. Takes no arguments; run it from a directory beside
// trajectory_identification/.
#include <cstdio>
#include <memory>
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
  auto run = std::make_unique<trajid::RunContext>();
  run->files.console.attach(stdout, isatty(STDOUT_FILENO) != 0);
  return trajid::run_program(*run, stdin);
}
