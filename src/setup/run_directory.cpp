#include "setup/run_directory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/paths.h"
#include "common/table_text.h"
#include "data/output_files.h"
#include "setup/detection_table.h"
#include "setup/fitted_parameters.h"
#include "setup/image_conversion.h"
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
         "(trackpy, TrackMate or ImageJ Results), trajid --init DIR --from-images SOURCE from the\n"
         "particles it detects in a recording stored as images, and both fit the search parameters\n"
         "to the motion.\n"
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

// What --init writes and reports, all made before anything is created.
struct Plan {
  std::vector<std::pair<std::string, std::string>> files;  // as the file table spells them
  std::string report;                                      // after "Created DIR"
};

std::string read_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The inputs from a table of detections and a parameter file fitted to them.
Plan plan_from_table(const InitRequest& request) {
  const DetectionTable table =
      read_detection_table(read_table(request.detections), request.detections, request.table);
  ParameterTemplate params;
  params.fit_recording(static_cast<std::int32_t>(table.last_frame), table.width, table.height, table.rows);
  if (request.table.pixel_size > 0.0) params.fit_field(table.width, table.height, request.table.pixel_size);
  const FittedParameters fitted = fit_parameters(table.detections, params);
  Plan plan;
  plan.files.emplace_back(spelled_path(kCentroidList), centroid_list_of(table));
  plan.files.emplace_back(spelled_path(kAreaTable), area_table_of(table));
  plan.files.emplace_back(spelled_path(kParameterFile), fitted.text);
  plan.report = conversion_report(table, request.detections) + "\n" + fitted.report;
  return plan;
}

Plan plan_template(const InitRequest& request) {
  ParameterTemplate params;
  const TableOptions& o = request.table;
  if (o.width > 0 || o.pixel_size > 0.0)
    params.fit_field(o.width > 0 ? o.width : std::stoi(params.get("x_pixels")),
                     o.height > 0 ? o.height : std::stoi(params.get("y_pixels")), o.pixel_size);
  Plan plan;
  plan.files.emplace_back(spelled_path(kParameterFile), params.text());
  return plan;
}

// Creates the directories of the run and returns the full paths of the files, refusing
// files that exist.
std::vector<std::pair<fs::path, std::string>> place_files(const fs::path& root, const Plan& plan) {
  const fs::path work = root / "work";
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
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& [spelled, text] : plan.files)
    files.emplace_back(fs::path(resolve_run_path(spelled, true, work.string())).lexically_normal(), text);
  files.emplace_back(root / "README.txt", readme_text());
  for (const auto& [path, text] : files)
    if (fs::exists(path)) throw std::runtime_error(path.string() + " exists already; it is left as it is");
  return files;
}

// Tells what --init wrote and what to do next.
void report_created(std::FILE* report, const fs::path& root, const std::string& what,
                    const std::vector<std::pair<fs::path, std::string>>& files, const char* run_options) {
  std::fprintf(report, "Created %s\n", root.string().c_str());
  std::fputs(what.c_str(), report);
  for (const auto& [path, text] : files) std::fprintf(report, "  wrote %s\n", path.string().c_str());
  std::fprintf(report, "Next: check the parameter file, then run  trajid -C %s --no-pause%s\n",
               (root / "work").string().c_str(), run_options);
}

// What an --init from images has written so far, removed again when it fails.
struct Written {
  std::vector<fs::path> files;
  fs::path created_root;  // the run directory, when this --init made it

  void undo() const {
    std::error_code ec;
    for (const fs::path& f : files) fs::remove(f, ec);
    if (!created_root.empty()) fs::remove_all(created_root, ec);
  }
};

// The inputs detected in a recording stored as images: the centroid list is written as
// the frames are detected, into a temporary file beside it renamed at the end.
// particle_diameter (metres) is the diameter of a particle's image over the pixel size
// (the run takes a particle's image area from it): the detection's diameter in pixels
// times the pixel size of the parameter file, to three significant digits. Returns the
// report's line.
std::string particle_diameter(double pixels, ParameterTemplate& params) {
  const double pixel = std::stod(params.get("field_of_view_width")) / std::stod(params.get("x_pixels"));
  const double metres = pixels * pixel;
  if (!(metres > 0.0) || !std::isfinite(metres)) return "";
  const double scale = std::pow(10.0, 2.0 - std::floor(std::log10(metres)));
  params.set("particle_diameter", plain_decimal(std::round(metres * scale) / scale));
  char line[160];
  std::snprintf(line, sizeof line, "particle_diameter: %s m, the particle image diameter %.2f pixels x the pixel size %g m\n",
                params.get("particle_diameter").c_str(), pixels, pixel);
  return line;
}

void init_from_images(const InitRequest& request, std::FILE* report, Written& written) {
  // the table and the preview are new files, as the inputs are: one already there is never
  // replaced, nor removed when the conversion fails
  for (const std::string& extra : {request.images.detections_csv, request.images.preview})
    if (!extra.empty() && fs::exists(extra)) throw std::runtime_error(extra + " exists already; it is left as it is");
  ImageConversion images(request.images);  // nothing is created when the images cannot be read
  std::fputs(images.setup_report().c_str(), report);
  std::fflush(report);
  Plan plan;
  for (const int id : {kCentroidList, kAreaTable, kParameterFile}) plan.files.emplace_back(spelled_path(id), "");
  const fs::path root(request.dir);
  if (!fs::exists(root)) written.created_root = root;
  auto files = place_files(root, plan);
  const fs::path partial = files[0].first.string() + ".partial";
  written.files.push_back(partial);
  for (const std::string& extra : {request.images.detections_csv, request.images.preview})
    if (!extra.empty()) written.files.emplace_back(extra);
  images.detect(partial.string(), request.progress);

  ParameterTemplate params;
  params.fit_recording(images.frames(), images.width(), images.height(), images.detections());
  if (request.table.pixel_size > 0.0) params.fit_field(images.width(), images.height(), request.table.pixel_size);
  const std::string diameter = particle_diameter(images.diameter(), params);
  const FittedParameters fitted = fit_parameters(images.centroids(), params);
  files[1].second = images.area_table();
  files[2].second = fitted.text;
  for (std::size_t i = 1; i < files.size(); ++i) {
    written.files.push_back(files[i].first);
    write_text(files[i].first, files[i].second);
  }
  fs::rename(partial, files[0].first);
  written.files.push_back(files[0].first);
  report_created(report, root, images.report() + diameter + "\n" + fitted.report, files, " --mdf-y-down");
}

}  // namespace

int init_run_directory(const InitRequest& request, std::FILE* report, std::FILE* errors) {
  Written written;
  try {
    if (!request.images.source.empty()) {
      init_from_images(request, report, written);
      return 0;
    }
    // the table first: nothing is created when it cannot be read
    const Plan plan = request.detections.empty() ? plan_template(request) : plan_from_table(request);
    const fs::path root(request.dir);
    const auto files = place_files(root, plan);
    for (const auto& [path, text] : files) write_text(path, text);
    report_created(report, root, plan.report, files, "");
    return 0;
  } catch (const std::exception& e) {
    written.undo();
    std::fprintf(errors, "trajid: --init: %s\n", e.what());
    return 1;
  }
}

}  // namespace trajid
