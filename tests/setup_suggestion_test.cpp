// Search parameters proposed from the centroids: the motion measured on recordings with
// a known flow, the proposals that follow from it, and trajid --suggest --write putting
// them into the parameter file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/poly_fit.h"
#include "data/parameter_lines.h"
#include "driver/parameter_file.h"
#include "driver_scenario.h"
#include "motion/followed_paths.h"
#include "motion/percentile.h"
#include "setup/parameter_suggestion.h"
#include "setup/parameter_template.h"

namespace trajid::test {
namespace {

const char kParamName[] = "Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt";

// Particles at rest, moved by a flow afterwards: step(y, frame) is the x step from the
// frame before (pixels). Clutter stays where it was drawn.
recording::Recording flow(std::int32_t particles, std::int32_t clutter,
                          const std::function<double(double y, std::int32_t frame)>& step) {
  recording::Options o;
  o.particles = particles;
  o.frames = 40;
  o.width = o.height = 1024;
  o.min_speed = o.max_speed = 0.0;
  o.clutter = clutter;
  o.seed = 5;
  recording::Recording rec = recording::generate(o);
  for (recording::Centroid& c : rec.centroids) {
    if (c.particle == 0) continue;
    double moved = 0.0;
    for (std::int32_t f = 2; f <= c.frame; ++f) moved += step(c.y, f);
    c.x += moved;
  }
  return rec;
}

struct Columns {
  std::vector<float> x, y;
  std::vector<std::int32_t> frame;
  CentroidColumns view() const { return {x, y, frame}; }
};
Columns columns_of(const recording::Recording& rec) {
  Columns c;
  for (const recording::Centroid& k : rec.centroids) {
    c.x.push_back(static_cast<float>(k.x));
    c.y.push_back(static_cast<float>(k.y));
    c.frame.push_back(k.frame);
  }
  return c;
}

Params camera(const recording::Recording& rec) {
  Params par;
  par.x_pixels = static_cast<float>(rec.options.width);
  par.y_pixels = static_cast<float>(rec.options.height);
  par.pixel_size = 1e-4f;
  par.time_between_frames = 1e-3f;
  par.number_of_frames_to_analyze = rec.options.frames;
  par.MAX_TRAJ_LENGTH = 50;
  par.MAX_CAND_TRAJ = 1000;
  return par;
}

const SuggestedLine& proposed(const ParameterSuggestion& s, int line) {
  for (const SuggestedLine& l : s.lines)
    if (l.line == line) return l;
  throw std::runtime_error("line " + std::to_string(line) + " not proposed");
}

TEST(ParameterSuggestion, MeasuresTheStepsOfAKnownFlow) {
  struct Case {
    const char* name;
    std::int32_t clutter;  // centroids a frame that belong to no particle
    std::function<double(double, std::int32_t)> step;
    float fastest, slowest, median;  // steps of the flow, pixels a frame
    float ratio;                     // |ac| / |ab| of the flow
  };
  const Case cases[] = {
      {"uniform", 0, [](double, std::int32_t) { return 5.0; }, 5.0f, 5.0f, 5.0f, 2.0f},
      {"sheared", 0, [](double y, std::int32_t) { return 2.0 + 6.0 * y / 1024.0; }, 8.0f, 2.0f, 5.0f, 2.0f},
      // 300 of every 1000 centroids are clutter
      {"sheared in clutter", 343, [](double y, std::int32_t) { return 2.0 + 6.0 * y / 1024.0; }, 8.0f, 2.0f, 5.0f,
       2.0f},
      // chains a..e from frames 1..5 to 36..40, measured on b -> c: from frame 2 -> 3 to 37 -> 38
      {"accelerating", 0, [](double, std::int32_t f) { return 3.0 * std::pow(1.05, f - 2); },
       static_cast<float>(3.0 * std::pow(1.05, 36)), 3.15f, static_cast<float>(3.0 * std::pow(1.05, 18.5)), 2.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const recording::Recording rec = flow(800, c.clutter, c.step);
    const Columns cols = columns_of(rec);
    const ParameterSuggestion s = suggest_parameters(cols.view(), camera(rec));

    // most particle centroids with a chain, clutter centroids without
    const std::int64_t particle_centroids = static_cast<std::int64_t>(rec.centroids.size()) * 800 / (800 + c.clutter);
    EXPECT_GT(s.chains, s.progenitors_tried * 800 / (800 + c.clutter) * 8 / 10);
    EXPECT_LE(s.chains, particle_centroids);
    ASSERT_FALSE(s.steps.empty());
    // the steps lie within the flow's; clutter does not widen them
    EXPECT_GE(percentile(s.steps, 0.5), c.slowest - 0.05f);
    EXPECT_LE(percentile(s.steps, 99.5), c.fastest + 0.05f);
    EXPECT_NEAR(percentile(s.steps, 50), c.median, 0.1f * c.median);
    EXPECT_NEAR(percentile(s.steps, 99.5), c.fastest, 0.05f * c.fastest);
    // straight paths
    EXPECT_LT(percentile(s.angles, 99.5), 0.01f);
    EXPECT_NEAR(percentile(s.ratios, 50), c.ratio, 0.005f);

    // the top search velocity reaches the fastest step, not much farther (m/s: x 0.1)
    const float v_max = std::stof(proposed(s, 16).values[1]);
    EXPECT_GE(v_max, 0.1f * c.fastest);
    EXPECT_LE(v_max, 0.1f * (1.3f * c.fastest + 1.0f));
    // narrow search areas for straight, steady paths; the acceleration bound follows the flow
    EXPECT_LE(std::stof(proposed(s, 18).values[1]), 0.1f);
    EXPECT_LE(std::stof(proposed(s, 19).values[1]), 0.1f);
    EXPECT_GE(std::stof(proposed(s, 20).values[1]), 1.25f * (c.ratio - 2.0f));
    // the window and a frame more; the capacity raised to hold it
    EXPECT_EQ(proposed(s, 23).values, (std::vector<std::string>{"50", "50"}));
    EXPECT_THROW(proposed(s, 12), std::runtime_error);  // MAX_TRAJ_LENGTH 50 holds it
  }
}

// The length and order proposed for the speed report's fit, tried with that fit on the
// particles' own noisy paths cut into trajectories of that length: the fitted steps keep
// within 3 % of the true speeds (median) in flows that bend and speed up; a flow without
// either keeps trajectories as long as the window, one that swings four times within it
// gets shorter ones. The noise is measured too.
TEST(ParameterSuggestion, ProposedFitFollowsTheBendingOfThePaths) {
  const struct {
    recording::Flow flow;
    double period;
    int whole_window;  // 1: the window, 0: shorter, -1: either
  } cases[] = {{recording::Flow::Shear, 100.0, 1},
               {recording::Flow::SolidBody, 100.0, -1},
               {recording::Flow::Oscillating, 40.0, 0}};
  for (const auto& k : cases) {
    recording::Options o;
    o.particles = 300;
    o.frames = 150;
    o.width = o.height = 1024;
    o.min_speed = 2.0, o.max_speed = 8.0;
    o.noise_sd = 0.1;
    o.flow = k.flow;
    o.flow_period = k.period;
    const recording::Recording rec = recording::generate(o);
    SCOPED_TRACE(static_cast<int>(k.flow));
    Params par = camera(rec);
    const Columns cols = columns_of(rec);
    const ParameterSuggestion s = suggest_parameters(cols.view(), par);
    EXPECT_NEAR(s.noise, 0.1, 0.015);
    EXPECT_NEAR(measure_position_noise(cols.view(), par), 0.1, 0.02);
    const std::int32_t length = std::stoi(proposed(s, line_of("max_traj_length_start")).values[0]);
    const std::int32_t order = std::stoi(proposed(s, line_of("order_of_polynomial_for_curve_fitting_trajectories")).values[0]);
    if (k.whole_window >= 0) {
      EXPECT_EQ(length == o.frames + 10, k.whole_window == 1) << length;
    }
    EXPECT_LE(s.fit.expected, 0.02);

    // every particle's path cut into trajectories of that length, fitted as the speed report fits them
    std::map<std::int32_t, std::vector<const recording::Centroid*>> paths;
    for (const recording::Centroid& c : rec.centroids) paths[c.particle].push_back(&c);
    FitWork fit;
    fit.reserve(length, order);
    std::vector<double> errors;
    for (const auto& [particle, path] : paths)
      for (std::size_t from = 0; from + 4 <= path.size(); from += static_cast<std::size_t>(length)) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(length, path.size() - from));
        if (n < 4) continue;
        for (std::int32_t i = 1; i <= n; ++i) {
          fit.fit_x(i) = static_cast<float>(path[from + static_cast<std::size_t>(i - 1)]->x);
          fit.fit_y(i) = static_cast<float>(path[from + static_cast<std::size_t>(i - 1)]->y);
          fit.traj_x_fitted(i) = fit.traj_y_fitted(i) = 0.0f;
        }
        polynomial_curve_fit(fit, &fit.fit_x(0), &fit.traj_x_fitted(0), n, order);
        polynomial_curve_fit(fit, &fit.fit_y(0), &fit.traj_y_fitted(0), n, order);
        for (std::int32_t i = 1; i < n; ++i) {
          // a step's speed against the mean of its ends' true speeds
          const recording::Centroid &a = *path[from + static_cast<std::size_t>(i - 1)],
                                    &b = *path[from + static_cast<std::size_t>(i)];
          const double speed = std::hypot(fit.traj_x_fitted(i + 1) - fit.traj_x_fitted(i),
                                          fit.traj_y_fitted(i + 1) - fit.traj_y_fitted(i));
          const double truth = 0.5 * (std::hypot(a.u, a.v) + std::hypot(b.u, b.v));
          if (truth > 0.0) errors.push_back(std::fabs(speed - truth) / truth);
        }
      }
    ASSERT_GT(errors.size(), 10000u);
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.03);
  }
}

TEST(ParameterSuggestion, ProposesNothingWithoutMotionToMeasure) {
  const recording::Recording rec = flow(0, 200, [](double, std::int32_t) { return 0.0; });  // clutter only
  const Columns cols = columns_of(rec);
  const ParameterSuggestion s = suggest_parameters(cols.view(), camera(rec));
  EXPECT_LT(s.chains, 50);
  EXPECT_TRUE(s.lines.empty());
  EXPECT_NE(suggestion_report(s).find("Too few chains"), std::string::npos);
  EXPECT_TRUE(suggest_parameters(CentroidColumns{}, camera(rec)).lines.empty());
}

// Splits text into lines, line ends kept.
std::vector<std::string> raw_lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    out.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

TEST(ParameterSuggestion, WritingChangesOnlyTheValueFields) {
  ParameterSuggestion s;
  s.lines = {{12, {"7777"}, ""}, {18, {"0.25", "0.125"}, ""}, {21, {"12.5"}, ""}, {24, {"0.45"}, ""}};
  ParameterTemplate t;
  std::string text = t.text();
  // a line with commas and tabs, and CR LF line ends
  const std::vector<std::string> template_lines = raw_lines(text);
  text.clear();
  for (std::size_t i = 0; i < template_lines.size(); ++i) {
    std::string l = template_lines[i].substr(0, template_lines[i].size() - 1);
    if (i == 17) l = "\t0.2,0.1\tsearch angles";
    if (i == 20) l = "10  exp_decay_base";
    text += l + "\r\n";
  }
  const std::string written = apply_suggestion(text, s);
  const std::vector<std::string> before = raw_lines(text), after = raw_lines(written);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    std::string expected = before[i];
    // a longer value takes a blank of the ones before the remark, which keeps its column
    if (i == 11) expected = "7777" + before[i].substr(4);
    if (i == 17) expected = "\t0.25,0.125\tsearch angles\r\n";
    if (i == 20) expected = "12.5  exp_decay_base\r\n";  // no room: two blanks are left
    if (i == 23) expected = "0.45" + before[i].substr(4);
    EXPECT_EQ(after[i], expected) << "line " << i + 1;
  }

  // a value line continued on the next line shifts every later line: refused
  std::string split = t.text();
  const std::string line3 = raw_lines(split)[2];
  split.replace(split.find(line3), line3.size(), "1\n100\n");
  EXPECT_THROW(apply_suggestion(split, s), std::invalid_argument);
}

TEST(ParameterSuggestion, SuggestWriteKeepsABackupAndTheFileReads) {
  recording::Options o = small_recording(300, 30);
  o.width = o.height = 1024;
  o.noise = 0.1;
  Scenario run(o);
  run.write();
  const std::string param_file = run.dir.root() + "/trajectory_identification/input/" + kParamName;
  const std::string old_text = read_file(param_file);

  const ProcessResult shown = run_trajid_exe(run.dir.workdir(), "--suggest");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("step (pixels a frame)"), std::string::npos);
  EXPECT_NE(shown.out.find("search_angle_start, search_angle_end"), std::string::npos);
  EXPECT_EQ(read_file(param_file), old_text);  // shown only
  EXPECT_FALSE(std::filesystem::exists(param_file + ".bak"));

  const ProcessResult written = run_trajid_exe(run.dir.workdir(), "--suggest --write");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(read_file(param_file + ".bak"), old_text);
  const std::string new_text = read_file(param_file);
  // a second and a third time: the first backup stays, each later one takes the next free name
  write_file(param_file, "hand-made\n" + new_text.substr(new_text.find('\n') + 1));
  const std::string hand_made = read_file(param_file);
  ASSERT_EQ(run_trajid_exe(run.dir.workdir(), "--suggest --write").status, 0);
  ASSERT_EQ(run_trajid_exe(run.dir.workdir(), "--suggest --write").status, 0);
  EXPECT_EQ(read_file(param_file + ".bak"), old_text);
  EXPECT_EQ(read_file(param_file + ".bak.1"), hand_made);
  const ProcessResult third = run_trajid_exe(run.dir.workdir(), "--suggest --write");
  EXPECT_NE(third.out.find(kParamName + std::string(".bak.3\n")), std::string::npos) << third.out;
  write_file(param_file, new_text);
  EXPECT_NE(new_text, old_text);
  // every line keeps its remark in its column; the file reads as parameters of the same recording
  const std::vector<std::string> before = lines_of(old_text), after = lines_of(new_text);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::size_t blanks = before[i].find("  ");
    if (blanks == std::string::npos) continue;
    const std::size_t remark = before[i].find_first_not_of(' ', blanks);
    ASSERT_GE(after[i].size(), remark) << after[i];
    EXPECT_EQ(after[i].substr(remark), before[i].substr(remark));
    EXPECT_EQ(after[i].substr(remark - 2, 2), "  ") << after[i];
  }
  FreeFormReader in;
  in.open_text(new_text, "written");
  OutFile console;
  Params par;
  read_params_opening(in);
  read_params_capacities(in, console, par);
  read_params_rest(in, console, par);
  EXPECT_NO_THROW(check_params(par, "written"));
  EXPECT_EQ(par.number_of_frames_to_analyze, 30);
  EXPECT_EQ(par.max_traj_length_end, 40);
  EXPECT_GT(par.max_search_velocity, 0.8f);  // speeds of up to 8 pixels a frame
  // and the run goes through with it
  const ProcessResult ran = run_trajid_exe(run.dir.workdir(), "--no-pause -q");
  EXPECT_EQ(ran.status, 0) << ran.err;
}

}  // namespace
}  // namespace trajid::test
