#pragma once
// What trajid --help says after the options: the run directory, the inputs, the
// parameter file line by line, the outputs, the exit statuses and what to expect.
#include <string>

namespace trajid {

std::string help_text();

}  // namespace trajid
