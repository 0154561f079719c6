#pragma once
// Search parameters proposed from the centroids of a recording, without running the
// search. The motion is measured on chains of five centroids in five successive frames
// (motion/chain_search.h); the steps, the angles and the changes of step length along
// them give the search velocities, the search angle and the acceleration bounds. The
// chains followed on through the next frames (motion/followed_paths.h) give the
// positions' noise and, with the fit-error model (motion/fit_error.h), the longest
// trajectory and the speed report's count of coefficients.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/params.h"
#include "motion/chain_search.h"
#include "motion/fit_error.h"

namespace trajid {

// One proposed value line: the parameter names and the values in the file's order, and
// the evidence behind them.
struct SuggestedLine {
  int line;                         // line of the parameter file
  std::vector<std::string> values;  // one text per value of the line
  std::string evidence;
};

struct ParameterSuggestion {
  // What was measured.
  std::int64_t progenitors_tried = 0;  // centroids a whose chains were sought
  std::int64_t chains = 0;             // of them, with one clear chain a, b, c, d, e
  std::int64_t ambiguous = 0;          // with two chains fitting about as well
  float search_radius = 0.0f;          // pixels: how far b was sought from a
  float centroids_per_frame = 0.0f;    // median
  // Sorted samples, one per chain a, b, c, d, e, measured from b on (a may be a stray
  // centroid that happens to lie where the particle was): steps |bc| (pixels per frame),
  // the angle at b between b->c and b->d (radians, as the search area test measures it),
  // |bd| / |bc|, and the distance of d from where the step b->c carried on would end
  // (pixels).
  std::vector<float> steps, angles, ratios, kinks;
  // The clear chains followed on beyond their five centroids (to the nearest centroid of
  // each next frame within the chain's allowance): the standard deviation of the
  // positions' noise in x and in y (pixels, from their third differences; 0 when none
  // was followed), and the expected error of the speed report's fit for each trajectory
  // length and count of coefficients they reach, with the pair proposed.
  double noise = 0.0;
  std::vector<FitErrorEstimate> fit_errors;
  FitErrorEstimate fit;

  std::vector<SuggestedLine> lines;  // in file order
};

// Measures the motion of the centroids and proposes the search parameters. par supplies
// the camera set-up (field, pixel size, time between frames, window) and the capacities.
// A recording with too few chains to measure gets no proposal (lines stays empty).
ParameterSuggestion suggest_parameters(const CentroidColumns& centroids, const Params& par);

// What was measured (percentiles, a histogram of the steps) and each proposed line with
// its evidence, for the console: as proposed (--suggest) or as written into a new
// parameter file.
enum class SuggestionUse { Proposed, Written };
std::string suggestion_report(const ParameterSuggestion& s, SuggestionUse use = SuggestionUse::Proposed);

// The text of a parameter file with the values of the proposed lines replaced and every
// other character kept (remarks, blanks, line ends), except that the blanks after the
// values stretch or shrink so that the remark keeps its column (as long as two blanks, or
// the one there was, are left). Throws std::invalid_argument when a
// value line of the file does not hold its values on its own line.
std::string apply_suggestion(std::string_view parameter_file, const ParameterSuggestion& s);

}  // namespace trajid
