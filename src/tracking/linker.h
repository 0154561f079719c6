#pragma once
// The linking seam: a linker turns the loaded centroids into real trajectories and puts
// each into the sink (the real-trajectory store, the claims, the consumer). Every linker
// is one entry of kLinkers: its name (--linker NAME), its help, its settings and the
// function that makes it. The command line, the help, the run summary and the tests all
// take the linkers from there.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tracking/identification.h"
#include "tracking/trajectory_sink.h"

namespace trajid {

// What a linker measured of the recording's motion before it linked (nothing for the
// tree search): each value by name, and a word for the kind of motion.
struct LinkerMeasure {
  std::string motion;
  std::vector<std::pair<std::string, double>> values;
};

class Linker {
 public:
  virtual ~Linker() = default;
  // Links the loaded centroids; each trajectory goes to the sink.
  virtual void link(const IdentificationInput& in, TrajectorySink& sink) = 0;
  // What it measured, after link.
  virtual LinkerMeasure measured() const { return {}; }
};

// A whole-number setting of a linker, from lowest to highest; `fallback` when not given.
struct LinkerSetting {
  std::string_view name;
  std::string_view help;
  std::int32_t lowest, highest, fallback;
};

// What a linker is made from: what the tree search needs (for a linker that runs it), and
// the values of the linker's settings, one per setting of its entry, in that order (they
// last only while it is made).
struct LinkerContext {
  const TreeSearchSetup& search;
  std::span<const std::int32_t> settings;
};

struct LinkerKind {
  std::string_view name;  // --linker NAME; the run summary names it so
  std::string_view help;  // what --help says of it
  std::span<const LinkerSetting> settings;
  std::unique_ptr<Linker> (*make)(const LinkerContext& context);
};

// Every linker; the first is the default.
extern const std::span<const LinkerKind> kLinkers;

// The entry named `name`; null for another name.
const LinkerKind* find_linker(std::string_view name);

// A linker and the values of its settings (empty: every one at its fallback).
struct LinkerChoice {
  const LinkerKind* kind = &kLinkers.front();
  std::vector<std::int32_t> settings;
};

// The linker named `name` with the settings of a list such as "join=0,gaps=2" (each
// setting not in the list at its fallback); throws FatalError for an unknown linker or
// setting, or a value out of its range.
LinkerChoice linker_choice(std::string_view name, std::string_view list = {});

// The values of `settings` from a list such as "join=0,gaps=2", each one not in the list
// at its fallback; throws FatalError, naming `linker`, for an unknown setting or a value
// out of its range.
std::vector<std::int32_t> read_settings(std::string_view linker, std::span<const LinkerSetting> settings,
                                        std::string_view list);

// The value of every setting of the choice, in the order of its entry.
std::vector<std::int32_t> settings_of(const LinkerChoice& choice);

std::unique_ptr<Linker> make_linker(const LinkerChoice& choice, const TreeSearchSetup& search);

// The environment variable that gives the settings of a linker for a study: TRAJID_ and
// its name in capitals (TRAJID_REFINED).
std::string settings_variable(const LinkerKind& kind);

}  // namespace trajid
