// make_recording: writes a synthetic recording as a complete run directory for trajid.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/parameter_template.h"
#include "tools/image_renderer.h"
#include "tools/recording_generator.h"

namespace {

using trajid::recording::Options;
using trajid::recording::ParameterFile;

// Printed in full for --help on stdout, and after each usage error on stderr.
const char kUsage[] =
    "usage: make_recording DIR [options]\n"
    "Writes DIR/work (the directory to start trajid in) and DIR/trajectory_identification\n"
    "with input/ (parameter file, centroid list, area table), output/, output/MTrackJ/ and\n"
    "output/debugging/, and DIR/truth.txt: the particle of each centroid line (0: clutter),\n"
    "which tools/score_links reads to score a finished run.\n"
    "\n"
    "Recording:\n"
    "  --particles N       particles in the field in every frame            (5)\n"
    "  --frames F          frames 1..F                                      (40)\n"
    "  --field W H         field of the camera, pixels                      (640 480)\n"
    "  --speed MIN MAX     speed range of the particles, pixels per frame   (2 8)\n"
    "  --turn R            largest change of direction per frame, radians   (0: straight)\n"
    "  --accel A           speed change per frame of every particle, e.g. 0.01 (0)\n"
    "  --miss P            chance of a missed detection (gaps of one frame) (0)\n"
    "  --miss-run R        a miss lasts 1 to R frames                       (1)\n"
    "  --noise A           positional noise, up to A pixels in x and y      (0)\n"
    "  --noise-sd S        Gaussian positional noise, standard deviation S  (0)\n"
    "                      pixels in x and y, on top of --noise\n"
    "  --diffusion D       Brownian motion on top of the particle's own: a Gaussian\n"
    "                      step of sqrt(2 D) pixels in x and in y every frame; with\n"
    "                      --speed 0 0 purely diffusive (D: pixels^2 a frame) (0)\n"
    "  --drift U V         a uniform drift added to every step, pixels a frame (0 0)\n"
    "  --ou T S            Ornstein-Uhlenbeck velocities in place of --speed/--turn:\n"
    "                      integral time T frames, standard deviation S pixels a frame\n"
    "                      per component                                     (off)\n"
    "  --lock L            pixel locking of the detected positions, 0 to 1: a\n"
    "                      coordinate drawn towards the nearest pixel centre by\n"
    "                      L / (2 pi) sin(2 pi (x - 0.5))                     (0)\n"
    "  --flow NAME         move the particles with a flow: solid-body, lamb-oseen,\n"
    "                      shear, oscillating (see tools/flows.h; scaled by --field and\n"
    "                      --speed) and write DIR/truth_velocities.txt: the true u, v\n"
    "                      (m/s) and ax, ay (m/s^2) of each centroid line, which\n"
    "                      tools/score_velocities reads                      (none)\n"
    "  --period P          period of the oscillating flow, frames           (100)\n"
    "  --crowding C        particle count at mid-run relative to N          (1)\n"
    "  --clutter N         centroids per frame belonging to no particle     (0)\n"
    "  --area A            pixels covered by one particle image             (20)\n"
    "  --columns 5|6       layout of the centroid list                      (6)\n"
    "  --seed S            seed of the random numbers                       (1)\n"
    "Parameter file:\n"
    "  --pixel-size M      metres per pixel                                 (0.0001)\n"
    "  --frame-time T      time between frames, seconds                     (0.001)\n"
    "  --wide-search       the search area the generator used before: search angle 0.5 to\n"
    "                      0.2, Acc_min and Acc_max 0.5 to 0.3, longest trajectory the window\n"
    "                      (default: the template's narrow one, longest trajectory 200)\n"
    "  --set NAME=VALUE    any parameter, by name (repeatable), e.g. --set debugging=1\n"
    "  --list-parameters   print the parameter names with the values they would get\n"
    "Images (for the particle detection; see tools/score_detections):\n"
    "  --images            also render the recording as camera images: DIR/images.tif (one\n"
    "                      page per frame) and DIR/truth_positions.csv (frame,x,y,particle,\n"
    "                      the true positions; centre of the first pixel at 0.5, y down)\n"
    "  --spot-diameter D   particle image diameter, pixels (2 sqrt 2 sigma)  (5)\n"
    "  --nsr R             noise (standard deviation at the background) over the spot's\n"
    "                      peak amplitude; half read, half shot noise         (0.05)\n"
    "  --dark              dark particles on a light background\n"
    "  --bits 8|16         sample size                                       (16)\n"
    "  --png               PNG frames DIR/images/frame1.png ... instead of the TIFF\n";

// Exit status 2 separates command-line errors from status 1, which marks a failure while
// generating or writing. Because it exits the process, it can be called from the argument lambdas
// and from the catch blocks of main.
[[noreturn]] void usage_error(const std::string& why) {
  std::fprintf(stderr, "make_recording: %s\n\n%s", why.c_str(), kUsage);
  std::exit(2);
}

template <class T>
T number(std::string_view text, const char* option) {
  T v{};
  // from_chars must consume the whole text. "12x" and an empty value are rejected, as is a value
  // outside the range of T; for an unsigned T, "-1" fails because from_chars accepts no sign
  // there.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size())
    usage_error(std::string(option) + ": not a number: " + std::string(text));
  return v;
}

// The search area of trajid's template parameter file: narrow enough that no path jumps
// between particles, and a longest trajectory that ends a path that went astray.
void narrow_search(ParameterFile& params) {
  // A default-constructed template supplies the narrow values; each of the six names overwrites
  // what for_recording wrote.
  const trajid::ParameterTemplate narrow;
  for (const char* name :
       {"search_angle_start", "search_angle_end", "Acc_min_start", "Acc_min_end", "Acc_max_start", "Acc_max_end"})
    params.set(name, narrow.get(name));
  // Both longest-trajectory bounds become the smaller of the end value already set and
  // kLongestTrajectory. stoll throws std::invalid_argument for non-numeric text, which main turns
  // into a usage error, and std::out_of_range for a huge number, which gives exit status 1.
  const long long longest =
      std::min<long long>(std::stoll(params.get("max_traj_length_end")), trajid::kLongestTrajectory);
  params.set("max_traj_length_start", std::to_string(longest));
  params.set("max_traj_length_end", std::to_string(longest));
}

// The options of the images; returns the values it took after the option, or -1 when a
// is none of them.
int image_option(std::string_view a, const std::vector<std::string_view>& args, std::size_t i,
                 trajid::recording::ImageOptions& o, bool& images) {
  // Looks only at the single value right after the option, and exits through usage_error when the
  // value is missing.
  auto value = [&]() -> std::string_view {
    if (i + 1 >= args.size()) usage_error(std::string(a) + ": value missing");
    return args[i + 1];
  };
  // Each comma expression stores the option and then yields the number of values consumed: 0 for
  // flags, 1 for options with one value. main adds this number to its index.
  if (a == "--images") return images = true, 0;
  if (a == "--spot-diameter") return o.diameter = number<double>(value(), "--spot-diameter"), 1;
  if (a == "--nsr") return o.noise_to_signal = number<double>(value(), "--nsr"), 1;
  if (a == "--dark") return o.dark = true, 0;
  // The value is not range-checked here; check rejects, for example, --bits 12 only inside
  // write_images, after the run directory has been written.
  if (a == "--bits") return o.bits = number<std::int32_t>(value(), "--bits"), 1;
  if (a == "--png") return o.png = true, 0;
  return -1;
}

}  // namespace

// All arguments are parsed before anything is generated, so options may come in any order. A
// repeated option overwrites its earlier value, except --set, whose entries accumulate and are
// applied in order.
int main(int argc, char** argv) {
  // These views point into argv, which outlives main's use of them.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  Options opt;
  // In metres per pixel and seconds per frame. They feed the parameter file and the conversion of
  // the true velocities to m/s.
  double pixel_size = 1e-4, frame_time = 1e-3;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string dir;
  bool list = false, wide_search = false;
  trajid::recording::ImageOptions image_options;
  bool images = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // value(k) reads k places ahead without moving i. take(n) then skips the values consumed, so
    // the loop's ++i lands on the next option: --field 800 600 reads args[i + 1] and args[i + 2],
    // and the next option is read at i + 3.
    auto value = [&](int k) -> std::string_view {  // k-th value after the option
      if (i + static_cast<std::size_t>(k) >= args.size()) usage_error(std::string(a) + ": value missing");
      return args[i + static_cast<std::size_t>(k)];
    };
    auto take = [&](int n) { i += static_cast<std::size_t>(n); };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--particles") {
      // number exits on bad text, so take is reached only with a valid value.
      opt.particles = number<std::int32_t>(value(1), "--particles"), take(1);
    } else if (a == "--frames") {
      opt.frames = number<std::int32_t>(value(1), "--frames"), take(1);
    } else if (a == "--field") {
      opt.width = number<std::int32_t>(value(1), "--field");
      opt.height = number<std::int32_t>(value(2), "--field");
      take(2);
    } else if (a == "--speed") {
      opt.min_speed = number<double>(value(1), "--speed");
      opt.max_speed = number<double>(value(2), "--speed");
      take(2);
    } else if (a == "--turn") {
      opt.max_turn = number<double>(value(1), "--turn"), take(1);
    } else if (a == "--accel") {
      opt.acceleration = number<double>(value(1), "--accel"), take(1);
    } else if (a == "--miss-run") {
      opt.miss_run = number<std::int32_t>(value(1), "--miss-run"), take(1);
    } else if (a == "--miss") {
      opt.miss_probability = number<double>(value(1), "--miss"), take(1);
    } else if (a == "--noise") {
      opt.noise = number<double>(value(1), "--noise"), take(1);
    } else if (a == "--noise-sd") {
      opt.noise_sd = number<double>(value(1), "--noise-sd"), take(1);
    } else if (a == "--diffusion") {
      opt.diffusion = number<double>(value(1), "--diffusion"), take(1);
    } else if (a == "--drift") {
      opt.drift_x = number<double>(value(1), "--drift");
      opt.drift_y = number<double>(value(2), "--drift");
      take(2);
    } else if (a == "--ou") {
      opt.ou_time = number<double>(value(1), "--ou");
      opt.ou_sd = number<double>(value(2), "--ou");
      take(2);
    } else if (a == "--lock") {
      opt.lock = number<double>(value(1), "--lock"), take(1);
    } else if (a == "--flow") {
      try {
        // An unknown flow name throws std::invalid_argument, which becomes a usage error carrying
        // that message.
        opt.flow = trajid::recording::flow_named(value(1));
      } catch (const std::invalid_argument& e) {
        usage_error(e.what());
      }
      take(1);
    } else if (a == "--period") {
      opt.flow_period = number<double>(value(1), "--period"), take(1);
    } else if (a == "--crowding") {
      opt.crowding = number<double>(value(1), "--crowding"), take(1);
    } else if (a == "--clutter") {
      opt.clutter = number<std::int32_t>(value(1), "--clutter"), take(1);
    } else if (a == "--area") {
      opt.particle_area = number<double>(value(1), "--area"), take(1);
    } else if (a == "--columns") {
      opt.columns = number<std::int32_t>(value(1), "--columns"), take(1);
    } else if (a == "--seed") {
      opt.seed = number<std::uint32_t>(value(1), "--seed"), take(1);
    } else if (a == "--pixel-size") {
      pixel_size = number<double>(value(1), "--pixel-size"), take(1);
    } else if (a == "--frame-time") {
      frame_time = number<double>(value(1), "--frame-time"), take(1);
    } else if (a == "--set") {
      // The text is split at the first '=', so a value may itself contain '='. The pairs are only
      // stored here and are applied once the parameter file exists.
      const std::string_view s = value(1);
      const std::size_t eq = s.find('=');
      if (eq == std::string_view::npos) usage_error("--set wants NAME=VALUE, not " + std::string(s));
      settings.emplace_back(std::string(s.substr(0, eq)), std::string(s.substr(eq + 1)));
      take(1);
    } else if (a == "--wide-search") {
      wide_search = true;
    } else if (a == "--list-parameters") {
      list = true;
    } else if (const int taken = image_option(a, args, i, image_options, images); taken >= 0) {
      take(taken);
    } else if (!a.empty() && a[0] == '-') {
      usage_error("unknown option " + std::string(a));
    } else if (dir.empty()) {
      dir = a;
    } else {
      usage_error("more than one directory given");
    }
  }
  // With --list-parameters and no directory, the values are printed and main returns before
  // anything is written.
  if (dir.empty() && !list) usage_error("no directory given");

  try {
    const trajid::recording::Recording rec = trajid::recording::generate(opt);
    ParameterFile params = ParameterFile::for_recording(rec, pixel_size, frame_time);
    // The narrow search comes first and the --set values after it, so --set search_angle_start=0.4
    // takes effect even without --wide-search.
    if (!wide_search) narrow_search(params);
    for (const auto& [name, value] : settings) params.set(name, value);
    // Lists the final values after every setting has been applied, i.e. exactly what would be
    // written.
    if (list) {
      for (const std::string& name : ParameterFile::names())
        std::printf("%-52s %s\n", name.c_str(), params.get(name).c_str());
      if (dir.empty()) return 0;
    }
    trajid::recording::write_run_directory(dir, rec, params);
    trajid::recording::write_truth(dir, rec);
    // True velocities exist only for flows; the pixel size and frame time convert them to metres
    // and seconds.
    if (opt.flow != trajid::recording::Flow::None)
      trajid::recording::write_truth_velocities(dir, rec, pixel_size, frame_time);
    std::printf("%s: %zu centroids of %d particles in %d frames of %d x %d pixels (%d-column list)\n", dir.c_str(),
                rec.centroids.size(), rec.particle_count, opt.frames, opt.width, opt.height, opt.columns);
    std::printf("run it with: cd %s/work && trajid </dev/null\n", dir.c_str());
    if (images) {
      // The image noise follows --seed, so the same seed reproduces both the recording and its
      // frames.
      image_options.seed = opt.seed;
      const std::string path = trajid::recording::write_images(dir, rec, image_options);
      std::printf("images: %s (spot diameter %g, noise-to-signal %g%s), truth: %s/truth_positions.csv\n", path.c_str(),
                  image_options.diameter, image_options.noise_to_signal, image_options.dark ? ", dark" : "",
                  dir.c_str());
    }
  } catch (const std::invalid_argument& e) {
    // Any std::invalid_argument from generating, from parameters or from the image options ends
    // with the usage text and status 2.
    usage_error(e.what());
  } catch (const std::exception& e) {
    // Other failures, such as an unwritable file, end with status 1 and no usage text; whatever
    // was already written stays on disk.
    std::fprintf(stderr, "make_recording: %s\n", e.what());
    return 1;
  }
  return 0;
}
