// trajid --init --from-images: a recording rendered as images becomes a run directory
// whose run finds the particles; options that do not fit and images that cannot be read
// are refused, leaving nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver_scenario.h"
#include "tools/image_renderer.h"

namespace trajid::test {
namespace {

namespace fs = std::filesystem;

struct Truth {
  std::int32_t frame;
  double x, y;
};

std::vector<Truth> read_truth(const std::string& path) {
  std::vector<Truth> out;
  const std::vector<std::string> lines = lines_of(read_file(path));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Truth t{};
    if (std::sscanf(lines[i].c_str(), "%d,%lf,%lf", &t.frame, &t.x, &t.y) == 3) out.push_back(t);
  }
  return out;
}

// Renders a recording of a few particles crossing a 96 x 64 field in 20 frames; returns
// the image path (a multi-page TIFF, or the directory of PNG frames).
std::string render(const std::string& root, bool png) {
  recording::Options o = small_recording(4, 20);
  o.width = 96;
  o.height = 64;
  o.min_speed = 1.5;
  o.max_speed = 3.0;
  o.seed = 7;
  recording::ImageOptions image;
  image.png = png;
  return recording::write_images(root, recording::generate(o), image);
}

TEST(InitFromImages, ThenARunFindsTheParticles) {
  RunDir scratch;
  const std::string images = render(scratch.root() + "/rec", false);
  const ProcessResult init =
      run_trajid_exe(scratch.root(), "--init run --from-images " + images +
                                         " --diameter 5 --pixel-size 1e-5 --detections-csv det.csv "
                                         "--preview p.png --preview-frame 3");
  ASSERT_EQ(init.status, 0) << init.err;
  for (const char* said : {"20 frame(s) of 96 x 64", "diameter: 5.00 pixels",
                           "threshold: ", "noise: ", "Values written into the parameter file:", "--mdf-y-down"})
    EXPECT_NE(init.out.find(said), std::string::npos) << said << "\n" << init.out;
  EXPECT_TRUE(fs::is_regular_file(scratch.root() + "/p.png"));

  // the centroid list: running labels, whole areas, positions on the true ones, frames from 1
  const std::string input = scratch.root() + "/run/trajectory_identification/input/";
  const std::vector<std::string> list = lines_of(read_file(input + kListName));
  const std::vector<std::string> table = lines_of(read_file(scratch.root() + "/det.csv"));
  ASSERT_GT(list.size(), 60u);
  ASSERT_EQ(table.size(), list.size());
  const std::vector<Truth> truth = read_truth(scratch.root() + "/rec/truth_positions.csv");
  std::map<int, std::int64_t> count, area;
  std::size_t on_truth = 0;  // all but spots cut by the edge and two particles passing close
  for (std::size_t i = 1; i < list.size(); ++i) {
    int label = 0, frame = 0, zero = -1;
    long long pixels = 0;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(list[i].c_str(), "%d %lld %lf %lf %d %d", &label, &pixels, &x, &y, &zero, &frame), 6);
    EXPECT_EQ(label, static_cast<int>(i));
    EXPECT_EQ(zero, 0);
    EXPECT_GT(pixels, 0);
    ++count[frame];
    area[frame] += pixels;
    double nearest = 1e9;
    for (const Truth& t : truth)
      if (t.frame == frame) nearest = std::min(nearest, std::hypot(t.x - x, t.y - y));
    if (nearest < 0.2) ++on_truth;
    EXPECT_EQ(table[i].substr(0, table[i].find(',')), std::to_string(frame));
  }
  EXPECT_GE(on_truth, (list.size() - 1) * 9 / 10);
  // the area table: every frame, its count and area, the fraction over 96 x 64 pixels
  const std::vector<std::string> areas = lines_of(read_file(input + kAreaName));
  ASSERT_EQ(areas.size(), 21u);
  EXPECT_EQ(areas[0], "Slice\tCount\tTotal Area\tAverage Size\tArea Fraction");
  for (int f = 1; f <= 20; ++f) {
    long long slice = 0, n = 0;
    double total = 0, average = 0, fraction = 0;
    ASSERT_EQ(std::sscanf(areas[f].c_str(), "%lld %lld %lf %lf %lf", &slice, &n, &total, &average, &fraction), 5);
    EXPECT_EQ(slice, f);
    EXPECT_EQ(n, count[f]);
    EXPECT_EQ(total, static_cast<double>(area[f]));
    EXPECT_NEAR(fraction, total / (96.0 * 64.0) * 100.0, 1e-6);
  }
  // the parameter file: the window and the frame size of the images, the field from the pixel size
  const std::vector<std::string> params = lines_of(read_file(input + kParamName));
  EXPECT_EQ(params[2].substr(0, 5), "1 20 ");
  EXPECT_EQ(params[4].substr(0, 6), "96 64 ");
  EXPECT_EQ(params[5].substr(0, 14), "0.00096 0.0006");
  EXPECT_EQ(params[6].substr(0, 8), "0.00005 ") << "particle_diameter: 5 pixels of 1e-5 m";
  EXPECT_NE(init.out.find("particle_diameter: 0.00005 m"), std::string::npos) << init.out;

  const ProcessResult run = run_trajid_exe(scratch.root() + "/run/work", "--no-pause --quiet --mdf-y-down");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> found = lines_of(
      read_file(scratch.root() + "/run/trajectory_identification/output/average_speed_and_angle_by_trajectory.txt"));
  EXPECT_GE(found.size(), 2u + 4u);
}

// Each case: the arguments after "--init new" (or the whole line, when it starts with
// "!"), the exit status and what the message says.
struct Refusal {
  const char* args;
  int status;
  const char* message;
};
const Refusal kRefusals[] = {
    {"--from-images none.tif", 1, "none.tif"},
    {"--from-images empty", 1, "empty"},
    {"--from-images broken.tif", 1, "broken.tif"},
    {"--from-images cut.tif", 1, "cut short"},  // the stack cut to 60 %: never a shorter recording
    {"--from-images fifo.tif", 1, "fifo.tif: not a regular file"},
    {"--from-images rec/images.tif --preview p.png --preview-frame 21", 1, "frames 1 to 20"},
    {"!--from-images rec/images.tif", 2, "--from-images needs --init"},
    {"--diameter 5", 2, "--diameter needs --from-images"},
    {"--invert", 2, "--invert needs --from-images"},
    {"--detections-csv d.csv", 2, "--detections-csv needs --from-images"},
    {"--from-csv t.csv --from-images rec/images.tif", 2, "do not go together"},
    {"--from-images rec/images.tif --image-size 96x64", 2, "the images give the frame size"},
    {"--from-images rec/images.tif --threshold high", 2, "--threshold takes auto or a number"},
    {"--from-images rec/images.tif --channel purple", 2, "--channel takes"},
    {"--from-images rec/images.tif --background moving", 2, "--background takes stack or spatial"},
    {"--from-images rec/images.tif --diameter 0", 2, "--diameter takes"},
    {"--from-images rec/images.tif --preview-frame 2", 2, "--preview-frame needs --preview"},
    {"--from-images rec/images.tif --detections-csv t.csv", 1, "t.csv exists already; it is left as it is"},
};

TEST(InitFromImages, RefusesAndCreatesNothing) {
  RunDir scratch;
  render(scratch.root() + "/rec", false);
  fs::create_directory(scratch.root() + "/empty");
  write_file(scratch.root() + "/broken.tif", "II*\0garbage");
  const std::string stack = read_file(scratch.root() + "/rec/images.tif");
  write_file(scratch.root() + "/cut.tif", stack.substr(0, stack.size() * 6 / 10));
  mkfifo((scratch.root() + "/fifo.tif").c_str(), 0600);
  write_file(scratch.root() + "/t.csv", "x,y,frame\n1,2,0\n");
  for (const Refusal& c : kRefusals) {
    const std::string args = c.args[0] == '!' ? std::string(c.args + 1) : "--init new " + std::string(c.args);
    const ProcessResult r = run_trajid_exe(scratch.root(), args);
    EXPECT_EQ(r.status, c.status) << args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << args << "\n" << r.err;
    EXPECT_FALSE(fs::exists(scratch.root() + "/new")) << args;
    EXPECT_FALSE(fs::exists(scratch.root() + "/p.png")) << args;
  }
  EXPECT_EQ(read_file(scratch.root() + "/t.csv"), "x,y,frame\n1,2,0\n");  // never replaced
}

// A frame that cannot be read half-way through: the message names it, and what was
// written is removed again (the run directory too when --init made it; one that was there
// stays, without input files).
TEST(InitFromImages, AFailureHalfWayLeavesNoInputFiles) {
  RunDir scratch;
  const std::string frames = render(scratch.root() + "/rec", true);
  const std::string last = frames + "/frame20.png";
  const std::string bytes = read_file(last);
  write_file(last, bytes.substr(0, bytes.size() / 2));
  fs::create_directory(scratch.root() + "/old");
  for (const char* dir : {"new", "old"}) {
    const ProcessResult r =
        run_trajid_exe(scratch.root(), std::string("--init ") + dir + " --from-images " + frames +
                                           " --diameter 5 --background spatial --detections-csv d.csv");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("frame20.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(scratch.root() + "/d.csv"));
  }
  EXPECT_FALSE(fs::exists(scratch.root() + "/new"));
  ASSERT_TRUE(fs::is_directory(scratch.root() + "/old/trajectory_identification/input"));
  EXPECT_TRUE(fs::is_empty(scratch.root() + "/old/trajectory_identification/input"));
}

}  // namespace
}  // namespace trajid::test
