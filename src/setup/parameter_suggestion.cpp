#include "setup/parameter_suggestion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "common/table_text.h"
#include "data/parameter_lines.h"
#include "data/run_data.h"
#include "motion/percentile.h"

namespace trajid {

namespace {

// Chains are sought from at most this many centroids a (whole frames, evenly spread).
constexpr std::int64_t kProgenitorBudget = 60000;

constexpr int kLevels = 4;
// A bound proposed from a percentile p of the chains: kMargin x p + kSlack.
constexpr float kMargin = 1.25f;
constexpr float kSlack = 0.02f;
constexpr int kShortestTrajectory = 4;
// The longest trajectory proposed: ten points within the positions of a tree path.
constexpr std::int64_t kLongestPath = kTreePathPositions - 10;
// The fit of the speed report: the count of coefficients when the bending cannot be
// measured (a parabola), and the expected error a trajectory length must keep.
constexpr int kPlainFit = 3;
constexpr double kFitTarget = 0.02;

// A value rounded to three significant digits, as plain decimal text.
std::string rounded(double v) {
  if (!(v != 0.0) || !std::isfinite(v)) return plain_decimal(v);
  const double scale = std::pow(10.0, 2.0 - std::floor(std::log10(std::fabs(v))));
  return plain_decimal(std::round(v * scale) / scale);
}

std::string format(const char* fmt, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  return buf;
}

std::string percentiles_line(const char* what, const std::vector<float>& v, std::initializer_list<double> ps) {
  std::string out = std::string("  ") + what + ":";
  for (const double p : ps) out += format("  p%g %.4g", p, percentile(v, p));
  return out + "\n";
}

std::string histogram(const std::vector<float>& sorted, const char* unit) {
  if (sorted.empty()) return {};
  const float top = percentile(sorted, 99.9);
  constexpr int kBins = 16;
  const float width = top > 0.0f ? top / static_cast<float>(kBins) : 1.0f;
  std::vector<std::int64_t> count(kBins, 0);
  for (const float v : sorted) {
    const float q = v / width;
    const int k = !(q >= 0.0f) ? 0 : (q >= static_cast<float>(kBins - 1) ? kBins - 1 : static_cast<int>(q));
    ++count[static_cast<std::size_t>(k)];
  }
  const std::int64_t most = *std::max_element(count.begin(), count.end());
  std::string out;
  for (int k = 0; k < kBins; ++k) {
    const std::int64_t n = count[static_cast<std::size_t>(k)];
    const int bar = most > 0 ? static_cast<int>((n * 50 + most - 1) / most) : 0;
    out += format("  %7.2f - %7.2f ", k * width, (k + 1) * width) + (k == kBins - 1 ? "and more " : "         ") +
           unit + " |" + std::string(static_cast<std::size_t>(bar), '#') + " " + std::to_string(n) + "\n";
  }
  return out;
}

const std::string& line_names(int line, std::string& out) {
  const ParameterLine& pl = parameter_line(line);
  out.clear();
  for (int k = 0; k < pl.count; ++k) {
    if (k > 0) out += ", ";
    out += pl.values[static_cast<std::size_t>(k)].name;
  }
  return out;
}

// Puts values into the fields [begin, end) of a line; the blanks after the last value
// stretch or shrink so that the remark after them keeps its column, leaving at least two
// (or the one there was).
void replace_values(std::string& line, const std::vector<std::pair<std::size_t, std::size_t>>& fields,
                    const std::vector<std::string>& values) {
  const std::size_t old_end = fields.back().second;
  std::size_t remark = old_end;
  while (remark < line.size() && line[remark] == ' ') ++remark;
  const std::size_t blanks = remark - old_end;
  const bool aligned = blanks > 0 && remark < line.size() && line[remark] != '\r' && line[remark] != '\n';
  std::ptrdiff_t growth = 0;
  for (std::size_t k = fields.size(); k-- > 0;) {
    line.replace(fields[k].first, fields[k].second - fields[k].first, values[k]);
    growth += static_cast<std::ptrdiff_t>(values[k].size()) -
              static_cast<std::ptrdiff_t>(fields[k].second - fields[k].first);
  }
  if (!aligned) return;
  const auto new_end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_end) + growth);
  const std::size_t fewest = std::min<std::size_t>(blanks, 2);
  const std::size_t wanted = remark > new_end + fewest ? remark - new_end : fewest;
  line.replace(new_end, blanks, wanted, ' ');
}


// The longest trajectory whose expected fit error stays within kFitTarget with the count
// of coefficients that fits it best; when none does, the pair with the smallest error.
// Lengths beyond the paths followed: the window, when the longest one measured fits
// within half the target.
FitErrorEstimate choose_fit(const std::vector<FitErrorEstimate>& errors, std::int32_t window) {
  FitErrorEstimate best{}, smallest{};
  smallest.expected = std::numeric_limits<double>::infinity();
  for (const FitErrorEstimate& e : errors) {
    if (e.expected < smallest.expected) smallest = e;
    if (e.expected <= kFitTarget && (e.length > best.length || (e.length == best.length && e.expected < best.expected)))
      best = e;
  }
  if (best.length == 0) return smallest.length > 0 ? smallest : FitErrorEstimate{window, kPlainFit, 0.0, 0};
  if (best.length == errors.back().length && best.expected <= 0.5 * kFitTarget && window > best.length &&
      fit_in_float(window, best.coefficients))
    best.length = window;
  return best;
}

// Lines 12 (capacity), 23 and 34: the longest trajectory and the fit's order.
void propose_fit(ParameterSuggestion& s, const Params& par, std::int32_t window) {
  const FitErrorEstimate& fit = s.fit;
  const std::int32_t longest = std::min(fit.length, window);
  if (par.MAX_TRAJ_LENGTH < longest)
    s.lines.push_back({line_of("MAX_TRAJ_LENGTH"), {std::to_string(longest)}, "capacity for the longest trajectory proposed on line 23"});
  std::string evidence = s.fit_errors.empty()
      ? std::string("too few paths followed to measure their bending: the window and one frame more")
      : format("paths followed beyond the chains, cut into stretches: the fitted speeds' expected error (median) is "
               "%.2f %% with %.0f coefficients over %.0f points; ",
               100.0 * fit.expected, fit.coefficients, fit.length) +
            (fit.expected <= kFitTarget ? "the longest trajectory whose error stays within 2 %"
                                        : "no length keeps it within 2 %: the smallest error");
  s.lines.push_back({line_of("max_traj_length_start"), {std::to_string(longest), std::to_string(longest)}, evidence});
  s.lines.push_back({line_of("order_of_polynomial_for_curve_fitting_trajectories"), {std::to_string(fit.coefficients)},
                     "the count of coefficients (one more than the degree) of that fit"});
}

// Velocities: the top level reaches the fastest steps found, the first the slow ones.
// Returns the top velocity (m/s).
double propose_velocities(ParameterSuggestion& s, double to_mps) {
  const float fast = percentile(s.steps, 99.5);
  const float slow = percentile(s.steps, 5.0);
  const double v_max = (1.2 * fast + 1.0) * to_mps;
  const double v_min = std::max(0.5 * slow * to_mps, v_max / 20.0);
  const std::string v_min_text = rounded(v_min), v_max_text = rounded(v_max);
  s.lines.push_back({line_of("min_search_velocity"), {v_min_text, v_max_text},
                     format("steps of the chains: p5 %.3g and p99.5 %.3g pixels a frame; the top level reaches 1.2 x "
                            "p99.5 + 1 pixel (%.3g pixels), the first half of p5, at least a twentieth of the top",
                            slow, fast, 1.2 * fast + 1.0)});
  s.lines.push_back({line_of("no_increments"), {std::to_string(kLevels), "1"}, "four evenly spaced levels"});
  // The start values give way to the end values over the velocity range: a tenth of the
  // difference is left at the top level.
  const double span = std::stod(v_max_text) - std::stod(v_min_text);
  const double base = span > 0.0 ? std::min(std::pow(10.0, 1.0 / span), 1e30) : 10.0;
  s.lines.push_back({line_of("exp_decay_base"), {rounded(base)},
                     format("a tenth of start - end left at the top level (velocity range %.3g m/s)", span)});
  return v_max;
}

// Search angle and acceleration bounds: the start values (first level) from the slower
// half of the chains, where the noise of the positions weighs more, the end values (top
// level) from the faster half.
void propose_bounds(ParameterSuggestion& s, const std::vector<Chain>& chains) {
  const float median_step = percentile(s.steps, 50.0);
  std::vector<float> angles[2], ratios[2];  // slower half, faster half
  for (const Chain& ch : chains) {
    const int half = ch.step < median_step ? 0 : 1;
    angles[half].push_back(ch.angle);
    ratios[half].push_back(ch.ratio);
  }
  for (int half = 0; half < 2; ++half) {
    std::sort(angles[half].begin(), angles[half].end());
    std::sort(ratios[half].begin(), ratios[half].end());
  }
  auto bound = [](float v, float lo, float hi) { return rounded(std::clamp(kMargin * v + kSlack, lo, hi)); };
  const float angle_slow = percentile(angles[0], 99.0), angle_fast = percentile(angles[1], 99.0);
  s.lines.push_back({line_of("search_angle_start"),
                     {bound(std::max(angle_slow, angle_fast), 0.05f, 0.6f), bound(angle_fast, 0.05f, 0.5f)},
                     format("angle between a step and the next two (radians), p99: %.3g for the slower half of the "
                            "chains, %.3g for the faster half; proposed 1.25 x p99 + 0.02",
                            angle_slow, angle_fast)});
  const float shrink_slow = 2.0f - percentile(ratios[0], 1.0), shrink_fast = 2.0f - percentile(ratios[1], 1.0);
  const float grow_slow = percentile(ratios[0], 99.0) - 2.0f, grow_fast = percentile(ratios[1], 99.0) - 2.0f;
  s.lines.push_back({line_of("Acc_min_start"),
                     {bound(std::max(shrink_slow, shrink_fast), 0.05f, 0.5f), bound(shrink_fast, 0.05f, 0.5f)},
                     format("two steps over one, |bd| / |bc|, p1: %.4g for the slower half, %.4g for the faster half; "
                            "proposed 1.25 x (2 - p1) + 0.02",
                            2.0f - shrink_slow, 2.0f - shrink_fast)});
  s.lines.push_back({line_of("Acc_max_start"),
                     {bound(std::max(grow_slow, grow_fast), 0.05f, 0.5f), bound(grow_fast, 0.05f, 0.5f)},
                     format("two steps over one, |bd| / |bc|, p99: %.4g for the slower half, %.4g for the faster half; "
                            "proposed 1.25 x (p99 - 2) + 0.02",
                            grow_slow + 2.0f, grow_fast + 2.0f)});
}

// The shortest trajectory, the slow-particle distance and the candidate limit.
void propose_limits(ParameterSuggestion& s, const Params& par, double v_max, double to_mps, float density) {
  const std::string shortest = std::to_string(std::max(kShortestTrajectory, s.fit.coefficients));
  s.lines.push_back({line_of("min_traj_length_start"), {shortest, shortest},
                     "a chance link of clutter rarely runs to four points; and no fewer points than the fit's "
                     "coefficients (line 34)"});
  const float slow = percentile(s.steps, 5.0);
  const float kink_p90 = percentile(s.kinks, 90.0);
  const float very_slow = std::clamp(std::min(kink_p90, 0.5f * slow), 0.2f, 2.0f);
  s.lines.push_back({line_of("distance_to_detect_very_slow_particles"), {rounded(very_slow)},
                     format("the steps' departure from a straight, steady path: p90 %.3g pixels; proposed that, at "
                            "most half the p5 step (%.3g pixels)",
                            kink_p90, slow)});
  // Candidate limit: first descendants a progenitor meets at the top level.
  const double r_top = v_max / to_mps;
  const double met = static_cast<double>(density) * 3.14159265 * r_top * r_top;
  const double capacity = std::max(1.0, static_cast<double>(par.MAX_CAND_TRAJ));
  const auto limit =
      static_cast<std::int32_t>(std::clamp(100.0 * std::ceil(met / 2.0), std::min(100.0, capacity), capacity));
  s.lines.push_back({line_of("max_no_of_cand_traj_allowed"), {std::to_string(limit)},
                     format("a progenitor meets %.3g centroids within the top level's %.3g pixels; room for about 50 "
                            "candidates each, within MAX_CAND_TRAJ",
                            met, r_top)});
}

}  // namespace

ParameterSuggestion suggest_parameters(const CentroidColumns& centroids, const Params& par) {
  ParameterSuggestion s;
  const ChainMeasurement m = measure_chains(centroids, par, kProgenitorBudget);
  if (m.frames.hi < m.frames.lo) return s;
  s.centroids_per_frame = m.centroids_per_frame;
  s.search_radius = m.radius;
  s.progenitors_tried = m.tried;
  s.chains = static_cast<std::int64_t>(m.chains.size());
  s.ambiguous = m.ambiguous;
  s.steps = sorted_samples(m.chains, &Chain::step);
  s.angles = sorted_samples(m.chains, &Chain::angle);
  s.ratios = sorted_samples(m.chains, &Chain::ratio);
  s.kinks = sorted_samples(m.chains, &Chain::kink);
  // With search areas fitted to the motion a path seldom goes astray, so a trajectory may
  // span the window (and a gap bridged at its end).
  const std::int64_t frames = static_cast<std::int64_t>(par.number_of_frames_to_analyze) + 10;
  const auto window = static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 3, kLongestPath));
  const FollowedPaths paths = follow_paths(centroids, m, std::min(window, kFitLengths.back()));
  s.noise = noise_of_paths(paths);
  if (s.chains < kFewestChains || !(par.pixel_size > 0.0f) || !(par.time_between_frames > 0.0f)) return s;
  s.fit_errors = fit_errors(paths, s.noise);
  s.fit = s.fit_errors.empty() ? FitErrorEstimate{window, kPlainFit, 0.0, 0} : choose_fit(s.fit_errors, window);

  const double to_mps = static_cast<double>(par.pixel_size) / static_cast<double>(par.time_between_frames);
  const double v_max = propose_velocities(s, to_mps);
  propose_bounds(s, m.chains);
  propose_limits(s, par, v_max, to_mps, m.density);
  propose_fit(s, par, window);
  std::stable_sort(s.lines.begin(), s.lines.end(),
                   [](const SuggestedLine& a, const SuggestedLine& b) { return a.line < b.line; });
  return s;
}

namespace {

// The expected error of the speed report's fitted speeds, a row per trajectory length and
// a column per count of coefficients.
std::string fit_error_table(const std::vector<FitErrorEstimate>& errors) {
  if (errors.empty()) return {};
  std::string out = "  fitted speeds' expected error (%, median) by trajectory length and coefficients:\n    length";
  for (int m = kFewestCoefficients; m <= kMostCoefficients; ++m) out += format("  %6.0f", m);
  for (std::size_t k = 0; k < errors.size(); ++k) {
    if (k == 0 || errors[k].length != errors[k - 1].length) out += format("\n    %6.0f", errors[k].length);
    out += format("  %6.2f", 100.0 * errors[k].expected);
  }
  return out + "\n";
}

}  // namespace

std::string suggestion_report(const ParameterSuggestion& s, SuggestionUse use) {
  std::string out;
  out += format("Motion measured on chains of five centroids in successive frames: %.0f centroids tried, %.0f with "
                "one clear chain (%.1f %%), %.0f with two about equal; ",
                static_cast<double>(s.progenitors_tried), static_cast<double>(s.chains),
                s.progenitors_tried > 0 ? 100.0 * static_cast<double>(s.chains) / static_cast<double>(s.progenitors_tried)
                                        : 0.0,
                static_cast<double>(s.ambiguous));
  out += format("%.0f centroids a frame (median), next centroid sought within %.3g pixels.\n", s.centroids_per_frame,
                s.search_radius);
  if (s.chains > 0) {
    out += percentiles_line("step (pixels a frame)", s.steps, {1, 5, 25, 50, 75, 95, 99, 99.5, 100});
    out += histogram(s.steps, "px");
    out += percentiles_line("angle between a step and the next two (radians)", s.angles, {50, 90, 95, 99, 99.5, 100});
    out += percentiles_line("two steps over one, |bd| / |bc|", s.ratios, {0.5, 5, 50, 95, 99.5});
    out += percentiles_line("departure from a straight, steady path (pixels)", s.kinks, {50, 90, 99});
  }
  out += fit_error_table(s.fit_errors);
  if (s.lines.empty()) {
    out += "Too few chains to propose values: check the camera set-up and the centroid list.\n";
    return out;
  }
  out += use == SuggestionUse::Proposed
             ? "\nProposed values (trajid --suggest --write puts them into the parameter file):\n"
             : "\nValues written into the parameter file:\n";
  std::string names;
  for (const SuggestedLine& l : s.lines) {
    std::string values;
    for (const std::string& v : l.values) values += (values.empty() ? "" : " ") + v;
    out += format("line %2.0f  ", l.line) + values + std::string(values.size() < 20 ? 20 - values.size() : 1, ' ') +
           line_names(l.line, names) + "\n           " + l.evidence + "\n";
  }
  return out;
}

std::string apply_suggestion(std::string_view text, const ParameterSuggestion& s) {
  // the lines, each with its line end
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  auto is_separator = [](char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == '\r' || ch == '\n'; };
  // where the values of line n stand: [begin, end) of each
  auto value_fields = [&](int n) {
    const ParameterLine& pl = parameter_line(n);
    std::vector<std::pair<std::size_t, std::size_t>> fields;
    if (static_cast<std::size_t>(n) > lines.size())
      throw std::invalid_argument("the file ends before line " + std::to_string(n));
    const std::string& l = lines[static_cast<std::size_t>(n - 1)];
    std::size_t i = 0;
    while (static_cast<int>(fields.size()) < pl.count) {
      while (i < l.size() && is_separator(l[i])) ++i;
      const std::size_t b = i;
      while (i < l.size() && !is_separator(l[i])) ++i;
      if (b == i) break;
      const std::string token = l.substr(b, i - b);
      char* stop = nullptr;
      std::strtod(token.c_str(), &stop);
      if (stop != token.c_str() + token.size()) break;
      fields.emplace_back(b, i);
    }
    if (static_cast<int>(fields.size()) < pl.count)
      throw std::invalid_argument("line " + std::to_string(n) + " does not hold its " + std::to_string(pl.count) +
                                  " value(s) on its own; put every value line on one line first");
    return fields;
  };
  int last = 0;
  for (const SuggestedLine& l : s.lines) last = std::max(last, l.line);
  // the values of every earlier number line must stand on their own line, or the lines
  // after it would not be the ones named
  for (int n = 1; n <= last; ++n) {
    const ParameterLine& pl = parameter_line(n);
    if (pl.count == 0) continue;
    if (std::holds_alternative<std::string Params::*>(pl.values[0].slot)) continue;
    value_fields(n);
  }
  for (const SuggestedLine& l : s.lines) {
    const auto fields = value_fields(l.line);
    replace_values(lines[static_cast<std::size_t>(l.line - 1)], fields, l.values);
  }
  std::string out;
  out.reserve(text.size() + 64);
  for (const std::string& l : lines) out += l;
  return out;
}

}  // namespace trajid

