#pragma once
#include "driver/run_context.h"

namespace trajid {

// All search levels over the analysed frames; every accepted real trajectory is analysed
// and written at once.
void run_identification(RunContext& run);

}  // namespace trajid
