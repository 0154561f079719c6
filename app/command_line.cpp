/*
 * Turns argv into a CommandLine: which of run, init, suggest or exit to do, and the request or
 * RunConfig for it. parse_command_line registers every option with CLI11. Most options are bound
 * to an Options struct; the rest write straight into the CommandLine's image request and run
 * configuration. It then parses and answers help, version and parse errors, and checks the options
 * against each other (misuse), the detection values (read_image_options) and --image-size
 * (read_image_size). Only when all pass does command_of pick the action and fill its request.
 * Every refusal goes through usage_error.
 */
#include "command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "detection/channel.h"
#include "driver/progress_display.h"
#include "driver/result_files.h"
#include "help_text.h"
#include "version.h"

namespace trajid {

namespace {

// Reports a refusal in one form for both CLI11's parse errors and the checks made after parsing:
// the message after trajid:, then the usage line CLI11's formatter builds for the app, then a
// pointer to --help. The returned CommandLine only asks main to exit with status 2.
CommandLine usage_error(const CLI::App& app, const std::string& what) {
  std::fprintf(stderr, "trajid: %s\n%sRun trajid --help for the whole help.\n", what.c_str(),
               CLI::Formatter().make_usage(&app, "trajid").c_str());
  CommandLine cl;
  cl.action = CommandLine::Action::Exit;
  cl.exit_status = 2;
  return cl;
}

// WIDTHxHEIGHT, each from 1 to 1000000000.
bool read_image_size(const std::string& text, TableOptions& table) {
  // The text is split at the first x or X. So "640x480" gives 640 and 480, "640" has no split and
  // fails, and "640x480x2" fails because "480x2" is not wholly a number.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  // A part is accepted only when from_chars reads all of it as an int32 within range. So "0",
  // "-5", "+5", " 5" and "5px" are all refused.
  auto whole = [](std::string_view s, std::int32_t& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && v >= 1 && v <= 1000000000;
  };
  // The width is read first and the height only when the width was accepted, because && stops at
  // the first failure.
  return whole(std::string_view(text).substr(0, x), table.width) &&
         whole(std::string_view(text).substr(x + 1), table.height);
}

// The values of the options, before they are checked against each other.
struct Options {
  bool no_pause = false, quiet = false, suggest = false, write = false;
  std::string workdir, init_dir, csv, image_size;
  double pixel_size = 0.0;
  // Kept as the Option so that misuse can test count(). A pixel size of 0.0 cannot tell an absent
  // --pixel-size from a given 0, and a given 0 must be refused.
  CLI::Option* pixel_size_given = nullptr;
  // --from-images and the options that go with it only
  std::string images, threshold = "auto", channel = "gray", background = "stack";
  // Empty unless --diameter is given, and passed on as it is, so the detector gets no diameter
  // rather than a default number.
  std::optional<double> diameter;
  // Holds the detection options in the order add_image_options registers them. misuse tests each
  // one's count, and read_image_options takes the last one as --preview-frame.
  std::vector<CLI::Option*> image_options;
};

// The options of setting up and of checking a run directory.
void add_setup_options(CLI::App& app, Options& o) {
  // All of these are bound to plain Options fields with no CLI11 check. Their values and pairings
  // are judged after parsing by misuse and read_image_size.
  app.add_option("--init", o.init_dir,
                 "Create a run directory DIR: DIR/work beside DIR/trajectory_identification with its directories, a "
                 "template parameter file and a README.txt; no run")
      ->option_text("DIR");
  app.add_option("--from-csv", o.csv,
                 "With --init: fill the centroid list and the area table from a table of detections (trackpy, "
                 "TrackMate spot table or ImageJ Results; comma, tab or semicolon separated) and fit the search "
                 "parameters to its motion; positions become ImageJ's (centre of the first pixel at 0.5)")
      ->option_text("FILE");
  // The returned Option pointer is kept in Options; option_text returns that same option, so the
  // chain does not change what is stored.
  o.pixel_size_given = app.add_option("--pixel-size", o.pixel_size,
                 "With --init: the size of one pixel in metres; converts a table in microns (or another length) to "
                 "pixels, and sets the field of view of the parameter file")
      ->option_text("METRES");
  app.add_option("--image-size", o.image_size,
                 "With --init: the frames' width and height in pixels (e.g. 640x480); without it --from-csv "
                 "guesses them from the largest x and y")
      ->option_text("WxH");
  app.add_flag("--suggest", o.suggest,
               "Propose search parameters (velocities, search angle, acceleration bounds, trajectory lengths) "
               "measured from the centroids of the run directory, with the evidence; no run; not with --init");
  app.add_flag("--write", o.write,
               "With --suggest: put the proposed values into the parameter file, keeping the old one as NAME.bak "
               "(or the next free NAME.bak.N)");
}

// The options of detecting particles in images.
void add_image_options(CLI::App& app, Options& o, ImageRequest& r) {
  // --from-images and the text-valued companions are bound to Options and converted later by
  // read_image_options. The others write straight into r, which is cl.init.images.
  app.add_option("--from-images", o.images,
                 "With --init: detect the particles of a recording stored as images (a multi-page TIFF, a directory "
                 "of TIFF or PNG frames, or a quoted glob pattern) into the centroid list and the area table, and fit "
                 "the search parameters to their motion; positions ImageJ's (centre of the first pixel at 0.5, y "
                 "downwards)")
      ->option_text("SOURCE");
  // each said to go with --from-images (or --preview), and kept for the check that it does
  auto with = [&](CLI::Option* opt, const char* text) { o.image_options.push_back(opt->option_text(text)); };
  // This prefix is shared by the companions' help texts; --preview-frame has its own instead.
  const std::string w = "With --from-images: ";
  with(app.add_option("--diameter", o.diameter,
                      w + "the particle image diameter in pixels (default: estimated from the first frames)"),
       "PX");
  with(app.add_option("--threshold", o.threshold,
                      w + "auto (5 x the noise of the smoothed images, printed) or grey values above the background"),
       "auto|VALUE");
  with(app.add_flag("--invert", r.options.invert, w + "dark particles on a light background"), "");
  with(app.add_option("--channel", o.channel,
                      w + "the values of a colour image or hyperstack (gray: the mean of the colours, the first "
                          "channel)"),
       "gray|red|green|blue|N");
  with(app.add_option("--background", o.background,
                      w + "stack (per pixel, from the recording; the default) or spatial (per frame, for a moving "
                          "background)"),
       "stack|spatial");
  with(app.add_option("--detections-csv", r.detections_csv,
                      w + "write every detection (frame,x,y,mass,area; full precision)"),
       "FILE");
  // --preview-frame must stay the last one pushed, because read_image_options checks
  // image_options.back() as this option.
  with(app.add_option("--preview", r.preview, w + "write frame K with every detection ringed (PNG)"), "FILE.png");
  with(app.add_option("--preview-frame", r.preview_frame, "With --preview: K, from 1 (1)"), "K");
}

// The detection options' values; an empty text when they can be read.
std::string read_image_options(const Options& o, ImageRequest& r) {
  // Copies the source and diameter first, then checks the rest one at a time and returns the first
  // message. On a message, parse_command_line returns usage_error's CommandLine, so the partly
  // filled request is not used.
  r.source = o.images;
  r.options.diameter = o.diameter;
  // The negated test also refuses NaN. For example, 0 and 1000.5 are refused and 1000 is accepted.
  if (o.diameter && !(*o.diameter > 0.0 && *o.diameter <= 1000.0))
    return "--diameter takes the diameter in pixels, above 0 and at most 1000";
  if (o.threshold != "auto") {
    double v = -1.0;
    // The whole text must be consumed, so "5px" is refused. The range test refuses negatives,
    // infinity and NaN. For example, "12.5" gives 12.5.
    const auto [end, ec] = std::from_chars(o.threshold.data(), o.threshold.data() + o.threshold.size(), v);
    if (ec != std::errc() || end != o.threshold.data() + o.threshold.size() || !(v >= 0.0 && v < 1e30))
      return "--threshold takes auto or a number from 0, not " + o.threshold;
    // Only a number overrides the threshold; with auto, the request keeps the detection options'
    // own threshold.
    r.options.threshold = v;
  }
  try {
    // Names and numbers are left to parse_channel; any std::invalid_argument it throws becomes the
    // usage message.
    r.channel = detection::parse_channel(o.channel);
  } catch (const std::invalid_argument&) {
    return "--channel takes gray, red, green, blue or a channel number from 1, not " + o.channel;
  }
  if (o.background != "stack" && o.background != "spatial")
    return "--background takes stack or spatial, not " + o.background;
  // Only the two texts accepted just above reach this line, so anything but spatial is stack.
  r.options.background =
      o.background == "spatial" ? detection::BackgroundMode::spatial : detection::BackgroundMode::stack;
  // preview_frame is bound by CLI11 and starts from the request's own initial value. It is judged
  // only when a preview is asked for.
  if (!r.preview.empty() && r.preview_frame < 1) return "--preview-frame takes a frame number from 1";
  // Without --preview, a given --preview-frame is refused even when its value would be valid.
  if (o.image_options.back()->count() > 0 && r.preview.empty()) return "--preview-frame needs --preview";
  return {};
}

// The options that belong together, checked after parsing so that the help shows none of
// the option library's notes on them; empty when they fit.
std::string misuse(const Options& o) {
  // The checks run in this order, and only the first failure is reported. For example, --from-csv
  // with --from-images and no --init reports only that --from-csv needs --init.
  const bool init = !o.init_dir.empty();
  if (!o.csv.empty() && !init) return "--from-csv needs --init";
  if (!o.images.empty() && !init) return "--from-images needs --init";
  if (!o.images.empty() && !o.csv.empty()) return "--from-csv and --from-images do not go together";
  if (!o.images.empty() && !o.image_size.empty())
    return "--image-size does not go with --from-images: the images give the frame size";
  // Each detection option given without --from-images is reported by its CLI11 name, for example
  // --threshold.
  for (const CLI::Option* opt : o.image_options)
    if (opt->count() > 0 && o.images.empty()) return opt->get_name() + " needs --from-images";
  if (o.pixel_size_given->count() > 0 && !init) return "--pixel-size needs --init";
  if (!o.image_size.empty() && !init) return "--image-size needs --init";
  if (o.write && !o.suggest) return "--write needs --suggest";
  if (o.suggest && init) return "--suggest and --init do not go together";
  // The range is in metres, so 6.5e-6 passes while 0, 1, negatives and NaN are refused. It is
  // checked only when the option was given, so the default 0.0 never fails.
  if (o.pixel_size_given->count() > 0 && !(o.pixel_size > 0.0 && o.pixel_size < 1.0))
    return "--pixel-size takes the size of a pixel in metres, above 0 and below 1 (e.g. 6.5e-6)";
  return {};
}

// The frames detected, on the run's one-line progress display (standard error, a terminal).
detection::DetectionProgress detection_progress() {
  // The shared pointer lets every copy of the returned callback draw on the one display. It keeps
  // the display alive as long as any copy exists.
  auto display = std::make_shared<ProgressDisplay>(stderr);
  return [display](std::int32_t done, std::int32_t total) { display->detecting(done, total); };
}

// What the checked options ask for.
CommandLine command_of(const Options& o, CommandLine cl) {
  // --init is tested first, then --suggest; with neither, the action stays Run. misuse has already
  // refused --init together with --suggest.
  if (!o.init_dir.empty()) {
    cl.action = CommandLine::Action::Init;
    // -C applies to every relative path
    const std::filesystem::path dir(o.init_dir);
    // For example, -C /data --init run1 gives /data/run1. An absolute DIR, or no -C, keeps the
    // text as given.
    cl.init.dir = dir.is_relative() && !o.workdir.empty() ? (std::filesystem::path(o.workdir) / dir).string()
                                                          : o.init_dir;
    cl.init.detections = o.csv;
    cl.init.table.pixel_size = o.pixel_size;
    // Progress is attached only when detecting images with standard error on a terminal; otherwise
    // init.progress keeps its default.
    if (!o.images.empty() && isatty(STDERR_FILENO) != 0) cl.init.progress = detection_progress();
    return cl;
  }
  if (o.suggest) {
    cl.action = CommandLine::Action::Suggest;
    cl.suggest.workdir = o.workdir;
    cl.suggest.write = o.write;
    return cl;
  }
  cl.config.workdir = o.workdir;
  cl.config.program_version = TRAJID_VERSION;
  // --no-pause turns off both the wait and its prompt together.
  cl.config.pause = !o.no_pause;
  cl.config.pause_prompt = !o.no_pause;
  cl.config.pause_input = stdin;
  cl.config.console = stdout;
  // every line reaches standard output as it is written, whatever it is (a pipe, a file)
  cl.config.flush_console_lines = true;
  cl.config.quiet = o.quiet;
  // Only a quiet run on a terminal gets the progress display on standard error; every other run
  // gets no stream.
  cl.config.progress_display = o.quiet && isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
  return cl;
}

// Where the run is and what it shows on the console.
void add_console_options(CLI::App& app, Options& o) {
  // The working directory set here feeds the run config, the --suggest request and relative --init
  // directories.
  app.add_option("-C,--workdir", o.workdir,
                 "Run as if started in DIR (the directory beside trajectory_identification/)")
      ->option_text("DIR");
  app.add_flag("--no-pause", o.no_pause, "Do not wait for Enter after the capacity values (and show no prompt)");
  app.add_flag("-q,--quiet", o.quiet,
               "Show only the parameter echo, warnings, errors and the final statistics (files are written the same); "
               "on a terminal, a one-line progress display on standard error");
}

// The options of a run's result files (how they are drawn and measured) and its linker.
void add_run_options(CLI::App& app, RunConfig& c) {
  // Each entry of kResultFiles gives an option name, a pointer to a RunConfig member and a help
  // text. c.*kind.path binds the option straight to that member of c.
  for (const ResultFileKind& kind : kResultFiles)
    app.add_option(std::string(kind.option), c.*kind.path, std::string(kind.help))->option_text("FILE");
  app.add_flag("--svg-flip-y", c.svg_flip_y, "Draw the picture's vertical axis upwards");
  app.add_flag("--field-vorticity", c.field_svg_vorticity, "With --field-svg: the vorticity as a colour map under the arrows");
  app.add_option("--cell", c.field_cell,
                 "With --field-csv or --field-svg: the side of a field cell in input pixels (default: the mean "
                 "spacing of the particles, from the centroids per frame)")
      ->option_text("PX")
      ->check(CLI::PositiveNumber);
  app.add_option("--min-samples", c.field_min_samples,
                 "With --field-csv or --field-svg: the fewest local velocities a cell needs for its mean (default 5)")
      ->option_text("N")
      ->check(CLI::PositiveNumber);
  app.add_option("--velocity-window", c.velocity_window,
                 "Fixes the width in frames of the local velocity estimate of --csv, --tracks-csv and the field "
                 "(default: each point's window chosen from the noise of the positions, which --suggest prints)")
      ->option_text("N")
      ->check(CLI::Range(3, 999));
  std::string linkers = "The linker: ";
  std::vector<std::string> names;
  for (const LinkerKind& kind : kLinkers) {
    // Builds the list with a comma before each middle entry and "or" before the last, marking the
    // first as the default. For example, three linkers read A (the default: ...), B (...) or C
    // (...).
    if (!names.empty()) linkers += names.size() + 1 == kLinkers.size() ? " or " : ", ";
    linkers += std::string(kind.name) + " (" + (names.empty() ? "the default: " : "") + std::string(kind.help) + ")";
    names.emplace_back(kind.name);
  }
  // The callback turns the chosen name into a LinkerChoice when the option is parsed; IsMember
  // limits the accepted names to the table's.
  app.add_option_function<std::string>(
         "--linker", [&c](const std::string& name) { c.linker = linker_choice(name); }, linkers)
      ->option_text("NAME")
      ->check(CLI::IsMember(names));
  app.add_flag("--mdf-y-down", c.mdf_y_down, "Track files take y as read, for centroids measured from the top of the image");
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  Options o;
  CLI::App app("trajid: links particle centroids of successive frames into trajectories and reports their "
               "kinematics.\nWithout options it runs in the working directory, which must sit beside "
               "trajectory_identification/.",
               "trajid");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.set_version_flag("--version", std::string("trajid ") + TRAJID_VERSION + " (" + TRAJID_BUILD_TYPE + " build)",
                       "Show the version and the build type and exit");
  add_console_options(app, o);
  add_setup_options(app, o);
  // The image and run options write directly into cl, which is later moved into command_of. o and
  // cl are bound by reference, so both must outlive app.parse.
  add_image_options(app, o, cl.init.images);
  add_run_options(app, cl.config);
  // The help footer is built here on every call, whether or not help is asked for.
  app.footer(help_text());

  try {
    // CLI11's CallForHelp and CallForVersion derive from ParseError, so they must be caught before
    // it; otherwise they would be printed as usage errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    cl.action = CommandLine::Action::Exit;
    // exit_status keeps its initial 0 after help or version.
    return cl;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    cl.action = CommandLine::Action::Exit;
    return cl;
  } catch (const CLI::ParseError& e) {
    return usage_error(app, e.what());
  }
  // misuse runs before read_image_options, so detection values are read only when --from-images
  // has its --init and no clashing option.
  if (const std::string what = misuse(o); !what.empty()) return usage_error(app, what);
  if (!o.images.empty())
    if (const std::string what = read_image_options(o, cl.init.images); !what.empty()) return usage_error(app, what);
  // --image-size is read only after misuse has made sure --init is given.
  if (!o.image_size.empty() && !read_image_size(o.image_size, cl.init.table))
    return usage_error(app, "--image-size takes WIDTHxHEIGHT in pixels, e.g. 640x480, not " + o.image_size);
  // cl arrives with the image and run fields CLI11 already filled; command_of adds the rest for
  // the chosen action.
  return command_of(o, std::move(cl));
}

}  // namespace trajid
