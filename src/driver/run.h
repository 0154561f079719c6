#pragma once
#include <cstdio>

#include "driver/run_context.h"

namespace trajid {

// One run from the opening of the file set to the final timing line. Relative paths are
// taken from the working directory. The pause reads a line from pause_input (none: no
// wait). Ends early only by throwing FatalError; files stay open in run.files for the
// caller to close.
void run_trajid(RunContext& run, std::FILE* pause_input);

// The program: runs, closes every file, and reports a fatal error on standard error.
// Returns the exit status.
int run_program(RunContext& run, std::FILE* pause_input);

}  // namespace trajid
