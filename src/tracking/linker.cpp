#include "tracking/linker.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "common/fatal.h"
#include "tracking/assignment_linker.h"
#include "tracking/refined_linker.h"

namespace trajid {

namespace {

class TreeLinker : public Linker {
 public:
  void link(const IdentificationInput& in, IdentificationStores& stores, TrajectorySink& sink,
            const IdentificationFiles& files, bool literal_scan) override {
    run_identification(in, stores, sink, files, literal_scan);
  }
};

class Refined : public Linker {
 public:
  explicit Refined(const RefinedOptions& options) : options_(options) {}
  void link(const IdentificationInput& in, IdentificationStores& stores, TrajectorySink& sink,
            const IdentificationFiles& files, bool literal_scan) override {
    run_refined_linker(in, stores, sink, files, literal_scan, options_);
  }

 private:
  RefinedOptions options_;
};

class Assignment : public Linker {
 public:
  void link(const IdentificationInput& in, IdentificationStores&, TrajectorySink& sink,
            const IdentificationFiles& files, bool) override {
    AssignmentReport report;
    run_assignment_linker(in, sink, files, AssignmentOptions{}, report);
    if (std::getenv("TRAJID_ASSIGNMENT_REPORT")) {
      const LinkModel& m = report.tracks.model;
      std::fprintf(stderr,
                   "pairs: spacing %.3f step95 %.3f step99 %.3f explained %.3f drift %.3f %.3f (%lld)\n"
                   "model after %d passes: %s order %d persistence %.3f sigma_track %.3f sigma_start %.3f drift "
                   "cells %d mean %.3f %.3f noise %.3f step median %.3f links %lld; trajectories %lld\n",
                   report.pairs.spacing, report.pairs.step95, report.pairs.step99, report.pairs.explained,
                   report.pairs.drift.x, report.pairs.drift.y, static_cast<long long>(report.pairs.centroids),
                   report.passes, report.motion.c_str(), m.order, m.persistence(), m.sigma_track(),
                   m.sigma_start, m.drift.cells(), m.drift.mean().x, m.drift.mean().y, report.tracks.noise,
                   report.tracks.step_median, static_cast<long long>(report.tracks.links),
                   static_cast<long long>(report.trajectories));
      std::fprintf(stderr, "  growth%s", m.growth_measured ? "" : " (not measured)");
      for (double g : m.growth) std::fprintf(stderr, " %.2f", g);
      std::fprintf(stderr, "\n");
      for (int j = 1; j <= m.order; ++j) {
        std::fprintf(stderr, "  order %d sigma %.3f weights", j, m.sigma(j));
        for (int i = 0; i < j; ++i) std::fprintf(stderr, " %.3f", m.weights[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)]);
        std::fprintf(stderr, "\n");
      }
    }
  }
};

}  // namespace

std::unique_ptr<Linker> make_linker(const LinkerChoice& choice) {
  switch (choice.kind) {
    case LinkerKind::Tree: return std::make_unique<TreeLinker>();
    case LinkerKind::Refined: return std::make_unique<Refined>(choice.refined);
    case LinkerKind::Assignment: return std::make_unique<Assignment>();
  }
  fatal("internal error: unknown linker");
}

std::optional<LinkerKind> linker_kind(std::string_view name) {
  if (name == "tree") return LinkerKind::Tree;
  if (name == "refined") return LinkerKind::Refined;
  if (name == "assignment") return LinkerKind::Assignment;
  return std::nullopt;
}

RefinedOptions refined_options(std::string_view list) {
  RefinedOptions o;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    const std::string_view text = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool number = error == std::errc{} && end == text.data() + text.size() && !text.empty();
    if (name == "smoothest" && number && (value == 0 || value == 1))
      o.smoothest = value == 1;
    else if (name == "nearest" && number && (value == 0 || value == 1))
      o.nearest = value == 1;
    else if (name == "cut" && number && (value == 0 || value == 1))
      o.cut = value == 1;
    else if (name == "join" && number && (value == 0 || value == 1))
      o.join = value == 1;
    else if (name == "extend" && number && (value == 0 || value == 1))
      o.extend = value == 1;
    else if (name == "gaps" && number && value >= 0 && value <= 50)
      o.max_missed_frames = value;
    else
      fatal("refined linker: unknown component setting '" + std::string(item) +
            "' (nearest=0|1, smoothest=0|1, cut=0|1, join=0|1, extend=0|1, gaps=0..50)");
  }
  return o;
}

}  // namespace trajid
