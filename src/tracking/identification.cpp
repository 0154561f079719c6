#include "tracking/identification.h"

namespace trajid {

void run_identification(RunContext& run) { (void)run; }

}  // namespace trajid
