#include "tracking/tree_growing.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/interrupt.h"
#include "common/out_file.h"
#include "common/table_text.h"
#include "motion/next_position.h"
#include "tracking/dsa_test.h"

namespace trajid {

namespace {

// How the path reached its current end, as the trace shows it.
enum class Direction : std::int32_t {
  Forward = 1,     // a descendant was accepted
  StepBack = -1,   // the path stepped back to try the next centroid of a frame
  Imaginary = -2,  // an imaginary centroid bridged a frame without a match
};

// The states of the grower; each is one named step below.
enum class Step { Search, Accept, NoDescendant, Imaginary, TerminalPoint, AfterStore, StepBack, End };

constexpr CompiledLayout<
    R"("     tree growing: c0=",I8,"  c1=",I8,"  cc=",I8,":    direction=",I4,"  status_centroid(cc)=",I4)">
    tree_growing_line;
constexpr CompiledLayout<
    R"("After setup for next search time along candidate trajectory",":  tt=",I5,3X,"t=",I5,4X,"c0=",I5,4X,"c1=",I5,4X,"cc=",I5)">
    after_setup_line;
constexpr CompiledLayout<
    R"("Candidate trajectory length",I5," exceeds max_length_real_traj=",I4," so go to 211")">
    length_line;
constexpr CompiledLayout<R"("Add ci=",I8," at ",F10.5," S")"> imaginary_line;

class TreeGrower {
 public:
  TreeGrower(Search& search, std::int32_t p, std::int32_t first_desc)
      : s_(search),
        cands_(search.candidates),
        trace_(search.trace()),
        p_(p),
        first_desc_(first_desc),
        c0_(p),
        c1_(first_desc),
        t_(static_cast<std::int64_t>(search.scan_frame) + 2),
        tree_(search.trees_grown++) {}

  void grow() {
    s_.path.clear_start();
    p0_ = point(c0_);
    p1_ = point(c1_);
    Step step = Step::End;
    if (!s_.frames.range(t_).empty()) {
      cc_ = s_.frames.range(t_).first;
      step = Step::Search;
    }
    while (step != Step::End) {
      check_interrupt();  // a tree can take long
      step = next(step);
    }
    cands_.restart_imaginary_numbers();
  }

 private:
  Step next(Step step) {
    switch (step) {
      case Step::Search:
        return search_descendant();
      case Step::Accept:
        return accept_descendant();
      case Step::NoDescendant:
        return no_descendant();
      case Step::Imaginary:
        return add_imaginary();
      case Step::TerminalPoint:
        return terminal_point();
      case Step::AfterStore:
        return tt_ == 3 ? Step::End : Step::StepBack;
      case Step::StepBack:
        return step_back();
      case Step::End:
        break;
    }
    return Step::End;
  }

  Point point(std::int32_t c) const { return cands_.point(s_.centroids, c); }
  bool long_enough() const { return t_ - s_.scan_frame >= s_.level.min_length_real_traj; }
  // Stores positions 1..tt-1 as a candidate; false when the limit of candidates per
  // progenitor is passed.
  bool store() { return cands_.store_path(s_.limits, p_, first_desc_, s_.path.cc_at, tt_ - 1); }
  void reduce_for_frame() {
    if (s_.par.concentration_reduction_on()) reduce_for_concentration(s_.par, s_.coverage, s_.level, t_);
  }

  void record_position(std::int32_t accepted) {
    s_.path.ensure(tt_);
    const auto k = static_cast<std::size_t>(tt_);
    s_.path.c0_at[k] = c0_;
    s_.path.c1_at[k] = c1_;
    s_.path.cc_at[k] = accepted;
    s_.path.key_at[k] = cc_key_;
    s_.path.p0_at[k] = p0_;
    s_.path.p1_at[k] = p1_;
  }
  void advance(std::int32_t accepted, Point at) {
    record_position(accepted);
    c0_ = c1_;
    c1_ = accepted;
    p0_ = p1_;
    p1_ = at;
    tt_ += 1;
    t_ += 1;
    cc_ = s_.frames.range(t_).first;
    cursor_key_ = -std::numeric_limits<double>::infinity();
  }
  // Goes back to the recorded ends of position tt. A loaded centroid lies where it was
  // recorded; an imaginary one (its number reused by a later tree) is looked up again.
  void restore_position() {
    s_.path.ensure(tt_);
    const auto k = static_cast<std::size_t>(tt_);
    c0_ = s_.path.c0_at[k];
    c1_ = s_.path.c1_at[k];
    p0_ = c0_ > 0 ? s_.path.p0_at[k] : point(c0_);
    p1_ = c1_ > 0 ? s_.path.p1_at[k] : point(c1_);
  }
  // An imaginary end inside the field (a loaded centroid is free or claimed, never
  // imaginary, so its status need not be looked up).
  bool imaginary_end() const { return c1_ < 0 && cands_.status(s_.status, c1_) == STATUS_IMAGINARY; }

  // Offers the centroids of frame t from cc on to the DSA test; the first accepted one
  // extends the path.
  Step search_descendant() {
    const Point p0 = p0_;
    const Point p1 = p1_;
    reduce_for_frame();
    if (!s_.scan.literal()) return search_indexed(p0, p1);
    if (s_.nearest_first) return search_nearest_literal(p0, p1);
    s_.scan.candidates(t_, cc_, reach(p0, p1), s_.descendants);
    for (const std::int32_t cc : s_.descendants) {
      if (trace_) trace_->line(tree_growing_line, c0_, c1_, cc, static_cast<std::int32_t>(direction_), s_.status(cc));
      if (s_.status.claimed(cc)) continue;
      reduce_for_frame();
      const Point at = s_.centroids.point(cc);
      if (dsa(p0, p1, cc, at)) {
        cc_ = cc;
        cc_point_ = at;
        return Step::Accept;
      }
    }
    return Step::NoDescendant;
  }

  // The same search over the free centroids the index offers (no trace is written): the
  // accepted one is the smallest number from cc on that passes, found in one pass. The
  // offers of a position are kept for the steps back to it.
  Step search_indexed(Point p0, Point p1) {
    s_.path.ensure(tt_);
    const auto position = static_cast<std::size_t>(tt_);
    if (s_.node_offers.size() <= position) s_.node_offers.resize(s_.path.c0_at.size());
    NodeOffers& node = s_.node_offers[position];
    if (node.tree != tree_ || node.t != t_ || node.c0 != c0_ || node.c1 != c1_) {
      node.tree = tree_;
      node.t = t_;
      node.c0 = c0_;
      node.c1 = c1_;
      s_.scan.offers(t_, reach(p0, p1), node.offers);
    }
    if (s_.nearest_first) return choose_nearest(p0, p1, node.offers);
    std::int32_t best = 0;
    Point best_at{};
    for (const Offer& o : node.offers) {
      if (o.number < cc_ || (best != 0 && o.number > best)) continue;
      if (dsa(p0, p1, o.number, o.at)) {
        best = o.number;
        best_at = o.at;
      }
    }
    if (best == 0) return Step::NoDescendant;
    cc_ = best;
    cc_point_ = best_at;
    return Step::Accept;
  }

  // Nearest first: of the offers after the cursor in the order of their distance from the
  // position the last step predicts (then their numbers), the first the DSA test accepts.
  Step choose_nearest(Point p0, Point p1, const std::vector<Offer>& offers) {
    std::int32_t best = 0;
    double best_key = std::numeric_limits<double>::infinity();
    Point best_at{};
    for (const Offer& o : offers) {
      const double key = departure_squared(p0, p1, o.at);
      if (key < cursor_key_ || (key == cursor_key_ && o.number < cc_)) continue;  // tried before
      if (best != 0 && (key > best_key || (key == best_key && o.number > best))) continue;
      if (dsa(p0, p1, o.number, o.at)) {
        best = o.number;
        best_key = key;
        best_at = o.at;
      }
    }
    if (best == 0) return Step::NoDescendant;
    cc_ = best;
    cc_key_ = best_key;
    cc_point_ = best_at;
    return Step::Accept;
  }

  // The same over every free centroid of the frame (the literal scan).
  Step search_nearest_literal(Point p0, Point p1) {
    s_.scan.candidates(t_, s_.frames.range(t_).first, reach(p0, p1), s_.descendants);
    literal_offers_.clear();
    for (const std::int32_t cc : s_.descendants) {
      if (trace_) trace_->line(tree_growing_line, c0_, c1_, cc, static_cast<std::int32_t>(direction_), s_.status(cc));
      if (!s_.status.claimed(cc)) literal_offers_.push_back({cc, s_.centroids.point(cc)});
    }
    return choose_nearest(p0, p1, literal_offers_);
  }

  // The regions the DSA test can accept in: its search area, and the slow-particle disc.
  std::span<const Disc> reach(Point p0, Point p1) {
    s_.discs.clear();
    s_.discs.push_back(dsa_reach(p0, p1, s_.level.Acc_min, s_.level.Acc_max, s_.level.search_angle));
    if (s_.par.distance_to_detect_very_slow_particles > 0.0f)
      s_.discs.push_back(slow_particle_reach(p1, s_.par.distance_to_detect_very_slow_particles));
    return s_.discs;
  }

  bool dsa(Point p0, Point p1, std::int32_t cc, Point pc) const {
    const DsaInput in{c0_, c1_, cc, p0, p1, pc, s_.level.Acc_min, s_.level.Acc_max, s_.level.search_angle};
    return search_DSA(s_.par, trace_, in);
  }

  Step accept_descendant() {
    if (direction_ != Direction::Forward) direction_ = Direction::Forward;
    const std::int32_t max_length = s_.level.max_length_real_traj;
    if (trace_ && tt_ > max_length) trace_->line(length_line, tt_, max_length);
    if (tt_ >= max_length) return Step::NoDescendant;
    advance(cc_, cc_point_);
    if (trace_) trace_->line(after_setup_line, tt_, static_cast<long long>(t_), c0_, c1_, cc_);
    return Step::Search;
  }

  Step no_descendant() {
    if (direction_ == Direction::Imaginary) return Step::TerminalPoint;
    if (tt_ < 4) {
      if (direction_ == Direction::Forward && long_enough()) store();
      return Step::End;
    }
    if (direction_ == Direction::StepBack) return Step::StepBack;
    if (imaginary_end()) return long_enough() && !store() ? Step::End : Step::StepBack;
    return Step::Imaginary;
  }

  // Repeats the last step into the next frame.
  Step add_imaginary() {
    if (cands_.imag_counter <= -kImaginaryCentroidRows) too_many_imaginary();
    const auto [x, y] = predict_next(p0_, p1_);
    const bool outside = x < 0.0f || x > s_.par.x_pixels || y < 0.0f || y > s_.par.y_pixels;
    const std::int32_t ci = cands_.add_imaginary({x, y}, cands_.frame(s_.centroids, c1_) + 1, outside ? STATUS_IMAGINARY_OUT : STATUS_IMAGINARY);
    direction_ = Direction::Imaginary;
    cc_ = ci;
    if (s_.files.trace) s_.files.trace->imaginary.line(imaginary_line, ci, 0.0f);
    if (outside) {
      if (!long_enough()) return Step::StepBack;
      return store() ? Step::AfterStore : Step::End;
    }
    if (tt_ < s_.level.max_length_real_traj) {
      advance(ci, {x, y});
      return Step::Search;
    }
    return Step::TerminalPoint;
  }

  // The tree has used up the numbers of imaginary centroids: no path is stored that could
  // end it, and every dead end adds one. Named with what bounds a tree.
  [[noreturn]] void too_many_imaginary() const {
    const SearchLevel& l = s_.level;
    const Params& par = s_.par;
    auto real = [](float v) {
      std::string s;
      append_real(s, v);
      return s;
    };
    auto pair = [](std::int32_t a, std::int32_t b) { return std::to_string(a) + ", " + std::to_string(b); };
    fatal("the candidate tree of progenitor centroid " + std::to_string(p_) + " of frame " +
          std::to_string(s_.scan_frame) + " (first descendant " + std::to_string(first_desc_) +
          ") would number more than " + std::to_string(kImaginaryCentroidRows) +
          " temporary imaginary centroids; the search exploded at centroid " + std::to_string(c1_) + " of frame " +
          std::to_string(cands_.frame(s_.centroids, c1_)) + " (search velocity " + real(l.Vsearch) +
          " m/s). A tree ends at its first stored path after max_no_of_cand_traj_allowed (" +
          std::to_string(par.max_no_of_cand_traj_allowed) + ") candidates; paths shorter than min_length_real_traj (" +
          std::to_string(l.min_length_real_traj) + " at this level) are not stored and max_length_real_traj (" +
          std::to_string(l.max_length_real_traj) + ") bounds their length: lower min_traj_length_start, " +
          "min_traj_length_end (" + pair(par.min_traj_length_start, par.min_traj_length_end) +
          ") or max_traj_length_start, max_traj_length_end (" +
          pair(par.max_traj_length_start, par.max_traj_length_end) +
          "), or narrow the descendant search area (search_angle_start/end, Acc_min_start/end, Acc_max_start/end, " +
          "distance_to_detect_very_slow_particles = " + real(par.distance_to_detect_very_slow_particles) + ")");
  }

  // The path ends one position back: store it when long enough.
  Step terminal_point() {
    t_ -= 1;
    tt_ -= 1;
    restore_position();
    return long_enough() && !store() ? Step::End : Step::AfterStore;
  }

  // Back to the frame before (two frames before an imaginary end) to try the next centroid.
  Step step_back() {
    const std::int32_t back = imaginary_end() ? 2 : 1;
    t_ -= back;
    tt_ -= back;
    direction_ = Direction::StepBack;
    restore_position();
    cc_ = s_.path.cc_at[static_cast<std::size_t>(tt_)] + 1;
    cursor_key_ = s_.path.key_at[static_cast<std::size_t>(tt_)];
    return Step::Search;
  }

  Search& s_;
  CandidateStore& cands_;
  OutFile* trace_;
  // the grower's registers, named as the trace lines name them
  const std::int32_t p_, first_desc_;
  std::int32_t c0_, c1_, cc_ = 0;
  // where c0_ and c1_ lie, and the descendant last accepted
  Point p0_{}, p1_{}, cc_point_{};
  // Nearest first: where the descendant accepted last lies from the predicted position
  // (squared), and where the next search of the frame resumes in that order.
  double cc_key_ = 0.0;
  double cursor_key_ = -std::numeric_limits<double>::infinity();
  std::vector<Offer> literal_offers_;
  std::int32_t tt_ = 3;  // position being filled
  std::int64_t t_;       // frame being searched
  Direction direction_ = Direction::Forward;
  const std::int64_t tree_;  // numbers the trees of the run: offers kept for another tree are stale
};

}  // namespace

void grow_tree(Search& search, std::int32_t p, std::int32_t first_desc) { TreeGrower(search, p, first_desc).grow(); }

}  // namespace trajid
