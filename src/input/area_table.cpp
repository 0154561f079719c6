#include "input/area_table.h"

#include <cstdio>
#include <string>

#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "data/output_files.h"

namespace trajid {

namespace {

// A line with fewer than 5 values (but some), noted where a read first had to go on to the
// next line for its missing values; when the file then ends too soon, it is the cause.
struct ShortLine {
  long line = 0;
  int values = 0;
};

[[noreturn]] void short_line_failed(const FreeFormReader& in, const ShortLine& s) {
  fatal(in.name() + ": line " + std::to_string(s.line) + " holds only " + std::to_string(s.values) +
        (s.values == 1 ? " value" : " values") +
        "; every data line needs 5 (Slice, Count, Total Area, Average Size, Area Fraction)");
}

[[noreturn]] void data_line_failed(const FreeFormReader& in, const ReadError& e, std::int64_t k, std::int32_t frames,
                                   const ShortLine& first_short) {
  const std::string line = std::to_string(in.record_line());
  if (e.kind == ReadError::Kind::EndOfFile && first_short.line != 0) short_line_failed(in, first_short);
  if (e.kind == ReadError::Kind::EndOfFile && !e.blank_lines_only && in.values_on_record_line() > 0)
    short_line_failed(in, {in.record_line(), in.values_on_record_line()});
  if (e.kind == ReadError::Kind::EndOfFile && e.blank_lines_only)
    fatal(in.name() + ": the table holds " + std::to_string(k - 1) + " data lines, fewer than the " +
          std::to_string(frames) + " frames of number_of_frames_to_analyze (one data line per frame)");
  if (e.kind == ReadError::Kind::EndOfFile)
    fatal(in.name() + ": end of file in the middle of data line " + std::to_string(k) + " (starting at line " +
          line + "): a data line needs 5 values");
  fatal(std::string(e.what()) + " (data line " + std::to_string(k) + " of the area table)");
}

// The header line, then one data line per analysed frame: the covered area of each
// frame, with the two echoes when tracing.
void read_covered_areas(const Params& par, FreeFormReader& in, Coverage& coverage, const AreaTableTrace* trace) {
  static constexpr CompiledLayout<R"(I8,3X,I5,3X,4X,F12.5,4X,F12.5,4X,F12.5,4X,F12.5)"> coverage_echo;
  static constexpr CompiledLayout<R"(I8,3X,I5,3X,4X,F12.5,4X,F12.5,4X,F12.5)"> area_echo;
  const std::int32_t nf = par.number_of_frames_to_analyze;
  const float area = par.particle_image_area;
  const float total_pixels = par.x_pixels * par.y_pixels;

  try {
    (void)in.read_chars(1);
  } catch (const ReadError&) {
    fatal(in.name() + ": the file is empty; the area table needs a header line before its data lines");
  }
  // One line per frame, in frame order; the Slice column does not decide the frame.
  // A value left out of a line (two commas in a row) keeps what the line before gave it.
  std::int32_t slice = 0, particles = 0;
  float total_area = 0.0f, average_size = 0.0f, area_fraction = 0.0f;
  std::int64_t k = 1;  // 64-bit: number_of_frames_to_analyze may be 2147483647
  ShortLine first_short;
  try {
    for (; k <= nf; ++k) {
      in.read({slice, particles, total_area, average_size, area_fraction});
      if (first_short.line == 0 && in.last_line() != in.record_line() && in.values_on_record_line() > 0)
        first_short = {in.record_line(), in.values_on_record_line()};
      coverage.covered_area(k) = static_cast<float>(particles) * area;
      if (trace) {
        trace->coverage_echo.line(coverage_echo, slice, particles, area, coverage.covered_area(k), total_pixels,
                                  coverage.covered_area(k) / total_pixels * 60.0000038f);
        trace->area_echo.line(area_echo, slice, particles, total_area, average_size, area_fraction);
      }
    }
  } catch (const ReadError& e) {
    data_line_failed(in, e, k, nf, first_short);
  }
}

}  // namespace

void read_area_table(const Params& par, FreeFormReader& in, Coverage& coverage, OutFile& console, OutFile& report,
                     const AreaTableTrace* trace) {
  static constexpr CompiledLayout<R"(I6,15X,F10.4,28X,F10.5)"> report_row;
  const std::int32_t nf = par.number_of_frames_to_analyze;
  const float total_pixels = par.x_pixels * par.y_pixels;
  read_covered_areas(par, in, coverage, trace);

  std::int64_t k = 1;  // 64-bit: number_of_frames_to_analyze may be 2147483647
  float max_covered_area = 0.0f;
  for (k = 1; k <= nf; ++k)
    if (coverage.covered_area(k) > max_covered_area) max_covered_area = coverage.covered_area(k);
  if (nf >= 1 && max_covered_area == 0.0f)
    std::fprintf(stderr,
                 "trajid: warning: %s: no frame has particles (the largest covered area is 0); the relative "
                 "particle concentration and the solids area fraction of every frame are undefined\n",
                 in.name().c_str());

  for (k = 1; k <= nf; ++k) {
    coverage.Relative_Particle_Concentration(k) = coverage.covered_area(k) / max_covered_area;
    coverage.solids_area_fraction(k) = coverage.covered_area(k) / total_pixels * 0.6f * (total_pixels / max_covered_area);
  }

  console.free({});
  console.free({"Begin reading the centroid file;"});

  // Five-frame running mean, in place and in ascending order: the two frames before i are
  // already smoothed when frame i is. At NF-2 the last frame stands in for both frames
  // after it; the first two and the last two frames keep their values.
  if (nf >= 5) {
    auto& s = coverage.solids_area_fraction;
    for (std::int32_t i = 3; i <= nf - 3; ++i) s(i) = (s(i - 2) + s(i - 1) + s(i) + s(i + 1) + s(i + 2)) / 5.0f;
    const std::int32_t i = nf - 2;
    s(i) = (s(nf - 4) + s(nf - 3) + s(nf - 2) + s(nf) + s(nf)) / 5.0f;
  }

  write_header(report, kConcentrationReport);
  for (k = 1; k <= nf; ++k)
    report.line(report_row, k, coverage.Relative_Particle_Concentration(k) * 100.0f, coverage.solids_area_fraction(k));
}

}  // namespace trajid
