// The recording generator that the tests, benchmarks and the example are made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_scenario.h"

namespace trajid::test {
namespace {

using recording::Centroid;
using recording::Options;
using recording::Recording;

std::vector<std::vector<std::string>> data_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> lines = lines_of(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {  // after the header line
    std::istringstream ss(lines[i]);
    std::vector<std::string> row;
    for (std::string v; ss >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

TEST(RecordingGenerator, SameSeedSameRecording) {
  Options o;
  o.particles = 20;
  o.max_turn = 0.05;
  o.miss_probability = 0.1;
  o.noise = 0.3;
  o.seed = 5;
  const Recording a = recording::generate(o), b = recording::generate(o);
  EXPECT_EQ(recording::centroid_list_text(a), recording::centroid_list_text(b));
  EXPECT_EQ(recording::area_table_text(a), recording::area_table_text(b));
  o.seed = 6;
  EXPECT_NE(recording::centroid_list_text(a), recording::centroid_list_text(recording::generate(o)));
}

// The files follow the layout the program reads, and the motion follows the options.
TEST(RecordingGenerator, FilesAndMotionFollowTheOptions) {
  struct Case {
    const char* what;
    Options o;
  };
  auto opts = [](auto change) {
    Options o;
    o.particles = 30;
    o.frames = 60;
    o.width = 300;
    o.height = 200;
    change(o);
    return o;
  };
  const std::vector<Case> cases = {
      {"straight", opts([](Options&) {})},
      {"curved, noisy, with misses, 5 columns", opts([](Options& o) {
         o.max_turn = 0.05;
         o.noise = 0.5;
         o.miss_probability = 0.2;
         o.columns = 5;
       })},
      {"crowded", opts([](Options& o) { o.crowding = 4.0; })},
      {"runs of up to three misses", opts([](Options& o) {
         o.miss_probability = 0.2;
         o.miss_run = 3;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Options& o = c.o;
    const Recording rec = recording::generate(o);
    ASSERT_FALSE(rec.centroids.empty());

    // centroid list: header, then label, area, x, y, [particle,] frame, ordered by frame
    const auto list = data_rows(recording::centroid_list_text(rec));
    ASSERT_EQ(list.size(), rec.centroids.size());
    std::vector<std::int32_t> per_frame(static_cast<std::size_t>(o.frames) + 1, 0);
    std::int32_t previous_frame = 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].size(), static_cast<std::size_t>(o.columns));
      EXPECT_EQ(list[i][0], std::to_string(i + 1));
      const std::int32_t frame = std::stoi(list[i].back());
      ASSERT_GE(frame, previous_frame);
      ASSERT_LE(frame, o.frames);
      previous_frame = frame;
      ++per_frame[static_cast<std::size_t>(frame)];
      const double x = std::stod(list[i][2]), y = std::stod(list[i][3]);
      EXPECT_TRUE(x >= 0 && x < o.width && y >= 0 && y < o.height) << x << " " << y;
    }
    // truth: a header, then the particle of each data line of the list, in its order
    const std::vector<std::string> truth = lines_of(recording::truth_text(rec));
    ASSERT_EQ(truth.size(), rec.centroids.size() + 1);
    for (std::size_t i = 0; i < rec.centroids.size(); ++i)
      ASSERT_EQ(truth[i + 1], std::to_string(rec.centroids[i].particle)) << "line " << i + 2;

    // area table: one line per frame, Count = centroids of the frame
    const auto area = data_rows(recording::area_table_text(rec));
    ASSERT_EQ(area.size(), static_cast<std::size_t>(o.frames));
    for (std::int32_t f = 1; f <= o.frames; ++f) {
      EXPECT_EQ(area[static_cast<std::size_t>(f - 1)][0], std::to_string(f));
      EXPECT_EQ(std::stoi(area[static_cast<std::size_t>(f - 1)][1]), per_frame[static_cast<std::size_t>(f)]);
    }

    // tracks: consecutive frames, or a gap of up to miss_run frames when detections are
    // missed; steps of the particle's speed when the positions are exact
    std::int32_t longest_gap = 0;
    std::map<std::int32_t, std::vector<const Centroid*>> tracks;
    for (const Centroid& k : rec.centroids) tracks[k.particle].push_back(&k);
    for (const auto& [particle, track] : tracks) {
      for (std::size_t i = 1; i < track.size(); ++i) {
        const std::int32_t gap = track[i]->frame - track[i - 1]->frame;
        EXPECT_GE(gap, 1);
        EXPECT_LE(gap, o.miss_probability > 0 ? o.miss_run + 1 : 1) << "particle " << particle;
        longest_gap = std::max(longest_gap, gap);
        if (o.noise == 0 && gap == 1) {
          const double step = std::hypot(track[i]->x - track[i - 1]->x, track[i]->y - track[i - 1]->y);
          EXPECT_GE(step, o.min_speed - 1e-9);
          EXPECT_LE(step, o.max_speed + 1e-9);
        }
      }
    }
    if (o.miss_probability > 0) {
      EXPECT_EQ(longest_gap, o.miss_run + 1);
    }
    if (o.crowding == 1.0 && o.miss_probability == 0) {
      for (std::int32_t f = 1; f <= o.frames; ++f) EXPECT_EQ(rec.count[static_cast<std::size_t>(f)], o.particles);
      EXPECT_GT(rec.particle_count, o.particles);  // particles leave the field and others enter
    }
    if (o.crowding > 1.0) {
      EXPECT_EQ(rec.count[1], o.particles);
      EXPECT_GT(rec.count[static_cast<std::size_t>(o.frames / 2)], 3 * o.particles);
    }
  }
}

// Clutter centroids belong to no particle (number 0): N in every frame, inside the field.
TEST(RecordingGenerator, ClutterInEveryFrame) {
  Options o;
  o.particles = 10;
  o.frames = 8;
  o.clutter = 3;
  const Recording rec = recording::generate(o);
  std::vector<std::int32_t> clutter(static_cast<std::size_t>(o.frames) + 1, 0);
  for (const recording::Centroid& c : rec.centroids) {
    if (c.particle != 0) continue;
    ++clutter.at(static_cast<std::size_t>(c.frame));
    EXPECT_TRUE(c.x >= 0.0 && c.x < o.width && c.y >= 0.0 && c.y < o.height) << c.x << " " << c.y;
  }
  for (std::int32_t f = 1; f <= o.frames; ++f) EXPECT_EQ(clutter[static_cast<std::size_t>(f)], 3) << "frame " << f;
  o.clutter = -1;
  EXPECT_THROW(recording::generate(o), std::invalid_argument);
}

// The true motion of each detection of a flow agrees with the detections of its particle
// (central differences of the positions, which are exact for the shear flow), and the
// vortices turn +x towards +y.
TEST(RecordingGenerator, FlowsCarryTheirTrueMotion) {
  for (const char* name : {"solid-body", "lamb-oseen", "shear", "oscillating"}) {
    SCOPED_TRACE(name);
    recording::Options o = small_recording(20, 60);
    o.flow = recording::flow_named(name);
    const recording::Recording rec = recording::generate(o);
    std::map<std::pair<int, int>, const recording::Centroid*> at;  // (particle, frame)
    for (const recording::Centroid& c : rec.centroids) at[{c.particle, c.frame}] = &c;
    int checked = 0;
    for (const recording::Centroid& c : rec.centroids) {
      const auto before = at.find({c.particle, c.frame - 1}), after = at.find({c.particle, c.frame + 1});
      if (before == at.end() || after == at.end()) continue;
      const recording::Centroid &a = *before->second, &b = *after->second;
      // positions carry three decimals
      EXPECT_NEAR(0.5 * (b.x - a.x), c.u, 0.01 + 0.05 * std::hypot(c.u, c.v));
      EXPECT_NEAR(0.5 * (b.y - a.y), c.v, 0.01 + 0.05 * std::hypot(c.u, c.v));
      EXPECT_NEAR(b.x - 2.0 * c.x + a.x, c.ax, 0.01 + 0.1 * std::hypot(c.ax, c.ay));
      EXPECT_NEAR(b.y - 2.0 * c.y + a.y, c.ay, 0.01 + 0.1 * std::hypot(c.ax, c.ay));
      if (o.flow == recording::Flow::SolidBody || o.flow == recording::Flow::LambOseen) {
        EXPECT_GE((c.x - 320.0) * c.v - (c.y - 240.0) * c.u, 0.0);
      }
      ++checked;
    }
    EXPECT_GT(checked, 500);
    const std::string truth = recording::truth_velocities_text(rec, 1e-4, 1e-3);
    EXPECT_EQ(std::count(truth.begin(), truth.end(), '\n'), static_cast<long>(rec.centroids.size()) + 1);
  }
  EXPECT_THROW(recording::flow_named("whirl"), std::invalid_argument);
}

// The statistics of the diffusive and Ornstein-Uhlenbeck motions are those asked for: the
// mean squared step of diffusion with drift is 4 D + |drift|^2 and its mean the drift; the
// velocity's autocorrelation at lag k is exp(-k / T); locked positions gather at pixel
// centres.
TEST(RecordingGenerator, DiffusionVelocityProcessAndLocking) {
  auto steps = [](const Recording& rec, auto use) {
    std::map<int, const Centroid*> last;  // particle -> its detection in the frame before
    for (const Centroid& c : rec.centroids) {
      const auto it = last.find(c.particle);
      if (it != last.end() && it->second->frame == c.frame - 1) use(*it->second, c);
      last[c.particle] = &c;
    }
  };
  Options o = small_recording(400, 60);
  o.width = o.height = 4000;  // few particles leave
  o.min_speed = o.max_speed = 0.0;
  o.diffusion = 0.5;
  o.drift_x = 1.0;
  double sum_x = 0.0, sum_sq = 0.0;
  int n = 0;
  steps(recording::generate(o), [&](const Centroid& a, const Centroid& b) {
    sum_x += b.x - a.x;
    sum_sq += (b.x - a.x - 1.0) * (b.x - a.x - 1.0) + (b.y - a.y) * (b.y - a.y);
    ++n;
  });
  ASSERT_GT(n, 20000);
  EXPECT_NEAR(sum_x / n, 1.0, 0.02);
  EXPECT_NEAR(sum_sq / n, 4.0 * o.diffusion, 0.05);

  o = small_recording(400, 200);
  o.width = o.height = 100000;
  o.ou_time = 10.0;
  o.ou_sd = 2.0;
  std::map<int, std::vector<double>> u;  // particle -> its steps in x
  steps(recording::generate(o), [&](const Centroid& a, const Centroid& b) { u[a.particle].push_back(b.x - a.x); });
  for (const int lag : {1, 5, 10}) {
    double c0 = 0.0, ck = 0.0;
    for (const auto& [id, s] : u)
      for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < s.size(); ++i) {
        c0 += s[i] * s[i];
        ck += s[i] * s[i + static_cast<std::size_t>(lag)];
      }
    // a step is the mean of the velocities at its two ends: its correlation at lag k is
    // a^k (1 + a) / (2 a), a = exp(-1 / T)
    const double a = std::exp(-1.0 / o.ou_time);
    EXPECT_NEAR(ck / c0, std::pow(a, lag) * (1.0 + a) / (2.0 * a), 0.02) << "lag " << lag;
  }

  o = small_recording(200, 20);
  o.lock = 1.0;
  int near_centre = 0, total = 0;
  for (const Centroid& c : recording::generate(o).centroids) {
    near_centre += std::fabs(c.x - std::floor(c.x) - 0.5) < 0.25;
    ++total;
  }
  EXPECT_GT(near_centre, total * 7 / 10);  // 0.74 expected; half of them without locking

  for (auto change : {+[](Options& b) { b.diffusion = -1.0; }, +[](Options& b) { b.lock = 1.5; },
                      +[](Options& b) { b.ou_time = 5.0; }}) {
    Options bad = small_recording();
    change(bad);
    EXPECT_THROW(recording::generate(bad), std::invalid_argument);
  }
}

TEST(RecordingGenerator, ParameterFile) {
  const Recording rec = recording::generate(small_recording());
  recording::ParameterFile p = recording::ParameterFile::for_recording(rec);
  EXPECT_EQ(lines_of(p.text()).size(), 43u);
  EXPECT_EQ(p.get("TOTAL_NUMBER_OF_CENTROIDS"), std::to_string(rec.centroids.size()));
  EXPECT_EQ(p.get("number_of_frames_to_analyze"), "10");
  EXPECT_EQ(p.get("field_of_view_width"), "0.064");
  p.set("debugging", "1");
  EXPECT_EQ(lines_of(p.text()).at(41), "1                           debugging");
  EXPECT_THROW(p.set("no_such_parameter", "1"), std::invalid_argument);
  Options bad = small_recording();
  bad.columns = 7;
  EXPECT_THROW(recording::generate(bad), std::invalid_argument);
}

}  // namespace
}  // namespace trajid::test
