#pragma once
// The run parameter file: its lines by position (see data/parameter_lines.h), read line by
// line with its console echo.
#include <string>

#include "data/params.h"

namespace trajid {

class FreeFormReader;
class OutFile;
class Warnings;

// The parameter file is read in three stretches, with its console echo; the run driver
// writes the run-start banner after the first and the memory report and pause after the
// second. What is read as always but most likely not as meant goes to warnings (when
// given): a value line with a further number after its values (a decimal comma), a time
// between frames or a pixel size that is zero or not finite, number_of_columns other
// than 5 or 6.
void read_params_opening(FreeFormReader& in);  // the comment lines before starting_frame
void read_params_capacities(FreeFormReader& in, OutFile& console, Params& par,
                            Warnings* warnings = nullptr);  // starting_frame to MAX_CAND_TRAJ
void read_params_rest(FreeFormReader& in, OutFile& console, Params& par,
                      Warnings* warnings = nullptr);  // the lines after, to the last

// Values for which the search schedule never ends or is undefined, and fits the fit
// storage cannot hold, stop the run here with a message naming the parameter and the
// file by file_path.
void check_params(const Params& par, const std::string& file_path);

}  // namespace trajid
