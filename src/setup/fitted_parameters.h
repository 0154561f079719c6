#pragma once
// The parameter file of a run directory made from data: the template, fitted to the
// recording, with the search parameters measured from the motion of its detections as
// trajid --suggest measures them. Any source of detections (a converted table, a
// detection on images) hands its detections over here.
#include <string>
#include <vector>

#include "setup/detection_table.h"
#include "setup/parameter_suggestion.h"
#include "setup/parameter_template.h"

namespace trajid {

struct FittedParameters {
  std::string text;     // the parameter file
  std::string report;   // the evidence and the values written, or why none were
  bool fitted = false;  // false: too few chains to measure; text holds the template's search values
};

// `params` is the template already fitted to the recording (window, field, capacities).
FittedParameters fit_parameters(const std::vector<Detection>& detections, const ParameterTemplate& params);
// The same from the centroids' columns, for a source that keeps only x, y and frame.
FittedParameters fit_parameters(const CentroidColumns& centroids, const ParameterTemplate& params);

}  // namespace trajid
