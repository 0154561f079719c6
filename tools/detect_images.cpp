// detect_images: detects the particles of a recording stored as images and writes them as
// a table (frame,x,y,mass,area) and, on request, a preview picture of one frame.
#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "common/platform.h"
#include "detection/detection_run.h"
#include "detection/detections_csv.h"
#include "detection/preview.h"

namespace {

using namespace trajid::detection;

// Holds the raw command-line values; threshold, channel and background stay text until run
// converts them into options, and an empty preview path means no preview is written.
struct Request {
  std::string source, table, preview;
  std::int32_t preview_frame = 1;
  std::string threshold = "auto", channel = "gray", background = "stack";
  DetectionOptions options;
  bool quiet = false;
};

// Binds each option straight to a field of r, so parsing fills the request in place; the help of
// --detector lists every entry of kDetectors, one per line.
void add_options(CLI::App& app, Request& r) {
  app.add_option("SOURCE", r.source, "multi-page TIFF, directory of TIFF or PNG frames, or quoted glob pattern")
      ->required();
  app.add_option("--detections-csv", r.table, "write every detection: frame,x,y,mass,area")->required();
  app.add_option("--diameter", r.options.diameter, "particle image diameter, pixels (default: estimated)");
  app.add_option("--threshold", r.threshold, "auto or grey values on the smoothed remainder");
  app.add_option("--separation", r.options.separation,
                 "minimum separation of two particles, pixels (default: diameter)");
  app.add_option("--channel", r.channel, "gray|red|green|blue|N");
  // Only "stack" and "spatial" pass this check, so the two-way choice in run sees no other value.
  app.add_option("--background", r.background, "stack (per pixel, from the recording) or spatial (per frame)")
      ->check(CLI::IsMember({"stack", "spatial"}));
  app.add_flag("--invert", r.options.invert, "dark particles on a light background");
  app.add_option("--preview", r.preview, "write frame K with the detections marked (PNG)");
  app.add_option("--preview-frame", r.preview_frame, "K, from 1 (1)");
  app.add_option("--threads", r.options.threads, "threads (0: every core)");
  std::string detectors;
  for (const DetectorKind& kind : kDetectors)
    detectors += "\n  " + std::string(kind.name) + ": " + std::string(kind.help);
  app.add_option("--detector", r.options.detector, "the detector (default: the first):" + detectors);
  app.add_flag("--quiet", r.quiet, "no progress lines");
}

int run(Request& r) {
  const auto start = std::chrono::steady_clock::now();
  // "auto" leaves options.threshold untouched; any other text must parse as a number to its last
  // character, so "12.5" gives 12.5, while "12x" stops at the x and is rejected.
  if (r.threshold != "auto") {
    double v = 0.0;
    const auto res = std::from_chars(r.threshold.data(), r.threshold.data() + r.threshold.size(), v);
    if (res.ec != std::errc() || res.ptr != r.threshold.data() + r.threshold.size())
      throw std::invalid_argument("--threshold: auto or a number, not \"" + r.threshold + "\"");
    r.options.threshold = v;
  }
  r.options.background = r.background == "spatial" ? BackgroundMode::spatial : BackgroundMode::stack;
  const auto source = open_image_source(r.source, parse_channel(r.channel));
  std::printf("%s\n", source->description().c_str());
  // The preview frame is checked, counting from 1, before any detection runs, so a bad K fails at
  // once instead of after the whole recording.
  if (!r.preview.empty() && (r.preview_frame < 1 || r.preview_frame > source->frames()))
    throw std::invalid_argument("--preview-frame: the recording has frames 1 to " + std::to_string(source->frames()));
  const std::unique_ptr<Detector> detector = prepare_detector(*source, r.options);
  // The detector's description is printed and stdout flushed so these lines come out before the
  // progress lines on stderr.
  for (const std::string& line : detector->describe()) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  DetectionsCsv table(r.table);
  std::vector<Particle> shown;
  std::int64_t count = 0;
  // Each frame's particles go to the table and the total count; the particles of the preview frame
  // are also kept for the picture drawn after the run.
  detect_frames(
      *source, *detector, r.options.threads,
      [&](std::int32_t frame, const std::vector<Particle>& particles) {
        table.write(frame, particles);
        count += static_cast<std::int64_t>(particles.size());
        if (frame == r.preview_frame) shown = particles;
      },
      [&](std::int32_t done, std::int32_t total) {
        // Progress is reported every 100 frames and at the last one; the carriage return rewrites
        // the same line, and a newline ends it once all frames are done.
        if (!r.quiet && (done % 100 == 0 || done == total))
          std::fprintf(stderr, "\rdetected %d of %d frames", done, total);
        if (!r.quiet && done == total) std::fputc('\n', stderr);
      });
  table.close();
  if (!r.preview.empty()) {
    Image frame;
    // read takes a frame index counted from 0, hence the minus one on the 1-based preview frame.
    source->read(r.preview_frame - 1, frame);
    write_preview(r.preview, frame, shown, detector->diameter());
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // For example, 640 x 480 pixels over 100 frames gives 30.72 megapixels, the divisor of the
  // processor milliseconds per megapixel.
  const double megapixels = static_cast<double>(source->width()) * source->height() * source->frames() / 1e6;
  std::printf(
      "%lld detections in %d frames (%.2f per frame); processor %.3f s (%.2f ms per megapixel), wall %.3f s, "
      "peak memory %.1f MB\n",
      static_cast<long long>(count), source->frames(), static_cast<double>(count) / source->frames(),
      static_cast<double>(trajid::processor_time()), 1000.0 * trajid::processor_time() / megapixels, wall,
      static_cast<double>(trajid::peak_memory_bytes()) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Detects the particles of a recording stored as images."};
  Request r;
  add_options(app, r);
  CLI11_PARSE(app, argc, argv);
  // Any std::exception from run, such as a rejected threshold or preview frame, is printed with
  // the program name and gives exit status 1.
  try {
    return run(r);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "detect_images: %s\n", e.what());
    return 1;
  }
}
