// The run parameter file: every line with its echo, the memory estimate and the check of
// the values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"
#include "driver/parameter_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  trajid::FreeFormReader in;
  in.open_text(std::string(reinterpret_cast<const char*>(data), size), "parameters.txt");
  trajid::OutFile console, record;
  // Both outputs are discarded; if either cannot be opened, the input is skipped rather than
  // counted as a finding.
  if (!console.open("/dev/null", "console") || !record.open("/dev/null", "record")) return 0;
  trajid::Params par;
  try {
    // The steps run in the file's order, with the memory estimate placed after the capacities are
    // read and before the rest of the lines.
    trajid::read_params_opening(in);
    trajid::read_params_capacities(in, console, par);
    trajid::memory_report(par, console, record);
    trajid::read_params_rest(in, console, par);
    trajid::check_params(par, in.name());
  } catch (const trajid::FatalError& e) {
    // A refused file is acceptable, but its message must pass the length and control-byte check or
    // the target aborts.
    trajid::fuzz::check_message(e.what());
  }
  return 0;
}
