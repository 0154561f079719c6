#pragma once
// The run parameter file: 43 lines by position (see data/parameter_lines.h), read with
// its console echo.
#include <string>

#include "data/params.h"

namespace trajid {

class FreeFormReader;
class OutFile;

// The parameter file is read in three stretches, with its console echo; the run driver
// writes the run-start banner after the first and the memory report and pause after the
// second.
void read_params_opening(FreeFormReader& in);                                  // lines 1, 2
void read_params_capacities(FreeFormReader& in, OutFile& console, Params& par);  // lines 3 to 13
void read_params_rest(FreeFormReader& in, OutFile& console, Params& par);        // lines 14 to 43

// Values for which the search schedule never ends or is undefined, and fits the fit
// storage cannot hold, stop the run here with a message naming the parameter and the
// file by file_path.
void check_params(const Params& par, const std::string& file_path);

}  // namespace trajid
