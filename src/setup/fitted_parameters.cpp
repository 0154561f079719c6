/*
 * Fits a template's search parameters to detections. The Detection overload narrows x, y and frame
 * to float and int32 columns and hands them to the column overload, which measures the motion,
 * reports it and writes the suggested values into the template's text.
 */
#include "setup/fitted_parameters.h"

#include <cstdint>

namespace trajid {

FittedParameters fit_parameters(const std::vector<Detection>& detections, const ParameterTemplate& params) {
  std::vector<float> x, y;
  std::vector<std::int32_t> frame;
  x.reserve(detections.size());
  y.reserve(detections.size());
  frame.reserve(detections.size());
  for (const Detection& d : detections) {
    x.push_back(static_cast<float>(d.x));
    y.push_back(static_cast<float>(d.y));
    frame.push_back(static_cast<std::int32_t>(d.frame));  // a run has at most 10000001 frames
  }
  return fit_parameters(CentroidColumns{x, y, frame}, params);
}

FittedParameters fit_parameters(const CentroidColumns& centroids, const ParameterTemplate& params) {
  const ParameterSuggestion s = suggest_parameters(centroids, params.params());
  FittedParameters out;
  out.report = suggestion_report(s, SuggestionUse::Written);
  out.text = params.text();
  // This is empty when the chains are too few or the pixel size or frame time is not positive;
  // fitted then stays false.
  if (s.lines.empty()) {
    out.report += "The parameter file keeps the template's search values (lines 16 to 27).\n";
    return out;
  }
  out.text = apply_suggestion(out.text, s);
  out.fitted = true;
  return out;
}

}  // namespace trajid
