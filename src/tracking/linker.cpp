/*
 * Holds the table of linkers and turns a name and a comma-separated settings list into a choice.
 * find_linker matches the name exactly. read_settings starts every value at its fallback and
 * overwrites those the list names. make_linker rebuilds the values from the choice and passes them
 * to the entry's make function. An unknown name, a malformed item or an out-of-range value ends in
 * fatal, and the message lists the accepted ranges.
 */
#include "tracking/linker.h"

#include <cctype>
#include <charconv>

#include "common/fatal.h"
#include "tracking/assignment_linker.h"
#include "tracking/refined_linker.h"
#include "tracking/tree_linker.h"

namespace trajid {

namespace {

// The tree entry has an empty settings span, so its list may hold only commas; any named item is
// rejected.
constexpr LinkerKind kLinkerTable[] = {
    {"tree", "the longest candidate of each starting centroid, first among equals", {}, make_tree_linker},
    {"refined", "the smoothest of the longest, then trajectories joined across up to 3 missed frames",
     kRefinedSettings, make_refined_linker},
    {"assignment",
     "each frame's centroids assigned to the trajectories at least total cost, under the motion measured from "
     "the centroids (diffusive, drifting, slow or directed alike); the search parameters are not used",
     kAssignmentSettings, make_assignment_linker},
};

// "nearest=0|1, gaps=0..50": what each setting takes.
std::string setting_ranges(std::span<const LinkerSetting> settings) {
  if (settings.empty()) return "it has none";
  std::string out;
  for (const LinkerSetting& s : settings) {
    if (!out.empty()) out += ", ";
    // Only a range of width exactly one is printed with "|": 0 to 1 gives "nearest=0|1", while 0
    // to 2 gives "0..2".
    out += std::string(s.name) + "=" + std::to_string(s.lowest) + (s.highest - s.lowest == 1 ? "|" : "..") +
           std::to_string(s.highest);
  }
  return out;
}

}  // namespace

const std::span<const LinkerKind> kLinkers = kLinkerTable;

const LinkerKind* find_linker(std::string_view name) {
  for (const LinkerKind& kind : kLinkers)
    if (kind.name == name) return &kind;
  return nullptr;
}

std::vector<std::int32_t> read_settings(std::string_view linker, std::span<const LinkerSetting> settings,
                                        std::string_view list) {
  std::vector<std::int32_t> values;
  for (const LinkerSetting& s : settings) values.push_back(s.fallback);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    // Empty items, from ",," or a trailing comma, are skipped. A later item for the same setting
    // overwrites an earlier one, so "gaps=2,gaps=4" leaves 4.
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    const std::string_view text = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An item without '=' has empty text and fails, as does "gaps=3x", since from_chars must use
    // all the text. A leading minus parses, and "gaps=-1" is then rejected by the range check.
    const bool number = error == std::errc{} && end == text.data() + text.size() && !text.empty();
    std::size_t k = 0;
    while (k < settings.size() && settings[k].name != name) ++k;
    if (k == settings.size() || !number || value < settings[k].lowest || value > settings[k].highest)
      fatal(std::string(linker) + " linker: unknown setting '" + std::string(item) + "' (" + setting_ranges(settings) +
            ")");
    values[k] = value;
  }
  return values;
}

LinkerChoice linker_choice(std::string_view name, std::string_view list) {
  const LinkerKind* kind = find_linker(name);
  if (!kind) fatal("unknown linker '" + std::string(name) + "'");
  return {kind, read_settings(kind->name, kind->settings, list)};
}

std::vector<std::int32_t> settings_of(const LinkerChoice& choice) {
  // An empty vector stands for all fallbacks, which read_settings returns in entry order when
  // given an empty list.
  if (choice.settings.empty()) return read_settings(choice.kind->name, choice.kind->settings, {});
  // The make functions index the values by setting position, so any other count would misalign
  // them.
  if (choice.settings.size() != choice.kind->settings.size())
    fatal("internal error: " + std::to_string(choice.settings.size()) + " settings for the " +
          std::string(choice.kind->name) + " linker");
  return choice.settings;
}

std::unique_ptr<Linker> make_linker(const LinkerChoice& choice, const TreeSearchSetup& search) {
  const std::vector<std::int32_t> settings = settings_of(choice);
  // LinkerContext only spans this local vector, so the made linker must copy the values it needs,
  // as refined_options does into RefinedOptions.
  return choice.kind->make({search, settings});
}

std::string settings_variable(const LinkerKind& kind) {
  std::string name = "TRAJID_";
  // Each char is cast to unsigned char first, since toupper is undefined for negative values other
  // than EOF.
  for (const char c : kind.name) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace trajid
