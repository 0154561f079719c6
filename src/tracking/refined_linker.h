#pragma once
// The refined linker: the tree search, choosing among the longest candidates of a
// progenitor the one that follows its own predicted positions best, and, after the
// search, gap closing (gap_closing.h).
//
// Its trajectories are held back until the joins are decided after the last level: their
// centroids are held through the sink at once, so that the search goes on as the tree
// search would; the cuts release some, the extension holds more; then every trajectory
// is appended to the sink as held and handed to the consumer, in the order its first
// piece was accepted. What is held is the points of the accepted trajectories
// (a centroid number, a position and a frame each): at most every loaded centroid once
// plus the imaginary points, the size of the real-trajectory store it is copied to.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

#include "tracking/linker.h"

namespace trajid {

// The settings of the refined linker, as its entry of kLinkers lists them: its
// components, each switchable (for a study of what each adds).
inline constexpr LinkerSetting kRefinedSettings[] = {
    {"nearest", "each path tries first the descendants nearest to where it leads", 0, 1, 1},
    {"smoothest", "of the longest candidates, the one closest to its own steps", 0, 1, 1},
    {"cut", "a centroid far off the path its steps predict is cut out", 0, 1, 1},
    {"join", "an end joined to a later start its motion predicts", 0, 1, 1},
    {"extend", "the free centroids its motion predicts taken up", 0, 1, 1},
    {"gaps", "the missed frames joining and extending bridge", 0, 50, 3},
};

// The place of the setting `name` in kRefinedSettings (a name it lacks fails the build).
consteval std::size_t refined_setting(std::string_view name) {
  for (std::size_t k = 0; k < std::size(kRefinedSettings); ++k)
    if (kRefinedSettings[k].name == name) return k;
  throw "the refined linker has no such setting";
}

// The components, each at its setting's fallback unless given.
struct RefinedOptions {
  // Among the longest candidates of a progenitor, the one with the fewest imaginary
  // points and then the smallest departures from the positions its steps predict.
  bool smoothest = kRefinedSettings[refined_setting("smoothest")].fallback != 0;
  // A path tries the descendants nearest to the position its last step predicts first
  // (the tree search tries them in the order of their numbers).
  bool nearest = kRefinedSettings[refined_setting("nearest")].fallback != 0;
  // After the search, a trajectory is cut where it takes a centroid that departs far from
  // the position its steps predict (and the step after departs as far).
  bool cut = kRefinedSettings[refined_setting("cut")].fallback != 0;
  // After the search, a trajectory's end is joined to a later start that its motion
  // predicts across up to max_missed_frames missed frames.
  bool join = kRefinedSettings[refined_setting("join")].fallback != 0;
  // After the joining, each trajectory takes up the free centroids its motion predicts:
  // before its start and after its end (across up to max_missed_frames missed frames) and
  // in place of its imaginary points.
  bool extend = kRefinedSettings[refined_setting("extend")].fallback != 0;
  std::int32_t max_missed_frames = kRefinedSettings[refined_setting("gaps")].fallback;
};

// The components from the values of kRefinedSettings, in its order.
RefinedOptions refined_options(std::span<const std::int32_t> settings);
// The components from a list such as "nearest=0,smoothest=0,join=0,extend=1,gaps=2" (a
// study switches them through TRAJID_REFINED); throws FatalError for an unknown one.
RefinedOptions refined_options(std::string_view list);

std::unique_ptr<Linker> make_refined_linker(const LinkerContext& context);

// The smoothest of the longest candidates of the store: the fewest imaginary points, then
// the smallest mean squared departure of each point from the position its two
// predecessors predict; the first among equals. 0 when there is none.
std::int32_t smoothest_longest(const CandidateStore& candidates, const CentroidTable& centroids);

}  // namespace trajid
