/*
 * Builds synthetic particle recordings and turns them into the text files a trajectory
 * identification run reads. `generate` checks the `Options`, then walks frames 1..frames. In each
 * frame it moves the active particles, trims or tops them up to the frame's target count, drops
 * missed detections, perturbs the detected positions, adds clutter and sorts the frame in scan
 * order. The formatting functions and `ParameterFile` only read the finished `Recording`, and the
 * `write_*` functions put their text on disk. All randomness comes from one `Random` in a fixed
 * draw order, so reordering any draw changes the recording a seed gives.
 */
#include "tools/recording_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "common/table_text.h"
#include "data/centroid_layout.h"
#include "data/input_writer.h"
#include "data/parameter_lines.h"
#include "data/run_data.h"
#include "setup/parameter_template.h"

namespace trajid::recording {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Uniform reals from the raw 32-bit output of the engine, 53 bits per value.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Two engine calls supply 27 + 26 = 53 bits, and the 53-bit integer is scaled by 2^-53. The
  // result is one of 2^53 evenly spaced values, the largest being 1 - 2^-53, never 1.
  double unit() {                            // [0, 1)
    const std::uint64_t a = engine_() >> 5;  // 27 bits
    const std::uint64_t b = engine_() >> 6;  // 26 bits
    return static_cast<double>((a << 26) | b) * (1.0 / 9007199254740992.0);
  }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Since `unit()` is below 1, truncation gives 0..n-1. For example, n = 3 and unit 0.9 give 2.7,
  // which truncates to 2. With n = 0 the result is always 0.
  std::uint32_t below(std::uint32_t n) {  // 0..n-1, n > 0
    return static_cast<std::uint32_t>(unit() * static_cast<double>(n));
  }

 private:
  std::mt19937 engine_;
};

struct Particle {
  double x, y;
  double heading;  // radians
  double speed;    // pixels per frame
  double turn;     // radians per frame
  std::int32_t id;
  double u = 0.0, v = 0.0;  // Ornstein-Uhlenbeck velocity, pixels per frame
  // Set in every frame from that frame's detection outcome; a fresh miss is only drawn when this
  // is false, so the frame after any miss or run of misses is detected.
  bool missed_last = false;
  // in a flow: where and when it came in, and its motion in the current frame
  double x_in = 0.0, y_in = 0.0, frame_in = 0.0;
  // Filled by `flow_motion` only when a flow is set; otherwise it keeps the value from
  // `Particle{}`, and that is what the centroids carry as their true motion.
  Motion now;
  std::int32_t misses_left = 0;  // frames of the current run of misses still to come
};

FlowShape flow_shape(const Options& o) {
  return {o.flow, static_cast<double>(o.width), static_cast<double>(o.height), o.min_speed, o.max_speed, o.flow_period};
}

// A standard normal number (Box-Muller, one of the pair).
double gaussian(Random& rnd) {
  // `a` lies in (0, 1], so `log(a)` stays finite; a = 1 gives 0.
  const double a = 1.0 - rnd.unit(), b = rnd.unit();
  return std::sqrt(-2.0 * std::log(a)) * std::cos(2.0 * kPi * b);
}

// One frame of the Ornstein-Uhlenbeck velocity: exact for the exponential autocorrelation.
void ou_step(const Options& o, Random& rnd, Particle& p) {
  // `keep` is the one-frame autocorrelation and `fresh` the innovation that holds the variance at
  // ou_sd^2, since keep^2 sd^2 + fresh^2 = sd^2. For ou_time = 1, keep is about 0.368 and fresh
  // about 0.930 sd. It is only called with ou_time > 0.
  const double keep = std::exp(-1.0 / o.ou_time);
  const double fresh = o.ou_sd * std::sqrt(1.0 - keep * keep);
  p.u = keep * p.u + fresh * gaussian(rnd);
  p.v = keep * p.v + fresh * gaussian(rnd);
}

// A coordinate drawn towards the nearest pixel centre.
double locked(double x, double strength) {
  // Pixel centres (x = k + 0.5) are fixed points, and nearby values move toward them. For strength
  // 1, x = 0.75 gives 0.75 - 0.159 = 0.591.
  return x - strength / (2.0 * kPi) * std::sin(2.0 * kPi * (x - 0.5));
}

// Particles wanted in frame f.
std::int32_t target_count(const Options& o, std::int32_t f) {
  // Rises linearly from particles at frame 1 to particles x crowding at the middle frame, then
  // falls back at the last frame. For example, particles 10, crowding 3 and frames 41 give 10 at f
  // = 1, 20 at f = 11 and 30 at f = 21.
  if (o.crowding == 1.0 || o.frames < 2) return o.particles;
  const double pos = static_cast<double>(f - 1) / static_cast<double>(o.frames - 1);  // 0..1
  const double rise = 1.0 - std::fabs(2.0 * pos - 1.0);                               // 0 at the ends, 1 mid-run
  return static_cast<std::int32_t>(std::lround(o.particles * (1.0 + (o.crowding - 1.0) * rise)));
}

bool inside(const Options& o, double x, double y) { return x >= 0.0 && x < o.width && y >= 0.0 && y < o.height; }

// A particle that has just come into the field through its border, some way along its path.
Particle entering(const Options& o, Random& rnd) {
  Particle p{};
  p.speed = rnd.between(o.min_speed, o.max_speed);
  p.turn = rnd.between(-o.max_turn, o.max_turn);
  const double w = o.width, h = o.height;
  // A point on the perimeter, traversed as top (x rising), right, bottom (x rising) and left edge,
  // each chosen in proportion to its length.
  const double along = rnd.unit() * 2.0 * (w + h);
  double inward;
  if (along < w) {
    p.x = along, p.y = 0.0, inward = 0.5 * kPi;  // top edge, moving down
  } else if (along < w + h) {
    p.x = w, p.y = along - w, inward = kPi;  // right edge, moving left
  } else if (along < 2.0 * w + h) {
    p.x = along - w - h, p.y = h, inward = 1.5 * kPi;  // bottom edge, moving up
  } else {
    p.x = 0.0, p.y = along - 2.0 * w - h, inward = 0.0;  // left edge, moving right
  }
  // Up to 1.2 rad either side of straight inward, which keeps the step's inward component
  // positive.
  p.heading = inward + rnd.between(-1.2, 1.2);
  // The particle has already travelled up to one frame's distance inward. The clamps catch points
  // that start on the far edges (x = w or y = h), which `inside` would reject.
  const double depth = rnd.unit() * p.speed;  // moved in since the frame before
  p.x += depth * std::cos(p.heading);
  p.y += depth * std::sin(p.heading);
  p.x = std::clamp(p.x, 0.0, w - 0.001);
  p.y = std::clamp(p.y, 0.0, h - 0.001);
  return p;
}

// Uniform position and heading, used for the first frame and for flows, where new particles appear
// anywhere in the field.
Particle anywhere(const Options& o, Random& rnd) {
  Particle p{};
  p.speed = rnd.between(o.min_speed, o.max_speed);
  p.turn = rnd.between(-o.max_turn, o.max_turn);
  p.x = rnd.unit() * o.width;
  p.y = rnd.unit() * o.height;
  p.heading = rnd.unit() * 2.0 * kPi;
  return p;
}

// 24 characters hold any long long (at most 19 digits and a sign).
void append_int(std::string& out, long long v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The two data inputs: positions and areas to three decimals, the Area Fraction to four;
// the ignored columns hold the area, then the particle (0: clutter), then zeros.
InputWriter input_writer(const Options& o) {
  static constexpr InputStyle kStyle{{std::chars_format::fixed, 3},
                                     {std::chars_format::fixed, 3},
                                     {std::chars_format::fixed, 4},
                                     {"Area", "Particle"}};
  return InputWriter(centroid_layout(o.columns), kStyle);
}

// The comment lines of the parameter file, in file order; which lines are comments and
// what the value lines hold comes from the program's own table of parameter lines.
constexpr const char* kComments[] = {
    "trajid run parameters. Every value has its fixed line; text after the values of a line is a remark.",
    "Camera set-up: analysed window, time between frames (s), camera pixels, field of view (m), particle diameter "
    "(m)",
    "Capacities of the working store: centroids of the centroid list, real trajectories,",
    "points of one trajectory, candidate trajectories of one progenitor",
    "Search: search velocity range (m/s), number of levels and exponent, search angle (radians), Acc_min, Acc_max,",
    "decay base, trajectory lengths (points), slow-particle distance (pixels), concentration switch and factor, "
    "candidate limit",
    "Direction criteria: switch (Yes applies them), largest step (pixels), message choice (1 or 0), criterion 1;",
    "then the number of coefficients of the polynomial fitted to every trajectory",
    "Track files: an integer that is not used, speed range of the colour scale (m/s),",
    "velocity class files (a line starting with Y writes them)",
    "Debugging (1: on, 0: off; the traces grow very large) and the layout of the centroid list",
    "(5 or 6 values per line)",
};
// Comment lines are the table rows with no values. The assert below ties the length of `kComments`
// to that count, because `text()` steps through `kComments` once per such row.
constexpr std::size_t comment_line_count() {
  std::size_t n = 0;
  for (const ParameterLine& line : kParameterLines) n += line.count == 0 ? 1 : 0;
  return n;
}
static_assert(std::size(kComments) == comment_line_count(), "one text per comment line of the parameter file");

std::vector<std::string> split_names(const ParameterLine& line) {
  std::vector<std::string> out;
  for (int k = 0; k < line.count; ++k) out.emplace_back(line.values[static_cast<std::size_t>(k)].name);
  return out;
}

// Built on first use and reused. Its order, and so the order of `ParameterFile::values_`, is file
// order.
const std::vector<std::string>& all_names() {
  static const std::vector<std::string> all = ParameterFile::names();
  return all;
}

// Linear search. Both `set` and `get` go through here, so an unknown name throws from either
// before anything is read or changed.
std::size_t index_of(std::string_view name) {
  const std::vector<std::string>& all = all_names();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == name) return i;
  throw std::invalid_argument("no parameter named " + std::string(name));
}

// Binary mode writes the text byte for byte. The file is closed before a short write or a failed
// close is reported.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path.string());
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string decimal(double v) { return plain_decimal(v); }

Recording generate(const Options& o) {
  // The negated comparisons below also reject NaN, since every comparison with NaN is false.
  if (o.particles < 0 || o.frames < 0) throw std::invalid_argument("particles and frames must not be negative");
  if (o.width <= 0 || o.height <= 0) throw std::invalid_argument("the field must have a width and a height");
  if (!(o.min_speed >= 0.0 && o.max_speed >= o.min_speed))
    throw std::invalid_argument("speeds: 0 <= minimum <= maximum");
  // Keeps the per-frame speed factor 1 + acceleration positive.
  if (!(o.acceleration > -1.0)) throw std::invalid_argument("the acceleration must lie above -1");
  if (!(o.flow_period > 0.0)) throw std::invalid_argument("the period of the flow must be positive");
  if (!(o.max_turn >= 0.0) || !(o.noise >= 0.0) || !(o.noise_sd >= 0.0) || !(o.crowding >= 0.0) || o.clutter < 0)
    throw std::invalid_argument("turn, noise, crowding and clutter must not be negative");
  if (!(o.miss_probability >= 0.0 && o.miss_probability < 1.0))
    throw std::invalid_argument("the miss probability must lie in [0, 1)");
  if (o.miss_run < 1) throw std::invalid_argument("a run of missed detections lasts at least one frame");
  if (!(o.diffusion >= 0.0) || !(o.ou_sd >= 0.0) || !(o.ou_time >= 0.0) || !(o.lock >= 0.0 && o.lock <= 1.0) ||
      !std::isfinite(o.drift_x) || !std::isfinite(o.drift_y))
    throw std::invalid_argument("diffusion and the velocity process must not be negative, locking lies in [0, 1]");
  // Either both ou_time and ou_sd are positive and the OU velocity is used, or both are 0 and
  // speed and heading drive the motion.
  if ((o.ou_time > 0.0) != (o.ou_sd > 0.0))
    throw std::invalid_argument("an Ornstein-Uhlenbeck velocity needs both its integral time and its deviation");
  if (!known_centroid_layout(o.columns))
    throw std::invalid_argument("the centroid list has " + centroid_layout_counts() + " columns");

  Recording rec;
  rec.options = o;
  // Entry f holds frame f's centroid count; entry 0 stays 0.
  rec.count.assign(static_cast<std::size_t>(o.frames) + 1, 0);
  Random rnd(o.seed);
  std::vector<Particle> active;
  std::vector<Centroid> frame_centroids;

  for (std::int32_t f = 1; f <= o.frames; ++f) {
    // Under a flow, each position is recomputed from the particle's entry point and entry frame
    // rather than integrated step by step. Particles that end up outside the field are dropped.
    if (f > 1 && o.flow != Flow::None) {
      for (Particle& p : active) {
        p.now = flow_motion(flow_shape(o), p.x_in, p.y_in, p.frame_in, f);
        p.x = p.now.x, p.y = p.now.y;
      }
      std::erase_if(active, [&](const Particle& p) { return !inside(o, p.x, p.y); });
    } else if (f > 1) {
      for (Particle& p : active) {
        // The OU step moves by the mean of the velocities before and after the update (trapezoid
        // rule).
        if (o.ou_time > 0.0) {
          const double u0 = p.u, v0 = p.v;
          ou_step(o, rnd, p);
          p.x += 0.5 * (u0 + p.u);
          p.y += 0.5 * (v0 + p.v);
        } else {
          // Speed compounds each frame; for example, acceleration 0.1 turns 5 into 5.5 and then
          // 6.05. The turn is applied before the step.
          if (o.acceleration != 0.0) p.speed *= 1.0 + o.acceleration;
          p.heading += p.turn;
          p.x += p.speed * std::cos(p.heading);
          p.y += p.speed * std::sin(p.heading);
        }
        p.x += o.drift_x;
        p.y += o.drift_y;
        // The per-coordinate standard deviation is sqrt(2D); D = 0.5 gives 1 pixel.
        if (o.diffusion > 0.0) {
          const double spread = std::sqrt(2.0 * o.diffusion);
          p.x += spread * gaussian(rnd);
          p.y += spread * gaussian(rnd);
        }
      }
      std::erase_if(active, [&](const Particle& p) { return !inside(o, p.x, p.y); });
    }
    const std::int32_t want = target_count(o, f);
    // Random particles are removed until the count matches; `erase` keeps the others in order.
    while (static_cast<std::int32_t>(active.size()) > want)  // fewer particles: some leave the light sheet
      active.erase(active.begin() + rnd.below(static_cast<std::uint32_t>(active.size())));
    while (static_cast<std::int32_t>(active.size()) < want) {
      // Numbering starts at 1, and ids are never reused, so `particle_count` ends as the number of
      // particles ever created.
      Particle p = f == 1 || o.flow != Flow::None ? anywhere(o, rnd) : entering(o, rnd);
      p.id = ++rec.particle_count;
      // Drawn from the stationary distribution, so the velocity variance is ou_sd^2 from the first
      // frame.
      if (o.ou_time > 0.0) {  // from the stationary distribution
        p.u = o.ou_sd * gaussian(rnd);
        p.v = o.ou_sd * gaussian(rnd);
      }
      if (o.flow != Flow::None) {
        // The entry point and frame are what `flow_motion` integrates from in later frames.
        p.x_in = p.x, p.y_in = p.y, p.frame_in = f;
        p.now = flow_motion(flow_shape(o), p.x, p.y, f, f);
      }
      active.push_back(p);
    }

    frame_centroids.clear();
    // Missed particles keep moving and stay active; only their centroid is left out of the frame.
    for (Particle& p : active) {
      bool missed = p.misses_left > 0;
      if (missed) {
        --p.misses_left;
      } else {
        // The unit draw happens only when a fresh miss is possible, which keeps the draw sequence
        // unchanged for recordings without misses.
        missed = o.miss_probability > 0.0 && !p.missed_last && rnd.unit() < o.miss_probability;
        // `misses_left` counts the extra frames after this one. With miss_run 3, a draw of 2
        // misses this frame and the next two (a run of 3), and the frame after that is detected
        // because `missed_last` is set.
        if (missed && o.miss_run > 1) p.misses_left = static_cast<std::int32_t>(rnd.below(static_cast<std::uint32_t>(o.miss_run)));
      }
      p.missed_last = missed;
      if (missed) continue;
      double x = p.x, y = p.y;
      // Uniform noise, then Gaussian noise, then locking. Each step is clamped so that detected
      // positions stay inside the field.
      if (o.noise > 0.0) {
        x = std::clamp(x + rnd.between(-o.noise, o.noise), 0.0, o.width - 0.001);
        y = std::clamp(y + rnd.between(-o.noise, o.noise), 0.0, o.height - 0.001);
      }
      if (o.noise_sd > 0.0) {
        x = std::clamp(x + o.noise_sd * gaussian(rnd), 0.0, o.width - 0.001);
        y = std::clamp(y + o.noise_sd * gaussian(rnd), 0.0, o.height - 0.001);
      }
      if (o.lock > 0.0) {
        x = std::clamp(locked(x, o.lock), 0.0, o.width - 0.001);
        y = std::clamp(locked(y, o.lock), 0.0, o.height - 0.001);
      }
      frame_centroids.push_back({f, x, y, p.id, p.now.u, p.now.v, p.now.ax, p.now.ay});
    }
    // Clutter gets particle 0 and zero motion. `std::min` guards the top edge in case rounding
    // lifts the product to the full width or height.
    for (std::int32_t k = 0; k < o.clutter; ++k) {
      const double x = rnd.unit() * o.width;
      const double y = rnd.unit() * o.height;
      frame_centroids.push_back({f, std::min(x, o.width - 0.001), std::min(y, o.height - 0.001), 0});
    }
    // The particle id breaks ties between equal positions; `std::sort` is not stable, and without
    // the tie-break the order of such centroids would be unspecified.
    std::sort(frame_centroids.begin(), frame_centroids.end(), [](const Centroid& a, const Centroid& b) {
      if (a.y != b.y) return a.y < b.y;
      if (a.x != b.x) return a.x < b.x;
      return a.particle < b.particle;
    });
    // The count includes clutter, so the area table's counts match the centroid list.
    rec.count[static_cast<std::size_t>(f)] = static_cast<std::int32_t>(frame_centroids.size());
    rec.centroids.insert(rec.centroids.end(), frame_centroids.begin(), frame_centroids.end());
  }
  return rec;
}

std::string centroid_list_text(const Recording& rec) {
  const InputWriter writer = input_writer(rec.options);
  // One rounded area serves every centroid line. Labels run from 1 across the whole list.
  const long long area = std::llround(rec.options.particle_area);
  std::string out;
  writer.centroid_header(out);
  out.reserve(out.size() + rec.centroids.size() * 40);
  long long label = 0;
  for (const Centroid& c : rec.centroids) writer.centroid_line(out, {++label, c.x, c.y, c.frame, area, c.particle});
  return out;
}

std::string truth_text(const Recording& rec) {
  std::string out = "Particle (0: clutter) of each data line of the centroid list\n";
  out.reserve(out.size() + rec.centroids.size() * 6);
  for (const Centroid& c : rec.centroids) {
    append_int(out, c.particle);
    out += '\n';
  }
  return out;
}

std::string truth_velocities_text(const Recording& rec, double pixel_size, double time_between_frames) {
  std::string out = "u_mps,v_mps,ax_mps2,ay_mps2\n";
  // One pixel per frame is `pixel_size` / dt m/s, and accelerations divide by dt once more. For
  // 1e-4 m and 1e-3 s, that is 0.1 m/s and 100 m/s^2.
  const double speed = pixel_size / time_between_frames, acc = speed / time_between_frames;
  char buf[128];
  for (const Centroid& c : rec.centroids) {
    if (c.particle == 0) {
      out += ",,,\n";
      continue;
    }
    std::snprintf(buf, sizeof buf, "%.9g,%.9g,%.9g,%.9g\n", c.u * speed, c.v * speed, c.ax * acc, c.ay * acc);
    out += buf;
  }
  return out;
}

std::string area_table_text(const Recording& rec) {
  const Options& o = rec.options;
  const InputWriter writer = input_writer(o);
  // Whole-field area in pixels, for example 640 x 480 = 307200. Each frame's total area is its
  // count times `particle_area`, so 5 centroids of 20 pixels give 100.
  const double field = static_cast<double>(o.width) * static_cast<double>(o.height);
  std::string out;
  writer.area_header(out);
  for (std::int32_t f = 1; f <= o.frames; ++f) {
    const std::int32_t n = rec.count[static_cast<std::size_t>(f)];
    AreaLine line = area_line(f, n, n * o.particle_area, field);
    // every particle image covers the same area: that is the average (the total over the
    // count may differ from it in the last bit)
    if (n > 0) line.average_size = o.particle_area;
    writer.area_line(out, line);
  }
  return out;
}

// Concatenates every row's names in table order; comment rows contribute none.
std::vector<std::string> ParameterFile::names() {
  std::vector<std::string> out;
  for (const ParameterLine& line : kParameterLines)
    for (std::string& n : split_names(line)) out.push_back(std::move(n));
  return out;
}

// `values_` is filled in `all_names()` order, so `index_of` positions index it directly.
ParameterFile::ParameterFile() {
  const ParameterTemplate defaults;
  for (const std::string& name : all_names()) values_.push_back(defaults.get(name));
}

// `index_of` throws before the assignment, leaving `values_` unchanged for an unknown name.
void ParameterFile::set(std::string_view name, std::string value) { values_[index_of(name)] = std::move(value); }

const std::string& ParameterFile::get(std::string_view name) const {
  const std::size_t i = index_of(name);
  return values_[i];
}

// Comment rows take the next `kComments` entry. Value rows write the values separated by spaces,
// pad to column 28 (at least one space), then list their names as the remark. For example, "1 40"
// is followed by 24 spaces.
std::string ParameterFile::text() const {
  std::string out;
  std::size_t comment = 0;
  for (const ParameterLine& line : kParameterLines) {
    if (line.count == 0) {
      out += kComments[comment++];
      out += '\n';
      continue;
    }
    const std::vector<std::string> names = split_names(line);
    std::string values, remark;
    for (const std::string& n : names) {
      if (!values.empty()) values += ' ';
      values += get(n);
      if (!remark.empty()) remark += ", ";
      remark += n;
    }
    out += values;
    out.append(values.size() < 28 ? 28 - values.size() : 1, ' ');
    out += remark;
    out += '\n';
  }
  return out;
}

ParameterFile ParameterFile::for_recording(const Recording& rec, double pixel_size, double time_between_frames) {
  const Options& o = rec.options;
  // `n_centroids` counts clutter too.
  const auto n_centroids = static_cast<long long>(rec.centroids.size());
  const double metres_per_second = pixel_size / time_between_frames;  // of one pixel per frame
  // A path can run one frame past the window (a gap bridged at its end); the tree of the
  // search holds at most kTreePathPositions positions.
  const long long max_length = std::min<long long>(o.frames + 10, kTreePathPositions - 10);
  // Real trajectories: at least two centroids each; enough for every particle to be
  // found in a few pieces, and never fewer than one per twenty centroids.
  const long long real_trajs =
      std::min(n_centroids / 2 + 1, std::max<long long>(4LL * rec.particle_count + 100, n_centroids / 20));
  // The diameter comes from the area and is rounded to a tenth of a pixel. An area of 20 gives
  // sqrt(25.466) = 5.046, which rounds to 5.0.
  const double diameter_pixels = std::round(std::sqrt(o.particle_area / 0.785375) * 10.0) / 10.0;
  // The largest step: the particles' own speed, the drift, and three standard deviations of
  // a diffusive or Ornstein-Uhlenbeck step in the plane.
  double largest_step = o.ou_time > 0.0 ? 3.0 * std::sqrt(2.0) * o.ou_sd : o.max_speed;
  if (o.drift_x != 0.0 || o.drift_y != 0.0) largest_step += std::hypot(o.drift_x, o.drift_y);
  if (o.diffusion > 0.0) largest_step += 3.0 * std::sqrt(4.0 * o.diffusion);
  // A 25% margin, converted to m/s. For max_speed 8 with no drift or diffusion, 10 px/frame at 0.1
  // m/s per px/frame gives 1 m/s, and the minimum search velocity becomes 0.05.
  const double v_max = largest_step * 1.25 * metres_per_second;

  ParameterFile p;
  // Every name set below must be in the parameter table, or `set` throws; the centroid capacity is
  // written as at least 1.
  auto set = [&](const char* name, std::string value) { p.set(name, std::move(value)); };
  set("starting_frame", "1");
  set("number_of_frames_to_analyze", std::to_string(o.frames));
  set("time_between_frames", decimal(time_between_frames));
  set("x_pixels", std::to_string(o.width));
  set("y_pixels", std::to_string(o.height));
  set("field_of_view_width", decimal(o.width * pixel_size));
  set("field_of_view_height", decimal(o.height * pixel_size));
  set("particle_diameter", decimal(diameter_pixels * pixel_size));
  set("TOTAL_NUMBER_OF_CENTROIDS", std::to_string(std::max(n_centroids, 1LL)));
  set("TOTAL_NUMBER_REAL_TRAJS", std::to_string(real_trajs));
  set("MAX_TRAJ_LENGTH", std::to_string(max_length));
  set("MAX_CAND_TRAJ", "1000");
  set("min_search_velocity", decimal(v_max / 20.0));
  set("max_search_velocity", decimal(v_max));
  set("no_increments", "4");
  set("exp_search", "1");
  set("search_angle_start", "0.5");
  set("search_angle_end", "0.2");
  set("Acc_min_start", "0.5");
  set("Acc_min_end", "0.3");
  set("Acc_max_start", "0.5");
  set("Acc_max_end", "0.3");
  set("exp_decay_base", "10");
  set("min_traj_length_start", "3");
  set("min_traj_length_end", "3");
  set("max_traj_length_start", std::to_string(max_length));
  set("max_traj_length_end", std::to_string(max_length));
  set("distance_to_detect_very_slow_particles", "0.5");
  set("decrease_DSA_with_particle_concentration", "0");
  set("reduction_in_search_parameters_at_max_conc", "0.5");
  set("max_no_of_cand_traj_allowed", "500");
  set("use_additional_exogenous_criteria_for_real_trajs", "No");
  set("max_distance_between_cent_of_a_traj", decimal(std::ceil(2.0 * o.max_speed)));
  set("apply_criteria_always", "0");
  set("criterion_1", "0");
  set("order_of_polynomial_for_curve_fitting_trajectories", "3");
  set("coloring_speed_low", decimal(o.min_speed * metres_per_second));
  set("coloring_speed_high", decimal(o.max_speed * metres_per_second));
  set("velocity_class_files", "Yes");
  set("debugging", "0");
  set("number_of_columns", std::to_string(o.columns));
  return p;
}

// `create_directories` accepts existing directories, and "wb" replaces existing files. If a later
// write throws, the files already written stay.
void write_run_directory(const std::string& root, const Recording& rec, const ParameterFile& params) {
  namespace fs = std::filesystem;
  const fs::path base(root);
  const fs::path ti = base / "trajectory_identification";
  for (const fs::path& dir : {base / "work", ti / "input", ti / "output" / "MTrackJ", ti / "output" / "debugging"})
    fs::create_directories(dir);
  write_text(ti / "input" / "Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt", params.text());
  write_text(ti / "input" / "Centroid_input_for_Traj_Ident.txt", centroid_list_text(rec));
  write_text(ti / "input" / "area_of_frame_covered_by_particles.txt", area_table_text(rec));
}

// The root is created first, so the truth file can be written before or without the run directory.
void write_truth(const std::string& root, const Recording& rec) {
  std::filesystem::create_directories(root);
  write_text(std::filesystem::path(root) / "truth.txt", truth_text(rec));
}

void write_truth_velocities(const std::string& root, const Recording& rec, double pixel_size,
                            double time_between_frames) {
  // Creates the root first, as `write_truth` does.
  std::filesystem::create_directories(root);
  write_text(std::filesystem::path(root) / "truth_velocities.txt",
             truth_velocities_text(rec, pixel_size, time_between_frames));
}

}  // namespace trajid::recording
