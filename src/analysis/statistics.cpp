#include "analysis/statistics.h"

namespace trajid {

void speed_statistics(RunContext& run) { (void)run; }

}  // namespace trajid
