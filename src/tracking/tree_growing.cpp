#include "tracking/tree_growing.h"

#include <cmath>
#include <string>

#include "common/layout.h"
#include "tracking/dsa_test.h"

namespace trajid {

namespace {

enum class Step { Search, Accept, NoDescendant, Imaginary, TerminalPoint, AfterStore, StepBack, End };

// The grower's registers, named as the trace lines name them.
struct Tree {
  std::int32_t p, first_desc;
  std::int32_t c0, c1, cc;
  std::int32_t tt;  // position being filled
  std::int64_t t;   // frame being searched
  std::int32_t direction;
};

// Stores positions 1..tt-1 as a candidate. False when the limit of candidates per
// progenitor is passed: the tree then ends.
bool store_candidate(RunContext& run, Search& search, const Tree& tr) {
  Store& st = run.st;
  if (run.cand_traj_count > run.par.max_no_of_cand_traj_allowed) return false;
  const std::int32_t n = run.cand_traj_count + 1;
  const std::int32_t length = tr.tt - 1;
  if (n > run.par.MAX_CAND_TRAJ)
    fatal("more than MAX_CAND_TRAJ = " + std::to_string(run.par.MAX_CAND_TRAJ) +
          " candidate trajectories for one progenitor; raise MAX_CAND_TRAJ");
  if (static_cast<std::int64_t>(length) > static_cast<std::int64_t>(run.par.MAX_TRAJ_LENGTH) + 10)
    fatal("a candidate trajectory of " + std::to_string(length) + " points exceeds MAX_TRAJ_LENGTH + 10 = " +
          std::to_string(static_cast<std::int64_t>(run.par.MAX_TRAJ_LENGTH) + 10) + "; raise MAX_TRAJ_LENGTH");
  run.cand_traj_count = n;
  st.cand_traj_length(n) = length;
  st.cand_traj(n, 1) = tr.p;
  st.cand_traj(n, 2) = tr.first_desc;
  CandidateImaginaries& ci = search.cand_imag;
  if (ci.first.size() <= static_cast<std::size_t>(n)) ci.first.resize(static_cast<std::size_t>(n) + 1);
  ci.first[static_cast<std::size_t>(n)] = static_cast<std::int64_t>(ci.x.size());
  for (std::int32_t k = 3; k <= length; ++k) {
    const std::int32_t c = search.path.cc_at[static_cast<std::size_t>(k)];
    st.cand_traj(n, k) = c;
    if (c < 0) {
      const Point pt = tree_point(st, c);
      ci.x.push_back(pt.x);
      ci.y.push_back(pt.y);
      ci.frame.push_back(tree_frame(st, c));
    }
  }
  return true;
}

void record_position(Search& search, const Tree& tr, std::int32_t accepted) {
  PathRecord& path = search.path;
  path.ensure(tr.tt);
  const auto k = static_cast<std::size_t>(tr.tt);
  path.c0_at[k] = tr.c0;
  path.c1_at[k] = tr.c1;
  path.cc_at[k] = accepted;
}

}  // namespace

void grow_tree(RunContext& run, Search& search, std::int32_t p, std::int32_t first_desc) {
  static const Layout tree_growing_line(
      R"("     tree growing: c0=",I8,"  c1=",I8,"  cc=",I8,":    direction=",I4,"  status_centroid(cc)=",I4)");
  static const Layout after_setup_line(
      R"("After setup for next search time along candidate trajectory",":  tt=",I5,3X,"t=",I5,4X,"c0=",I5,4X,"c1=",I5,4X,"cc=",I5)");
  static const Layout length_line(
      R"("Candidate trajectory length",I5," exceeds max_length_real_traj=",I4," so go to 211")");
  static const Layout imaginary_line(R"("Add ci=",I8," at ",F10.5," S")");

  Store& st = run.st;
  const Params& par = run.par;
  const bool debug = par.debug_on();
  SearchLevel& level = search.level;
  PathRecord& path = search.path;
  const std::int32_t scan_frame = search.scan_frame;

  path.clear_start();
  Tree tr{p, first_desc, p, first_desc, 0, 3, static_cast<std::int64_t>(scan_frame) + 2, 1};
  Step step = Step::End;
  if (!frame_range(st, tr.t).empty()) {
    tr.cc = frame_range(st, tr.t).first;
    step = Step::Search;
  }

  auto long_enough = [&] { return tr.t - scan_frame >= level.min_length_real_traj; };
  auto advance = [&](std::int32_t accepted) {
    record_position(search, tr, accepted);
    tr.c0 = tr.c1;
    tr.c1 = accepted;
    tr.tt += 1;
    tr.t += 1;
    tr.cc = frame_range(st, tr.t).first;
  };

  while (step != Step::End) {
    switch (step) {
      case Step::Search: {
        const Point p0 = tree_point(st, tr.c0);
        const Point p1 = tree_point(st, tr.c1);
        if (par.concentration_reduction_on()) reduce_for_concentration(run, level, tr.t);
        search.discs.clear();
        search.discs.push_back({p0, (2.0f + level.Acc_max) * std::sqrt((p1.x - p0.x) * (p1.x - p0.x) +
                                                                          (p1.y - p0.y) * (p1.y - p0.y))});
        if (par.distance_to_detect_very_slow_particles > 0.0f)
          search.discs.push_back({p1, par.distance_to_detect_very_slow_particles});
        step = Step::NoDescendant;
        search.scan.candidates(tr.t, tr.cc, search.discs, search.descendants);
        for (const std::int32_t cc : search.descendants) {
          if (debug)
            run.out(kSearchTrace)
                .line(tree_growing_line, {tr.c0, tr.c1, cc, tr.direction, st.status_centroid(cc)});
          if (st.status_centroid(cc) == STATUS_IN_REAL_TRAJ) continue;
          if (par.concentration_reduction_on()) reduce_for_concentration(run, level, tr.t);
          const DsaInput in{tr.c0, tr.c1, cc, p0, p1, {st.x(cc), st.y(cc)},
                            level.Acc_min, level.Acc_max, level.search_angle};
          if (search_DSA(run, in) == 'y') {
            tr.cc = cc;
            step = Step::Accept;
            break;
          }
        }
        break;
      }

      case Step::Accept:
        if (tr.direction == -2 || tr.direction == -1) tr.direction = 1;
        if (debug && tr.tt > level.max_length_real_traj)
          run.out(kSearchTrace).line(length_line, {tr.tt, level.max_length_real_traj});
        if (tr.tt >= level.max_length_real_traj) {
          step = Step::NoDescendant;
          break;
        }
        advance(tr.cc);
        if (debug)
          run.out(kSearchTrace)
              .line(after_setup_line, {tr.tt, static_cast<long long>(tr.t), tr.c0, tr.c1, tr.cc});
        step = Step::Search;
        break;

      case Step::NoDescendant:
        if (tr.direction == -2) {
          step = Step::TerminalPoint;
        } else if (tr.tt < 4 && tr.direction == 1) {
          if (long_enough()) store_candidate(run, search, tr);
          step = Step::End;
        } else if (tr.tt < 4) {
          step = Step::End;
        } else if (tr.direction == -1) {
          step = Step::StepBack;
        } else if (tree_status(st, tr.c1) == STATUS_IMAGINARY) {
          step = Step::StepBack;
          if (long_enough() && !store_candidate(run, search, tr)) step = Step::End;
        } else {
          step = Step::Imaginary;
        }
        break;

      case Step::Imaginary: {
        run.imag_counter -= 1;
        const std::int32_t ci = run.imag_counter;
        ImaginaryStore& im = st.temporary_imaginary;
        im.ensure(ci);
        const Point p0 = tree_point(st, tr.c0);
        const Point p1 = tree_point(st, tr.c1);
        const float x = 2.0f * p1.x - p0.x;
        const float y = 2.0f * p1.y - p0.y;
        const std::size_t row = ImaginaryStore::row(ci);
        im.x[row] = x;
        im.y[row] = y;
        im.frame[row] = tree_frame(st, tr.c1) + 1;
        const bool outside = x < 0.0f || x > par.x_pixels || y < 0.0f || y > par.y_pixels;
        im.status[row] = outside ? STATUS_IMAGINARY_OUT : STATUS_IMAGINARY;
        tr.direction = -2;
        tr.cc = ci;
        if (debug) run.out(kImaginaryTrace).line(imaginary_line, {ci, 0.0f});
        if (outside) {
          if (long_enough()) {
            step = store_candidate(run, search, tr) ? Step::AfterStore : Step::End;
          } else {
            step = Step::StepBack;
          }
        } else if (tr.tt < level.max_length_real_traj) {
          advance(ci);
          step = Step::Search;
        } else {
          step = Step::TerminalPoint;
        }
        break;
      }

      case Step::TerminalPoint:
        tr.t -= 1;
        tr.tt -= 1;
        path.ensure(tr.tt);
        tr.c0 = path.c0_at[static_cast<std::size_t>(tr.tt)];
        tr.c1 = path.c1_at[static_cast<std::size_t>(tr.tt)];
        step = Step::AfterStore;
        if (long_enough() && !store_candidate(run, search, tr)) step = Step::End;
        break;

      case Step::AfterStore:
        step = tr.tt == 3 ? Step::End : Step::StepBack;
        break;

      case Step::StepBack:
        if (tree_status(st, tr.c1) == STATUS_IMAGINARY) {
          tr.t -= 2;
          tr.tt -= 2;
        } else {
          tr.t -= 1;
          tr.tt -= 1;
        }
        tr.direction = -1;
        path.ensure(tr.tt);
        tr.c0 = path.c0_at[static_cast<std::size_t>(tr.tt)];
        tr.c1 = path.c1_at[static_cast<std::size_t>(tr.tt)];
        tr.cc = path.cc_at[static_cast<std::size_t>(tr.tt)] + 1;
        step = Step::Search;
        break;

      case Step::End:
        break;
    }
  }
  run.imag_counter = -1;
}

}  // namespace trajid
