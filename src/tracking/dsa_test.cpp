#include "tracking/dsa_test.h"

#include <cmath>

#include "common/compiled_layout.h"
#include "common/out_file.h"

namespace trajid {

namespace {

float distance(Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

float guarded(float side) { return std::fabs(side) < 1e-5f ? 1e-4f : side; }

}  // namespace

char search_DSA(const Params& par, OutFile* trace_file, const DsaInput& in) {
  static constexpr CompiledLayout<
      R"("c0=",I8," : c1=",I8,"  cc=",I8," : dist_0_to_cc=",F8.3," : r_min=",F8.3," r_max=",F8.3," : ang_cand=",F9.4," ang_search=",F9.4)">
      trace;
  static constexpr CompiledLayout<
      R"("c0=",I8," : c1=",I8,"  cc=",I8," : dist_0_to_cc=",F8.3," : r_min=",F8.3," r_max=",F8.3," : ang_cand=",F9.4," ang_search=",F9.4," Found in DSA")">
      trace_found;
  char answer = 'n';
  float r_min = 0.0f;
  float ang_cand = 0.0f;
  const float dist_0_to_1 = distance(in.p0, in.p1);
  const float r_max = (2.0f + in.Acc_max) * dist_0_to_1;
  const float dist_0_to_cc = distance(in.p0, in.pc);
  if (r_max > dist_0_to_cc) {
    r_min = (2.0f - in.Acc_min) * dist_0_to_1;
    if (dist_0_to_cc > r_min) {
      const float d1c = guarded(distance(in.p1, in.pc));
      const float d0c = guarded(dist_0_to_cc);
      const float d01 = guarded(dist_0_to_1);
      const float cosine = (d01 * d01 + d0c * d0c - d1c * d1c) / (2.0f * d0c * d01);
      ang_cand = std::acos(cosine);
      answer = ang_cand < in.ang_search ? 'y' : 'n';
    }
  }
  float slow_distance = 0.0f;
  if (par.distance_to_detect_very_slow_particles > 0.0f && answer == 'n') {
    slow_distance = distance(in.p1, in.pc);
    if (slow_distance < par.distance_to_detect_very_slow_particles) answer = 'y';
  }
  if (par.criteria_on())
    additional_exogenous_criteria(answer, in.p1, in.pc, slow_distance, par.max_distance_between_cent_of_a_traj);
  if (trace_file && answer == 'y')
    trace_file->line(trace_found, in.c0, in.c1, in.cc, dist_0_to_cc, r_min, r_max, ang_cand, in.ang_search);
  else if (trace_file)
    trace_file->line(trace, in.c0, in.c1, in.cc, dist_0_to_cc, r_min, r_max, ang_cand, in.ang_search);
  return answer;
}

}  // namespace trajid
