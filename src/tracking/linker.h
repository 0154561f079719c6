#pragma once
// The linking seam: a linker turns the loaded centroids into real trajectories and puts
// each into the sink (the real-trajectory store, the claims, the consumer). The run's
// configuration names the linker; make_linker builds it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tracking/identification.h"
#include "tracking/trajectory_sink.h"

namespace trajid {

enum class LinkerKind {
  Tree,     // the tree search: the longest candidate of each progenitor, first among equals
  Refined,  // the tree search choosing the smoothest of the longest, then gap closing
  Assignment,  // frame-to-frame assignment of least cost under the measured motion
};

// The components of the refined linker, each switchable (for a study of what each adds).
struct RefinedOptions {
  // Among the longest candidates of a progenitor, the one with the fewest imaginary
  // points and then the smallest departures from the positions its steps predict.
  bool smoothest = true;
  // A path tries the descendants nearest to the position its last step predicts first
  // (the tree search tries them in the order of their numbers).
  bool nearest = true;
  // After the search, a trajectory is cut where it takes a centroid that departs far from
  // the position its steps predict (and the step after departs as far).
  bool cut = true;
  // After the search, a trajectory's end is joined to a later start that its motion
  // predicts across up to max_missed_frames missed frames.
  bool join = true;
  // After the joining, each trajectory takes up the free centroids its motion predicts:
  // before its start and after its end (across up to max_missed_frames missed frames) and
  // in place of its imaginary points.
  bool extend = true;
  std::int32_t max_missed_frames = 3;
};

struct LinkerChoice {
  LinkerKind kind = LinkerKind::Tree;
  RefinedOptions refined;
};

class Linker {
 public:
  virtual ~Linker() = default;
  // Every search level over the analysed frames; each trajectory goes to the sink.
  virtual void link(const IdentificationInput& in, IdentificationStores& stores, TrajectorySink& sink,
                    const IdentificationFiles& files, bool literal_scan) = 0;
};

std::unique_ptr<Linker> make_linker(const LinkerChoice& choice);

// "tree" or "refined"; nothing for another name.
std::optional<LinkerKind> linker_kind(std::string_view name);

// The refined linker's components from a list such as "nearest=0,smoothest=0,join=0,extend=1,gaps=2" (a study
// switches them through TRAJID_REFINED); throws FatalError for an unknown one.
RefinedOptions refined_options(std::string_view list);

}  // namespace trajid
