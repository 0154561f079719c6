#pragma once
// The command line of trajid: what to do, and the run configuration the options give.
#include <string>

#include "driver/run.h"
#include "setup/run_directory.h"
#include "suggest_command.h"

namespace trajid {

struct CommandLine {
  enum class Action { Run, Init, Suggest, Exit };
  Action action = Action::Run;
  int exit_status = 0;  // Action::Exit: after --help or --version (0) or a usage error (2)
  RunConfig config;     // Action::Run
  InitRequest init;     // Action::Init
  SuggestRequest suggest;  // Action::Suggest
};

// Parses the options; --help and --version are printed to standard output, a usage error
// with the usage to standard error.
CommandLine parse_command_line(int argc, char** argv);

}  // namespace trajid
