#pragma once
// The assignment linker: frame by frame, the trajectories alive are linked to the next
// frame's centroids by the assignment of least total cost (sparse_assignment.h), each
// trajectory's cost to a centroid the squared distance from where its motion predicts it,
// in units of how widely the steps spread about that prediction. The motion is measured
// from the centroids (motion_model.h): first from the displacements between successive
// frames against those of random points, then again from the trajectories each linking
// pass makes, until the model settles. A trajectory may miss a few frames, bridged with
// imaginary points on the straight line between its two ends.
//
// Nothing of the search parameters is read: the capacities bound what it writes, and the
// analysed window what it links.
#include <cstdint>
#include <memory>
#include <string>

#include "tracking/identification.h"
#include "tracking/linker.h"
#include "motion/motion_model.h"
#include "tracking/trajectory_sink.h"

namespace trajid {

// The settings of the assignment linker, as its entry of kLinkers lists them.
inline constexpr LinkerSetting kAssignmentSettings[] = {
    {"gaps", "the missed frames a trajectory may bridge", 0, 7, 3},
    {"shortest", "the fewest centroids a trajectory keeps", 2, 100, 3},
};

struct AssignmentOptions {
  std::int32_t max_missed_frames = kAssignmentSettings[0].fallback;  // frames a trajectory may miss in a row
  std::int32_t shortest = kAssignmentSettings[1].fallback;           // points: shorter trajectories are not kept
};

// What the linker measured and how it linked, for the console and the run summary.
struct AssignmentReport {
  PairMeasure pairs;
  TrackMeasure tracks;  // the measure the last pass linked with
  std::int32_t passes = 0;
  std::int64_t trajectories = 0;
  std::string motion;  // "diffusive", "directed" or "mixed", from the persistence
};

void run_assignment_linker(const IdentificationInput& in, TrajectorySink& sink, const IdentificationFiles& files,
                           const AssignmentOptions& options, AssignmentReport& report);

// The linker of kLinkers: the settings in the order of kAssignmentSettings. It shows what it
// measured on the progress console before it links on.
std::unique_ptr<Linker> make_assignment_linker(const LinkerContext& context);

// The kind of motion a persistence describes.
std::string motion_kind(double persistence);

}  // namespace trajid
