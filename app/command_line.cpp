#include "command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "help_text.h"
#include "version.h"

namespace trajid {

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  bool no_pause = false, quiet = false, suggest = false, write = false;
  std::string workdir, init_dir, csv;

  CLI::App app("trajid: links particle centroids of successive frames into trajectories and reports their "
               "kinematics.\nWithout options it runs in the working directory, which must sit beside "
               "trajectory_identification/.",
               "trajid");
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.set_version_flag("--version", std::string("trajid ") + TRAJID_VERSION + " (" + TRAJID_BUILD_TYPE + " build)",
                       "Show the version and the build type and exit");
  app.add_option("-C,--workdir", workdir, "Run as if started in DIR (the directory beside trajectory_identification/)")
      ->option_text("DIR");
  app.add_flag("--no-pause", no_pause, "Do not wait for Enter after the capacity values");
  app.add_flag("-q,--quiet", quiet,
               "Show only the parameter echo, warnings, errors and the final statistics (files are written the same); "
               "on a terminal, a one-line progress display on standard error");
  CLI::Option* init = app.add_option("--init", init_dir,
                                     "Create a run directory DIR: DIR/work beside DIR/trajectory_identification with "
                                     "its directories, a template parameter file and a README.txt; no run")
                          ->option_text("DIR");
  app.add_option("--from-csv", csv,
                 "With --init: fill the centroid list and the area table from a table of detections (header row; "
                 "comma or tab separated; columns x|POSITION_X, y|POSITION_Y, frame|slice)")
      ->option_text("FILE")
      ->needs(init);
  CLI::Option* suggest_flag =
      app.add_flag("--suggest", suggest,
                   "Propose search parameters (velocities, search angle, acceleration bounds, trajectory lengths) "
                   "measured from the centroids of the run directory, with the evidence; no run");
  app.add_flag("--write", write,
               "With --suggest: put the proposed values into the parameter file, keeping the old one as NAME.bak")
      ->needs(suggest_flag);
  suggest_flag->excludes(init);
  RunConfig& c = cl.config;
  app.add_option("--csv", c.points_csv, "Table of every point of every real trajectory (CSV)")->option_text("FILE");
  app.add_option("--tracks-csv", c.tracks_csv, "Table of the real trajectories, suspect ones flagged (CSV)")
      ->option_text("FILE");
  app.add_option("--summary", c.summary, "Run summary (JSON), written also when the run fails")->option_text("FILE");
  app.add_option("--svg", c.svg, "Picture of the trajectories (SVG)")->option_text("FILE");
  app.add_flag("--svg-flip-y", c.svg_flip_y, "Draw the picture's vertical axis upwards");
  app.add_option_function<std::string>(
         "--linker",
         [&c](const std::string& name) { c.linker.kind = *linker_kind(name); },
         "The linker: tree (the default: the longest candidate of each starting centroid, first among equals) or "
         "refined (the smoothest of the longest, then trajectories joined across up to 3 missed frames)")
      ->option_text("NAME")
      ->check(CLI::IsMember({"tree", "refined"}));
  app.add_flag("--mdf-y-down", c.mdf_y_down, "Track files take y as read, for centroids measured from the top of the image");
  app.footer(help_text());

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    cl.action = CommandLine::Action::Exit;
    return cl;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    cl.action = CommandLine::Action::Exit;
    return cl;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "trajid: %s\n%sRun trajid --help for the whole help.\n", e.what(),
                 CLI::Formatter().make_usage(&app, "trajid").c_str());
    cl.action = CommandLine::Action::Exit;
    cl.exit_status = 2;
    return cl;
  }

  if (!init_dir.empty()) {
    cl.action = CommandLine::Action::Init;
    // -C applies to every relative path
    const std::filesystem::path dir(init_dir);
    cl.init.dir = dir.is_relative() && !workdir.empty() ? (std::filesystem::path(workdir) / dir).string() : init_dir;
    cl.init.detections = csv;
    return cl;
  }
  if (suggest) {
    cl.action = CommandLine::Action::Suggest;
    cl.suggest.workdir = workdir;
    cl.suggest.write = write;
    return cl;
  }
  cl.config.workdir = workdir;
  cl.config.program_version = TRAJID_VERSION;
  cl.config.pause = !no_pause;
  cl.config.pause_input = stdin;
  cl.config.console = stdout;
  // every line reaches standard output as it is written, whatever it is (a pipe, a file)
  cl.config.flush_console_lines = true;
  cl.config.quiet = quiet;
  cl.config.progress_display = quiet && isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
  return cl;
}

}  // namespace trajid
