#pragma once
// The descendant search area: an annular sector around the before-last point c0 of a path,
// ahead of its last step c0 -> c1, in which the next point cc must lie.
#include <cstdint>

#include "driver/run_context.h"
#include "tracking/direction_criteria.h"

namespace trajid {

struct DsaInput {
  std::int32_t c0, c1, cc;  // numbers, for the trace
  Point p0, p1, pc;         // positions, pixels
  float Acc_min, Acc_max, ang_search;
};

// Returns 'y' when cc is accepted as the descendant of c1; writes the trace line when
// debugging outputs are on.
char search_DSA(RunContext& run, const DsaInput& in);

}  // namespace trajid
