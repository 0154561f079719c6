/*
 * Decides whether a centroid cc continues the step c0 -> c1, and bounds where such a centroid can
 * be. search_DSA accepts cc when its distance from p0 lies strictly between r_min and r_max and
 * the angle from the three distances is below ang_search. Failing that, it accepts cc when it lies
 * within the slow-particle distance of p1. The direction criteria may then change the answer, and
 * one trace line records the numbers. dsa_reach gives a disc around that sector, used to narrow
 * the centroids tried.
 */
#include "tracking/dsa_test.h"

#include <algorithm>
#include <cmath>

#include "common/compiled_layout.h"
#include "common/out_file.h"
#include "motion/descendant_cosine.h"

namespace trajid {

namespace {

float distance(Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Disc dsa_reach(Point p0, Point p1, float Acc_min, float Acc_max, float ang_search) {
  const float dx = p1.x - p0.x;
  const float dy = p1.y - p0.y;
  const float d01 = std::sqrt(dx * dx + dy * dy);
  // whole uses r_max exactly as search_DSA computes it, (2 + Acc_max) times the step length. It is
  // the answer for every degenerate case below.
  const Disc whole{p0, (2.0f + Acc_max) * d01};
  const float r_min = (2.0f - Acc_min) * d01;
  if (!(d01 > 1e-3f) || !(ang_search < 1.5f) || !(whole.radius > 0.0f) || !std::isfinite(whole.radius) ||
      !std::isfinite(r_min) || !std::isfinite(p0.x) || !std::isfinite(p0.y))
    return whole;
  // the sector in polar coordinates around p0, the step's direction at angle 0
  const double alpha = std::max(static_cast<double>(ang_search), 0.0) + 1e-2;
  const double r_hi = static_cast<double>(whole.radius) * 1.001 + 1e-3;
  const double r_lo = std::max(static_cast<double>(r_min) * 0.999 - 1e-3, 0.0);
  const double cos_a = std::cos(alpha);
  // a centre on the axis; the farthest points of the sector from it are its corners and
  // the outer arc's middle
  const double c = (r_lo * cos_a + r_hi) / 2.0;
  auto from_centre = [&](double r) { return std::sqrt(std::max(r * r + c * c - 2.0 * r * c * cos_a, 0.0)); };
  const double radius = std::max({r_hi - c, from_centre(r_hi), from_centre(r_lo)});
  const double ux = static_cast<double>(dx) / d01, uy = static_cast<double>(dy) / d01;
  const Point centre{static_cast<float>(p0.x + c * ux), static_cast<float>(p0.y + c * uy)};
  // plus what rounding the centre to 32 bits can move it
  const double rounding = 1e-6 * (std::fabs(static_cast<double>(centre.x)) + std::fabs(static_cast<double>(centre.y)));
  // A sector whose disc is no smaller than the whole one gains nothing, so whole is returned.
  if (!(radius + rounding < static_cast<double>(whole.radius))) return whole;
  return {centre, static_cast<float>(radius + rounding + 1e-3)};
}

bool search_DSA(const Params& par, OutFile* trace_file, const DsaInput& in) {
  static constexpr CompiledLayout<
      R"("c0=",I8," : c1=",I8,"  cc=",I8," : dist_0_to_cc=",F8.3," : r_min=",F8.3," r_max=",F8.3," : ang_cand=",F9.4," ang_search=",F9.4)">
      trace;
  static constexpr CompiledLayout<
      R"("c0=",I8," : c1=",I8,"  cc=",I8," : dist_0_to_cc=",F8.3," : r_min=",F8.3," r_max=",F8.3," : ang_cand=",F9.4," ang_search=",F9.4," Found in DSA")">
      trace_found;
  bool answer = false;
  float r_min = 0.0f;
  float ang_cand = 0.0f;
  const float dist_0_to_1 = distance(in.p0, in.p1);
  const float r_max = (2.0f + in.Acc_max) * dist_0_to_1;
  const float dist_0_to_cc = distance(in.p0, in.pc);
  // When a distance test fails, r_min or ang_cand is left at 0, and the trace shows that 0.
  if (r_max > dist_0_to_cc) {
    r_min = (2.0f - in.Acc_min) * dist_0_to_1;
    if (dist_0_to_cc > r_min) {
      ang_cand = std::acos(descendant_cosine(dist_0_to_1, dist_0_to_cc, distance(in.p1, in.pc)));
      answer = ang_cand < in.ang_search;
    }
  }
  // the c1-cc distance, measured only by the slow-particle rule (0 when it did not run)
  float dist_1_to_cc = 0.0f;
  // The slow-particle rule only rescues a rejection. For a step already accepted, dist_1_to_cc
  // stays 0, and the band rules see that 0.
  if (par.distance_to_detect_very_slow_particles > 0.0f && !answer) {
    dist_1_to_cc = distance(in.p1, in.pc);
    if (dist_1_to_cc < par.distance_to_detect_very_slow_particles) answer = true;
  }
  if (par.criteria_on())
    additional_exogenous_criteria(answer, in.p1, in.pc, dist_1_to_cc, par.max_distance_between_cent_of_a_traj);
  if (trace_file && answer)
    trace_file->line(trace_found, in.c0, in.c1, in.cc, dist_0_to_cc, r_min, r_max, ang_cand, in.ang_search);
  else if (trace_file)
    trace_file->line(trace, in.c0, in.c1, in.cc, dist_0_to_cc, r_min, r_max, ang_cand, in.ang_search);
  return answer;
}

}  // namespace trajid
