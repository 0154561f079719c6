#include "setup/run_directory.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/paths.h"
#include "data/output_files.h"
#include "setup/detection_table.h"
#include "setup/parameter_template.h"

namespace trajid {

namespace {

namespace fs = std::filesystem;

// The file name at the end of a spelled path.
std::string base_name(const char* spelled) {
  const std::string s(spelled);
  return s.substr(s.find_last_of("\\/") + 1);
}

std::string readme_text() {
  const std::string params = base_name(spelled_path(kParameterFile));
  const std::string list = base_name(spelled_path(kCentroidList));
  const std::string area = base_name(spelled_path(kAreaTable));
  return "A trajid run directory.\n"
         "\n"
         "  work/                          the run starts here\n"
         "  trajectory_identification/\n"
         "    input/                       the three inputs\n"
         "    output/                      reports\n"
         "    output/MTrackJ/              track files for MTrackJ\n"
         "    output/debugging/            search-level table; traces when debugging is on\n"
         "\n"
         "Put into trajectory_identification/input/:\n"
         "  " + list + "\n"
         "      a header line, then one line per detected particle, ordered by frame:\n"
         "      label  any-integer  x  y  any-integer  frame   (x and y in pixels, frames from 1)\n"
         "  " + area + "\n"
         "      a header line, then one line per frame from frame 1:\n"
         "      Slice  Count  Total-Area  Average-Size  Area-Fraction   (only Count is used)\n"
         "  " + params + "\n"
         "      the run parameters, already here: check the camera set-up (lines 3 to 7) and the\n"
         "      search velocities (line 16) against the recording; each line says what it holds.\n"
         "\n"
         "trajid --init DIR --from-csv TABLE writes the first two from a table of detections\n"
         "(trackpy, TrackMate or ImageJ Results; x and y must be in pixels).\n"
         "\n"
         "Run:\n"
         "  trajid -C work --no-pause      (from this directory), or: cd work && trajid\n"
         "\n"
         "Outputs: reports in trajectory_identification/output/, one row per point of every\n"
         "trajectory and one row per trajectory; track files in output/MTrackJ/. The track files\n"
         "write y as y_pixels - y: right for y measured from the bottom edge of the image, upside\n"
         "down over images whose y runs downward. trajid --help explains every file.\n"
         "\n"
         "Trajectories that jump between particles: keep the search angle (line 18) and Acc_max\n"
         "(line 20) small and max_search_velocity (line 16) near the fastest particle, or turn on the\n"
         "direction criteria (line 30) with a largest step (line 31).\n";
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int init_run_directory(const InitRequest& request, std::FILE* report, std::FILE* errors) {
  try {
    const fs::path root(request.dir);
    const fs::path work = root / "work";
    // the table first: nothing is created when it cannot be read
    ParameterTemplate params;
    DetectionTable table;
    if (!request.detections.empty()) {
      std::ifstream in(request.detections, std::ios::binary);
      if (!in) throw std::runtime_error("cannot open " + request.detections);
      std::ostringstream text;
      text << in.rdbuf();
      table = read_detection_table(text.str(), request.detections);
      // the field: the largest x and y, rounded up
      auto pixels = [](double v) { return static_cast<std::int32_t>(std::clamp(std::ceil(v), 1.0, 1.0e9)); };
      params.fit_recording(static_cast<std::int32_t>(table.last_frame), pixels(table.max_x), pixels(table.max_y),
                           table.rows);
    }

    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) throw std::runtime_error("cannot create " + work.string() + ": " + ec.message());
    // the directories the run's files lie in, as the file table spells them; an existing
    // directory that differs only in letter case is used as it is
    for (int id = 1; id <= kFileCount; ++id) {
      std::string dir = spelled_path(id);
      dir.erase(dir.find_last_of('\\'));
      const fs::path path = fs::path(resolve_run_path(dir, true, work.string())).lexically_normal();
      fs::create_directories(path, ec);
      if (ec) throw std::runtime_error("cannot create " + path.string() + ": " + ec.message());
    }
    auto input_path = [&](FileId id) {
      return fs::path(resolve_run_path(spelled_path(id), true, work.string())).lexically_normal();
    };
    std::vector<std::pair<fs::path, std::string>> files;
    if (!request.detections.empty()) {
      files.emplace_back(input_path(kCentroidList), centroid_list_of(table));
      files.emplace_back(input_path(kAreaTable), area_table_of(table));
    }
    files.emplace_back(input_path(kParameterFile), params.text());
    files.emplace_back(root / "README.txt", readme_text());
    for (const auto& [path, text] : files)
      if (fs::exists(path)) throw std::runtime_error(path.string() + " exists already; it is left as it is");
    for (const auto& [path, text] : files) write_text(path, text);

    std::fprintf(report, "Created %s\n", root.string().c_str());
    if (!request.detections.empty())
      std::fprintf(report,
                   "Read %lld detection rows from %s: frames 1 to %lld%s, field %s x %s pixels\n",
                   static_cast<long long>(table.rows), request.detections.c_str(),
                   static_cast<long long>(table.last_frame), table.shifted ? " (numbered from 0, shifted by 1)" : "",
                   params.get("x_pixels").c_str(), params.get("y_pixels").c_str());
    for (const auto& [path, text] : files) std::fprintf(report, "  wrote %s\n", path.string().c_str());
    std::fprintf(report, "Next: check the parameter file, then run  trajid -C %s --no-pause\n", work.string().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(errors, "trajid: --init: %s\n", e.what());
    return 1;
  }
}

}  // namespace trajid
