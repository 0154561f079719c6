#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/mtrackj.h"
#include "analysis/statistics.h"
#include "analysis_harness.h"
#include "common/free_form_reader.h"
#include "data/output_files.h"

namespace trajid {
namespace {

namespace fs = std::filesystem;

const std::string kCase = std::string(TRAJID_TEST_DATA) + "/e2e_straight";

// Path of output file #id below trajectory_identification/output, e.g. "MTrackJ/x.mdf".
std::string output_name(int id) {
  std::string s = spelled_path(id);
  s = s.substr(s.find("\\output\\") + 8);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string expected_text(int id) {
  const std::string path = kCase + "/expected/" + output_name(id);
  return fs::exists(path) ? test::read_file(path) : std::string();
}

// Processor times differ from run to run: lines that show one are compared up to it.
std::string without_times(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (const char* label : {"  time=", " frames in", " This run started at"}) {
      const std::size_t at = line.find(label);
      if (at != std::string::npos) {
        line = line.substr(0, at + std::string(label).size()) + " (time)";
        break;
      }
    }
    out += line + "\n";
  }
  return out;
}

using test::lines_of;

std::string join(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// Three straight trajectories, written out by a whole run: every output file is compared
// with the text worked out for it by hand (tests/data/e2e_straight/README.txt).
TEST(EndToEnd, StraightTrajectories) {
  test::RunDir dir;
  for (const char* name : {test::kParamName, test::kListName, test::kAreaName})
    dir.write_input(name, test::read_file(kCase + "/input/" + name));
  const test::ProcessResult r = test::run_in_process(dir.workdir());
  ASSERT_EQ(r.status, 0) << r.err;
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id) {
    const std::string name = output_name(id);
    EXPECT_EQ(without_times(dir.read_output(name)), without_times(expected_text(id))) << "#" << id << " " << name;
  }
}

// The same three trajectories handed to the analysis directly, as the identification hands
// them over: the analysis outputs of the recording, without the search.
TEST(EndToEnd, StraightTrajectoriesHandedToTheAnalysis) {
  test::AnalysisRun a(3, 200);
  Params& p = a.par();
  p.pixel_size = 0.064f / 640.0f;
  p.number_of_frames_to_analyze = 24;

  // x, y and frame of every centroid from the recording
  FreeFormReader list;
  ASSERT_TRUE(list.open(kCase + "/input/Centroid_input_for_Traj_Ident.txt", "centroid list"));
  (void)list.read_chars(1);
  std::vector<test::Point> centroid(1, test::Point{0, 0});
  std::vector<std::int32_t> frame(1, 0);
  while (!list.at_end()) {
    std::int32_t label = 0, area = 0, perimeter = 0, f = 0;
    float x = 0, y = 0;
    list.read({label, area, x, y, perimeter, f});
    centroid.push_back({x, y, false, label});
    frame.push_back(f);
  }
  auto points = [&](std::vector<std::int32_t> numbers) {
    std::vector<test::Point> pts;
    for (std::int32_t c : numbers) {
      if (c == 0) {  // bridged: the last step repeated
        const test::Point& p0 = pts[pts.size() - 2];
        const test::Point& p1 = pts.back();
        pts.push_back({2.0f * p1.x - p0.x, 2.0f * p1.y - p0.y, true});
      } else {
        pts.push_back(centroid.at(static_cast<std::size_t>(c)));
      }
    }
    return pts;
  };

  a.write_track_headers();
  a.analyze(points({1, 2, 4, 6, 9, 11, 14, 16, 18, 20, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}), 1);
  a.analyze(points({3, 5, 7, 0, 12, 15, 17, 19, 21, 23}), 2);
  a.analyze(points({8, 10, 13}), 4);
  a.speed_statistics();
  a.write_class_tracks();
  a.close_track_files();

  // the report rows follow the headers that the run driver writes
  struct Report {
    FileId id;
    std::size_t header_lines;
  };
  for (const Report r : {Report{kSpeedAngleReport, 5}, Report{kAverageReport, 2}, Report{kFittedAverageReport, 2},
                         Report{kRawData, 0}}) {
    const std::vector<std::string> expected = lines_of(expected_text(r.id));
    EXPECT_EQ(a.text(r.id), join(expected, r.header_lines, expected.size())) << output_name(r.id);
  }
  for (int id = kTrackReal; id <= kTrackVelLt50; ++id)
    EXPECT_EQ(a.text(static_cast<FileId>(id)), expected_text(id)) << output_name(id);
  // the statistics stand between the progress lines and the final line
  const std::vector<std::string> screen = lines_of(expected_text(kRecordedScreen));
  EXPECT_EQ(a.text(kRecordedScreen), join(screen, screen.size() - 6, screen.size() - 1));
  EXPECT_EQ(a.console_text(), join(screen, screen.size() - 6, screen.size() - 1));
}

}  // namespace
}  // namespace trajid
