// The result files for other programs (point and trajectory tables, run summary, picture,
// track files with y as read): what they hold agrees with the specified reports, and
// asking for them changes none of the specified files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/local_velocity.h"
#include "analysis/point_table.h"
#include "analysis/track_table.h"
#include "common/layout.h"
#include "driver/run.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

const std::string kSchema = std::string(TRAJID_TEST_DATA) + "/../../schema/run_summary.schema.json";
const std::string kScripts = std::string(TRAJID_TEST_DATA) + "/..";

struct Outcome {
  int status = -1;
  std::string console, err;
};

// Runs in process with this configuration; the working directory is workdir.
Outcome run_configured(RunConfig config, const std::string& workdir) {
  const std::string console_path = workdir + "/../console.txt", err_path = workdir + "/../stderr.txt";
  std::FILE* console = std::fopen(console_path.c_str(), "wb");
  config.workdir = workdir;
  config.console = console;
  config.pause = false;
  config.program_version = "test";
  std::FILE* saved_err = stderr;
  std::FILE* err = std::fopen(err_path.c_str(), "wb");
  stderr = err;
  Outcome o;
  o.status = run_program(config);
  stderr = saved_err;
  std::fclose(err);
  std::fclose(console);
  o.console = read_file(console_path);
  o.err = read_file(err_path);
  return o;
}

// Output of a command; status in *status.
std::string command_output(const std::string& command, int* status) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) out.push_back(field);
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A value of a table read back, written with the layout of a report field.
std::string as_field(const char* layout, const std::string& csv_value) {
  std::string s;
  Layout(layout).write(s, {std::stof(csv_value)});
  return trim(s.substr(0, s.size() - 1));
}

// Rows of a comma-separated table without its header, which must be the given one.
std::vector<std::vector<std::string>> table_rows(const std::string& text, const char* header) {
  std::vector<std::string> lines = lines_of(text);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], header);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(split(lines[i], ','));
  return rows;
}

// A noisy recording with missed detections, so that trajectories bridge frames.
recording::Options busy_recording() {
  recording::Options o = small_recording(25, 40);
  o.noise = 0.3;
  o.miss_probability = 0.1;
  o.max_turn = 0.03;
  return o;
}

RunConfig all_results() {
  RunConfig c;
  c.points_csv = "points.csv";
  c.tracks_csv = "tracks.csv";
  c.summary = "summary.json";
  c.svg = "tracks.svg";
  return c;
}

TEST(ResultFiles, SpecifiedFilesAndConsoleUnchangedByTheResultOptions) {
  Scenario plain(busy_recording()), with(busy_recording());
  plain.write();
  with.write();
  const Outcome a = run_configured(RunConfig{}, plain.dir.workdir());
  RunConfig options = all_results();
  options.svg_flip_y = true;
  const Outcome b = run_configured(options, with.dir.workdir());
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id)
    EXPECT_EQ(mask_times(plain.read(FileId(id))), mask_times(with.read(FileId(id)))) << spelled_path(id);
  // the console as without the options, then the line on suspect trajectories
  const std::string before = mask_times(a.console), after = mask_times(b.console);
  ASSERT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.substr(before.size()),
            " \n Suspect trajectories (a step longer than 20 pixels): 0, listed in tracks.csv and summary.json\n");
}

TEST(ResultFiles, TablesMatchTheReportsPointForPoint) {
  Scenario s(busy_recording());
  s.write();
  const Outcome o = run_configured(all_results(), s.dir.workdir());
  ASSERT_EQ(o.status, 0) << o.err;
  const auto points = table_rows(read_file(s.dir.workdir() + "/points.csv"),
                                 "trajectory,point,frame,t_s,centroid,label,imaginary,x,y,x_fit,y_fit,u_mps,v_mps,"
                                 "ax_mps2,ay_mps2,fit_speed_mps,fit_angle_deg,step_px");
  const std::vector<std::string> raw = lines_of(s.read(kRawData));
  std::vector<std::string> report = lines_of(s.read(kSpeedAngleReport));
  report.erase(report.begin(), report.begin() + 5);
  ASSERT_EQ(points.size(), raw.size());
  ASSERT_EQ(points.size(), report.size());

  struct Track {
    std::int64_t points = 0, imaginary = 0;
    std::string last_frame, largest_step = "0";
    float length = 0.0f;
    double u = 0.0, v = 0.0;
  };
  std::map<std::string, Track> tracks;
  std::int64_t bridged = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::vector<std::string>& p = points[i];
    const std::vector<std::string> r = split(raw[i], ',');
    const std::vector<std::string> w = words(report[i]);
    ASSERT_EQ(p.size(), 18u) << i;
    const bool last = p[15].empty();
    ASSERT_EQ(r.size(), last ? 7u : 8u) << raw[i];
    ASSERT_EQ(w.size(), last ? 6u : 10u) << report[i];
    SCOPED_TRACE(raw[i]);
    for (std::size_t k : {0u, 1u, 2u}) EXPECT_EQ(p[k], trim(r[k]));
    EXPECT_EQ(p[4], trim(r[3]));
    EXPECT_EQ(std::stof(p[3]), static_cast<float>((std::stod(p[2]) - 1.0) * 0.001));
    const bool imaginary = p[4][0] == '-';
    EXPECT_EQ(p[6], imaginary ? "1" : "0");
    // the generator numbers its lines from 1 in the label column
    EXPECT_EQ(p[5], imaginary ? "" : p[4]);
    bridged += imaginary;
    EXPECT_EQ(as_field("F8.1", p[7]), trim(r[4]));
    EXPECT_EQ(as_field("F8.1", p[8]), trim(r[5]));
    EXPECT_EQ(as_field("F7.2", p[9]), w[4]);
    EXPECT_EQ(as_field("F7.2", p[10]), w[5]);
    // every trajectory has at least two measured points: a local velocity everywhere
    ASSERT_FALSE(p[11].empty() || p[12].empty());
    Track& t = tracks[p[0]];
    ++t.points;
    t.imaginary += imaginary;
    t.last_frame = p[2];
    t.u += std::stod(p[11]);
    t.v += std::stod(p[12]);
    if (last) {
      for (std::size_t k = 15; k < 18; ++k) EXPECT_EQ(p[k], "");
      EXPECT_EQ(trim(r[6]), "");
      continue;
    }
    EXPECT_EQ(as_field("F13.7", p[15]), trim(r[6]));
    EXPECT_EQ(as_field("F13.7", p[16]), trim(r[7]));
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(as_field("F9.5", p[15 + k]), w[6 + k]);
    // the step to the next point, at the positions as read; the local velocity points along it
    const std::vector<std::string>& next = points[i + 1];
    const float dx = std::stof(next[7]) - std::stof(p[7]), dy = std::stof(next[8]) - std::stof(p[8]);
    EXPECT_EQ(std::stof(p[17]), std::sqrt(dx * dx + dy * dy));
    EXPECT_GT(std::stod(p[11]) * dx + std::stod(p[12]) * dy, 0.0);
    t.length = t.length + std::stof(p[17]);
    if (std::stof(p[17]) > std::stof(t.largest_step)) t.largest_step = p[17];
  }
  EXPECT_GT(bridged, 0) << "the recording should make imaginary points";

  // one row per trajectory, with the values of the average reports
  const auto rows = table_rows(read_file(s.dir.workdir() + "/tracks.csv"),
                               "trajectory,first_frame,last_frame,points,imaginary_points,length_px,speed_mps,"
                               "angle_deg,fitted_speed_mps,fitted_angle_deg,largest_step_px,suspect,mean_u_mps,"
                               "mean_v_mps");
  std::vector<std::string> average = lines_of(s.read(kAverageReport)), fitted = lines_of(s.read(kFittedAverageReport));
  ASSERT_EQ(rows.size(), tracks.size());
  ASSERT_EQ(rows.size() + 2, average.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string>& t = rows[k];
    const std::vector<std::string> a = words(average[k + 2]), f = words(fitted[k + 2]);
    SCOPED_TRACE(average[k + 2]);
    ASSERT_EQ(t.size(), 14u);
    const Track& expected = tracks[t[0]];
    EXPECT_EQ(t[0], a[0]);
    EXPECT_EQ(t[1], a[1]);
    EXPECT_EQ(t[2], expected.last_frame);
    EXPECT_EQ(t[3], std::to_string(expected.points));
    EXPECT_EQ(t[4], std::to_string(expected.imaginary));
    EXPECT_EQ(std::stof(t[5]), expected.length);
    EXPECT_EQ(as_field("F12.5", t[6]), a[2]);
    EXPECT_EQ(as_field("F12.5", t[7]), a[3]);
    EXPECT_EQ(as_field("F12.5", t[8]), f[2]);
    EXPECT_EQ(as_field("F12.5", t[9]), f[3]);
    EXPECT_EQ(t[10], expected.largest_step);
    EXPECT_EQ(t[11], "0");
    const auto n = static_cast<double>(expected.points);
    EXPECT_NEAR(std::stod(t[12]), expected.u / n, 1e-6);
    EXPECT_NEAR(std::stod(t[13]), expected.v / n, 1e-6);
  }
}

// A hand-made recording, frames 1 to 6: particle B moves 5 pixels a frame along +x at
// y = 300; particle A along +x at y = 100 either steadily (8 pixels a frame) or speeding
// up by steps of 8, 11, 16, 23 and 30 pixels, each within the growth the descendant
// search area allows (Acc_max = 0.5). The fastest search level (1 m/s at 0.1 mm per
// pixel and 1 ms) lets a first descendant lie up to 10 pixels away, so steps above 20
// pixels make A suspect. With b_backwards B moves along -x from the same first point.
// The labels of the list run from 501.
void write_hand_made(const RunDir& dir, bool speeding_up, bool b_backwards = false) {
  const float a_steady[] = {100, 108, 116, 124, 132, 140}, a_faster[] = {100, 108, 119, 135, 158, 188};
  const float* a = speeding_up ? a_faster : a_steady;
  std::string list = "label area x y particle frame\n", area = "Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n";
  int label = 500;
  for (int f = 1; f <= 6; ++f) {
    char line[128];
    std::snprintf(line, sizeof line, "%d 20 %.3f 100.000 1 %d\n", ++label, a[f - 1], f);
    list += line;
    std::snprintf(line, sizeof line, "%d 20 %.3f 300.000 2 %d\n", ++label,
                  b_backwards ? 105.0 - 5.0 * f : 95.0 + 5.0 * f, f);
    list += line;
    area += std::to_string(f) + "\t2\t40\t20\t0.01\n";
  }
  ParamText p;
  p.window = "1 5";
  p.acc_min = "0.5 0.5";
  p.acc_max = "0.5 0.5";
  dir.write_input(kParamName, p.text());
  dir.write_input(kListName, list);
  dir.write_input(kAreaName, area);
}

TEST(ResultFiles, SuspectTrajectoryFlaggedOnlyWhenAStepIsTooLong) {
  for (const bool speeding_up : {true, false}) {
    SCOPED_TRACE(speeding_up ? "speeding up" : "steady");
    RunDir dir;
    write_hand_made(dir, speeding_up);
    RunConfig c;
    c.tracks_csv = "tracks.csv";
    c.summary = "summary.json";
    const Outcome o = run_configured(c, dir.workdir());
    ASSERT_EQ(o.status, 0) << o.err;
    const auto rows = table_rows(read_file(dir.workdir() + "/tracks.csv"),
                                 "trajectory,first_frame,last_frame,points,imaginary_points,length_px,speed_mps,"
                                 "angle_deg,fitted_speed_mps,fitted_angle_deg,largest_step_px,suspect,mean_u_mps,"
                                 "mean_v_mps");
    ASSERT_EQ(rows.size(), 2u);
    std::vector<int> suspects;
    for (const auto& r : rows) {
      EXPECT_EQ(r[3], "6") << "each particle is one whole trajectory";
      const bool a = std::stof(r[5]) > 26.0f;  // A travels 40 or 88 pixels, B 25
      EXPECT_EQ(r[10], a ? (speeding_up ? "30" : "8") : "5");
      EXPECT_EQ(r[11], a && speeding_up ? "1" : "0");
      if (r[11] == "1") suspects.push_back(std::stoi(r[0]));
    }
    const auto summary = nlohmann::json::parse(read_file(dir.workdir() + "/summary.json"));
    EXPECT_EQ(summary["suspect_trajectories"]["step_limit_px"], 20.0);
    EXPECT_EQ(summary["suspect_trajectories"]["trajectories"].get<std::vector<int>>(), suspects);
    EXPECT_TRUE(has_line(o.console, " Suspect trajectories (a step longer than 20 pixels): " +
                                        std::to_string(suspects.size()) + ", listed in tracks.csv and summary.json"))
        << o.console;
  }
}

TEST(ResultFiles, PointsTableGivesTimesLabelsAndSignedLocalVelocities) {
  RunDir dir;
  write_hand_made(dir, false, true);
  RunConfig c;
  c.points_csv = "points.csv";
  c.tracks_csv = "tracks.csv";
  ASSERT_EQ(run_configured(c, dir.workdir()).status, 0);
  const auto points = table_rows(read_file(dir.workdir() + "/points.csv"), kPointTableHeader);
  ASSERT_EQ(points.size(), 12u);
  for (const auto& p : points) {
    SCOPED_TRACE(p[4]);
    const int centroid = std::stoi(p[4]), frame = std::stoi(p[2]);
    const std::vector<std::string> times{"0", "0.001", "0.002", "0.003", "0.004", "0.005"};
    EXPECT_EQ(p[3], times.at(static_cast<std::size_t>(frame - 1)));
    EXPECT_EQ(p[5], std::to_string(500 + centroid));
    // A along +x at 8 pixels a frame, B along -x at 5: 0.8 and -0.5 m/s at 0.1 mm and 1 ms
    const bool a = p[8] == "100";
    EXPECT_NEAR(std::stod(p[11]), a ? 0.8 : -0.5, 1e-5);
    EXPECT_NEAR(std::stod(p[12]), 0.0, 1e-5);
    EXPECT_NEAR(std::stod(p[13]), 0.0, 1e-2);
    EXPECT_NEAR(std::stod(p[14]), 0.0, 1e-2);
  }
  const auto tracks = table_rows(read_file(dir.workdir() + "/tracks.csv"), kTrackTableHeader);
  ASSERT_EQ(tracks.size(), 2u);
  for (const auto& t : tracks) {
    const bool a = std::stof(t[5]) > 30.0f;
    EXPECT_NEAR(std::stod(t[12]), a ? 0.8 : -0.5, 1e-5);
    EXPECT_NEAR(std::stod(t[13]), 0.0, 1e-5);
  }
}

// A solid-body vortex with Gaussian position noise of 0.1 pixels: the field's mean
// velocities follow the rotation and its vorticity is twice the rotation rate. Only cells
// well inside the circle the field holds count: particles that leave the field do not
// come back, so near its edges the points of a cell crowd to one side of it and their
// mean velocity is that of another place.
TEST(ResultFiles, FlowFieldOfASolidBodyVortex) {
  recording::Options o = small_recording(250, 200);
  o.flow = recording::Flow::SolidBody;
  o.noise_sd = 0.1;
  Scenario s(o);
  s.write();
  RunConfig c;
  c.field_csv = "field.csv";
  c.field_svg = "field.svg";
  c.field_svg_vorticity = true;
  c.field_cell = 40.0;
  ASSERT_EQ(run_configured(c, s.dir.workdir()).status, 0);
  // 8 pixels a frame at 240 pixels from the centre (320, 240); 0.1 mm per pixel, 1 ms
  const double omega = 8.0 / 240.0 / 1e-3, metres_per_pixel = 1e-4;
  const auto cells = table_rows(read_file(s.dir.workdir() + "/field.csv"), kFieldTableHeader);
  ASSERT_EQ(cells.size(), 16u * 12u);
  double error2 = 0.0, speed2 = 0.0;
  int vortical = 0;
  for (const auto& r : cells) {
    const double x = std::stod(r[0]) - 320.0, y = std::stod(r[1]) - 240.0;
    if (std::stoi(r[2]) < 20 || r[3].empty() || std::hypot(x, y) > 200.0) continue;
    const double u = -omega * y * metres_per_pixel, v = omega * x * metres_per_pixel;
    error2 += (std::stod(r[3]) - u) * (std::stod(r[3]) - u) + (std::stod(r[4]) - v) * (std::stod(r[4]) - v);
    speed2 += u * u + v * v;
    if (r[7].empty() || std::hypot(x, y) > 160.0) continue;
    ++vortical;
    EXPECT_NEAR(std::stod(r[7]), 2.0 * omega, 0.05 * 2.0 * omega) << r[0] << ' ' << r[1];
    EXPECT_NEAR(std::stod(r[8]), 0.0, 0.05 * 2.0 * omega) << r[0] << ' ' << r[1];
  }
  EXPECT_GT(vortical, 30);
  EXPECT_LT(std::sqrt(error2 / speed2), 0.02);
  const std::string picture = read_file(s.dir.workdir() + "/field.svg");
  EXPECT_EQ(picture.substr(picture.size() - 7), "</svg>\n");
}

TEST(ResultFiles, TrackFilesTakeYAsReadOnRequest) {
  RunDir plain, y_down;
  write_hand_made(plain, false);
  write_hand_made(y_down, false);
  ASSERT_EQ(run_configured(RunConfig{}, plain.workdir()).status, 0);
  RunConfig c;
  c.mdf_y_down = true;
  ASSERT_EQ(run_configured(c, y_down.workdir()).status, 0);
  // B's first point (100, 300) of 480 rows: 180 counted from the other edge, 300 as read
  const std::string track = "MTrackJ/MTrackJ_Input_REAL_TRAJECTORY_File_MANUAL_coloring.mdf";
  const std::string b_plain = "Point        1  100.0  180.0 1.0       1 1.0";
  const std::string b_down = "Point        1  100.0  300.0 1.0       1 1.0";
  EXPECT_TRUE(has_line(plain.read_output(track), b_plain)) << plain.read_output(track);
  EXPECT_TRUE(has_line(y_down.read_output(track), b_down)) << y_down.read_output(track);
  for (const char* other : {"speed_and_angle_along_curve_fitted_traj.txt", "raw_data_by_trajectory_for_post_processing.txt"})
    EXPECT_EQ(plain.read_output(other), y_down.read_output(other));
}

TEST(ResultFiles, SummaryValidatesAndAgreesWithTheReports) {
  Scenario s(busy_recording());
  s.write();
  RunConfig c;
  c.summary = "summary.json";
  const Outcome o = run_configured(c, s.dir.workdir());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string path = s.dir.workdir() + "/summary.json";
  int status = -1;
  const std::string problems =
      command_output("/usr/bin/python3 " + kScripts + "/check_json_schema.py " + kSchema + " " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << problems;
  const auto j = nlohmann::json::parse(read_file(path));

  const auto& counts = j["counts"];
  EXPECT_EQ(counts["centroids"], s.rec.centroids.size());
  EXPECT_EQ(counts["real_trajectories"], lines_of(s.read(kAverageReport)).size() - 2);
  std::int64_t linked = 0, imaginary = 0;
  for (const std::string& row : lines_of(s.read(kRawData))) (trim(split(row, ',')[3])[0] == '-' ? imaginary : linked) += 1;
  EXPECT_EQ(counts["centroids_linked"], linked);
  EXPECT_EQ(counts["imaginary_points"], imaginary);
  EXPECT_EQ(counts["linked_share"], static_cast<double>(linked) / static_cast<double>(s.rec.centroids.size()));
  EXPECT_EQ(counts["search_levels"], j["search_levels"].size());
  EXPECT_EQ(counts["search_levels"], std::stoi(s.params.get("no_increments")));
  const std::map<std::string, FileId> classes = {
      {"len_lt_10", kTrackLenLt10},        {"len_gt_10", kTrackLenGt10},        {"len_gt_20", kTrackLenGt20},
      {"len_gt_1000", kTrackLongAndFast},    {"vel_lt_90percent", kTrackVelLt90}, {"vel_lt_80percent", kTrackVelLt80},
      {"vel_lt_50percent", kTrackVelLt50}};
  for (const auto& [name, id] : classes) {
    std::int64_t tracks = 0;
    for (const std::string& line : lines_of(s.read(id))) tracks += line.rfind("Track ", 0) == 0;
    EXPECT_EQ(counts["trajectories_by_class"][name], tracks) << name;
  }
  // the statistics lines, written again from the summary's values
  const auto& st = j["speed_statistics"];
  std::string lines;
  Layout(R"(/,"Minimum speed found = ",F10.4," mps for traj no = ",I7," in frame = ",I7)")
      .write(lines, {st["minimum_mps"].get<float>(), st["minimum_trajectory"].get<int>(), st["minimum_frame"].get<int>()});
  Layout(R"("Maximum speed found = ",F9.3," mps for traj no = ",I7," in frame = ",I7)")
      .write(lines, {st["maximum_mps"].get<float>(), st["maximum_trajectory"].get<int>(), st["maximum_frame"].get<int>()});
  Layout(R"(/,"Mean speed = ",F9.3," mps : halfway between min and max =",F9.3)")
      .write(lines, {st["mean_mps"].get<float>(), st["halfway_mps"].get<float>()});
  EXPECT_TRUE(has_block(s.read(kRecordedScreen), lines)) << lines;

  const std::string list = s.dir.root() + "/trajectory_identification/input/Centroid_input_for_Traj_Ident.txt";
  const std::string sha = command_output("sha256sum " + list, &status).substr(0, 64);
  EXPECT_EQ(j["inputs"][1]["sha256"], sha);
  EXPECT_EQ(j["inputs"][1]["bytes"], std::filesystem::file_size(list));
  EXPECT_EQ(j["parameters"]["no_increments"], std::stof(s.params.get("no_increments")));
  EXPECT_EQ(j["exit"]["status"], 0);
  EXPECT_EQ(j["linker"], nlohmann::json::parse(R"({"name": "tree", "settings": {}})"));
  EXPECT_EQ(j["phases"].size(), 4u);
  EXPECT_GT(j["peak_memory_bytes"].get<std::int64_t>(), 0);
}

TEST(ResultFiles, SummaryWrittenAfterAFatalError) {
  Scenario s;
  s.write();
  std::filesystem::remove(s.dir.root() + "/trajectory_identification/input/Centroid_input_for_Traj_Ident.txt");
  RunConfig c;
  c.summary = "summary.json";
  c.tracks_csv = "tracks.csv";
  const Outcome o = run_configured(c, s.dir.workdir());
  ASSERT_EQ(o.status, 1);
  const std::string path = s.dir.workdir() + "/summary.json";
  int status = -1;
  const std::string problems =
      command_output("/usr/bin/python3 " + kScripts + "/check_json_schema.py " + kSchema + " " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << problems;
  const auto j = nlohmann::json::parse(read_file(path));
  EXPECT_EQ(j["exit"]["status"], 1);
  EXPECT_EQ("trajid: " + j["exit"]["message"].get<std::string>() + "\n", o.err.substr(0, o.err.find('\n') + 1));
  EXPECT_TRUE(j["inputs"][1]["sha256"].is_null());
  EXPECT_EQ(j["counts"]["real_trajectories"], 0);
  EXPECT_EQ(j["phases"][0]["name"], "preparation");
}

// What check_svg.py reports: paths, dashed paths, elements reaching outside the file.
std::string svg_report(const std::string& path) {
  int status = -1;
  const std::string out = command_output("/usr/bin/python3 " + kScripts + "/check_svg.py " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST(ResultFiles, PictureHoldsOnePathPerTrajectory) {
  Scenario s(busy_recording());
  s.write();
  RunConfig c;
  c.svg = "tracks.svg";
  ASSERT_EQ(run_configured(c, s.dir.workdir()).status, 0);
  const std::size_t trajectories = lines_of(s.read(kAverageReport)).size() - 2;
  EXPECT_EQ(svg_report(s.dir.workdir() + "/tracks.svg"), std::to_string(trajectories) + " 0 0\n");

  // the hand-made recording: A dashed when suspect; B's first point drawn at y as read
  // (downwards, as in the images) whatever the track files take, upwards when flipped
  const struct {
    bool speeding_up, mdf_y_down, flip;
    const char* report;
    const char* b_start;
  } cases[] = {
      {true, false, false, "2 1 0\n", "M100.0 300.0 "},
      {false, false, false, "2 0 0\n", "M100.0 300.0 "},
      {false, false, true, "2 0 0\n", "M100.0 180.0 "},
      {false, true, false, "2 0 0\n", "M100.0 300.0 "},
      {false, true, true, "2 0 0\n", "M100.0 180.0 "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.report) + k.b_start);
    RunDir dir;
    write_hand_made(dir, k.speeding_up);
    RunConfig h;
    h.svg = "tracks.svg";
    h.mdf_y_down = k.mdf_y_down;
    h.svg_flip_y = k.flip;
    ASSERT_EQ(run_configured(h, dir.workdir()).status, 0);
    EXPECT_EQ(svg_report(dir.workdir() + "/tracks.svg"), k.report);
    EXPECT_NE(read_file(dir.workdir() + "/tracks.svg").find(k.b_start), std::string::npos);
  }
}

// Without --velocity-window each point's window is chosen from the noise of the positions,
// measured on the centroids as --suggest measures it; the summary says which windows were
// used and why (the console stays as it is without the result options).
TEST(ResultFiles, VelocityWindowFollowsTheMeasuredNoiseUnlessGiven) {
  recording::Options o = small_recording(200, 60);
  o.width = o.height = 1024;
  o.noise_sd = 0.3;
  Scenario s(o);
  s.write();
  for (const std::int32_t given : {0, 7}) {
    SCOPED_TRACE(given);
    RunConfig c;
    c.points_csv = "points.csv";
    c.summary = "summary.json";
    c.velocity_window = given;
    const Outcome out = run_configured(c, s.dir.workdir());
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string path = s.dir.workdir() + "/summary.json";
    int status = -1;
    const std::string problems = command_output(
        "/usr/bin/python3 " + kScripts + "/check_json_schema.py " + kSchema + " " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << problems;
    const auto v = nlohmann::json::parse(read_file(path))["local_velocities"];
    const double noise = v["position_noise_px"].get<double>();
    EXPECT_NEAR(noise, 0.3, 0.05);
    EXPECT_EQ(v["window_from"], given > 0 ? "option" : "noise");
    if (given > 0) {
      EXPECT_EQ(v["window_frames"].get<int>(), given);
    } else {
      EXPECT_GT(v["window_frames"].get<int>(), kDefaultVelocityWindow);  // the median window chosen
    }
  }
}

}  // namespace
}  // namespace trajid::test
