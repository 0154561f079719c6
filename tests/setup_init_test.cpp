// Setting up a run directory: the template parameter file, tables of detections from
// other tools, and --init with and without --from-csv followed by a run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "driver/parameter_file.h"
#include "driver_scenario.h"
#include "setup/detection_table.h"
#include "setup/parameter_template.h"

namespace trajid::test {
namespace {

namespace fs = std::filesystem;

TEST(ParameterTemplate, ReadsBackAsItsValues) {
  ParameterTemplate t;
  t.fit_recording(250, 800, 600, 12345);
  t.set("use_additional_exogenous_criteria_for_real_trajs", "Yes");
  const std::string text = t.text();
  EXPECT_EQ(lines_of(text).size(), 43u);

  FreeFormReader in;
  in.open_text(text, "template");
  OutFile console;  // not opened: the echo goes nowhere
  Params par;
  read_params_opening(in);
  read_params_capacities(in, console, par);
  read_params_rest(in, console, par);
  EXPECT_EQ(par.starting_frame, 1);
  EXPECT_EQ(par.number_of_frames_to_analyze, 250);
  EXPECT_EQ(par.x_pixels, 800.0f);
  EXPECT_EQ(par.y_pixels, 600.0f);
  EXPECT_FLOAT_EQ(par.field_of_view_width / par.x_pixels, 1e-4f);  // the pixel size is kept
  EXPECT_EQ(par.TOTAL_NUMBER_OF_CENTROIDS, 12345);
  EXPECT_EQ(par.MAX_TRAJ_LENGTH, 200);  // the longest trajectory, not the window
  EXPECT_EQ(par.max_traj_length_end, 200);
  EXPECT_FLOAT_EQ(par.search_angle_start, 0.2f);
  EXPECT_FLOAT_EQ(par.search_angle_end, 0.1f);
  EXPECT_TRUE(par.criteria_on());  // the remark after Yes does not spoil the switch
  EXPECT_TRUE(par.class_files_on());
  EXPECT_EQ(par.number_of_columns, 6);
}

struct TableCase {
  const char* name;
  const char* table;
  const char* centroid_list;  // data lines only
  const char* area_table;     // data lines only
  std::int64_t rows;
  bool shifted;
};
const TableCase kTables[] = {
    {"trackpy: index column, y before x, frames from 0",
     ",y,x,mass,frame\n0,20.5,10.25,3.1,0\n1,30,40,2,0\n2,21.5,12.25,3,1\n",
     "1\t0\t10.25\t20.5\t0\t1\n2\t0\t40\t30\t0\t1\n3\t0\t12.25\t21.5\t0\t2\n", "1\t2\t0\t0\t0\n2\t1\t0\t0\t0\n", 3, true},
    {"TrackMate: rows of titles and units, extra columns, rows by track, frames from 0",
     "LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_Z,POSITION_T,FRAME,RADIUS\r\n"
     "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame,Radius\r\n"
     "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame,R\r\n"
     ",,,(quality),(pixel),(pixel),(pixel),(sec),,(pixel)\r\n"
     "ID1,1,0,5.0,100.5,50.25,0.0,0.1,1,2.5\r\n"
     "ID0,0,0,5.0,98.0,50.0,0.0,0.0,0,2.5\r\n"
     "ID3,3,1,4.0,10.0,20.0,0.0,0.2,2,2.5\r\n",
     "1\t0\t98\t50\t0\t1\n2\t0\t100.5\t50.25\t0\t2\n3\t0\t10\t20\t0\t3\n", "1\t1\t0\t0\t0\n2\t1\t0\t0\t0\n3\t1\t0\t0\t0\n",
     3, true},
    {"ImageJ Results: tab separated, unnamed first column, Slice from 1, a frame without particles",
     " \tArea\tX\tY\tSlice\n1\t3\t5.5\t6.5\t1\n2\t3\t7\t8\t3\n",
     "1\t0\t5.5\t6.5\t0\t1\n2\t0\t7\t8\t0\t3\n", "1\t1\t0\t0\t0\n2\t0\t0\t0\t0\n3\t1\t0\t0\t0\n", 2, false},
};

TEST(DetectionTable, ColumnsByNameFromThreeTools) {
  for (const TableCase& c : kTables) {
    const DetectionTable t = read_detection_table(c.table, "detections.csv");
    EXPECT_EQ(centroid_list_of(t), std::string("Label\tArea\tX\tY\tAny\tFrame\n") + c.centroid_list) << c.name;
    EXPECT_EQ(area_table_of(t), std::string("Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n") + c.area_table)
        << c.name;
    EXPECT_EQ(t.rows, c.rows) << c.name;
    EXPECT_EQ(t.shifted, c.shifted) << c.name;
  }
}

TEST(DetectionTable, RefusesWhatItCannotReadNamingTheRow) {
  struct Refusal {
    const char* table;
    const char* message;
  };
  const Refusal refusals[] = {
      {"", "detections.csv: no header row"},
      {"a,b,c\n1,2,3\n", "detections.csv: row 1: the header names no x (or POSITION_X) column"},
      {"X,Z,Slice\n1,2,3\n", "row 1: the header names no y (or POSITION_Y) column"},
      {",x,y,frame\n0,1,2,0\n1,oops,2,0\n", "detections.csv: row 3: x and y must be numbers"},
      {"x,y,frame\nfoo,2,1\n", "row 2: x and y must be numbers"},  // no header row: a number stands beside it
      {"x,y,frame\n1,2,1\n\n3,4\n", "row 4: fewer columns than the header"},
      {"x,y,frame\n1,2,1.5\n", "row 2: the frame must be a whole number"},
      {"x,y,frame\n1,2,-1\n", "row 2: the frame must be a whole number"},
      {"x,y,frame\n1,2,1\n1,2,99999999\n", "row 3: the frame must be a whole number"},
      {"x,y,frame\n1,nan,1\n", "row 2: x and y must be numbers"},
      {"x,y,frame\n\n", "detections.csv: no detection under the header"},
  };
  for (const Refusal& r : refusals) {
    try {
      read_detection_table(r.table, "detections.csv");
      ADD_FAILURE() << "read: " << r.table;
    } catch (const DetectionTableError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
}

TEST(Init, ThenARunWorks) {
  RunDir scratch;
  const ProcessResult init = run_trajid_exe(scratch.root(), "--init fresh");
  ASSERT_EQ(init.status, 0) << init.err;
  const fs::path root = fs::path(scratch.root()) / "fresh";
  for (const char* dir : {"work", "trajectory_identification/input", "trajectory_identification/output/MTrackJ",
                          "trajectory_identification/output/debugging"})
    EXPECT_TRUE(fs::is_directory(root / dir)) << dir;
  EXPECT_NE(read_file((root / "README.txt").string()).find("trajid -C work --no-pause"), std::string::npos);
  const fs::path input = root / "trajectory_identification" / "input";
  const std::string params = read_file((input / kParamName).string());
  EXPECT_EQ(params, ParameterTemplate().text());

  // a recording the template suits: 100 frames of 1024 x 1024 pixels
  recording::Options o;
  o.particles = 8;
  o.frames = 100;
  o.width = o.height = 1024;
  o.seed = 4;
  const recording::Recording rec = recording::generate(o);
  write_file((input / kListName).string(), recording::centroid_list_text(rec));
  write_file((input / kAreaName).string(), recording::area_table_text(rec));
  const ProcessResult run = run_trajid_exe(scratch.root(), "-C fresh/work --no-pause");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string averages =
      read_file((root / "trajectory_identification/output/average_speed_and_angle_by_trajectory.txt").string());
  EXPECT_GE(lines_of(averages).size(), 2u + 8u);

  // a second --init leaves what is there
  const ProcessResult again = run_trajid_exe(scratch.root(), "--init fresh");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(read_file((input / kParamName).string()), params);
}

// The detections of a recording as trackpy writes them (frames from 0) and as TrackMate
// does (title and unit rows, further columns, frames from 0, rows by particle).
std::string trackpy_table(const recording::Recording& rec) {
  std::string t = ",y,x,mass,size,frame\n";
  int row = 0;
  for (const recording::Centroid& c : rec.centroids)
    t += std::to_string(row++) + "," + recording::decimal(c.y) + "," + recording::decimal(c.x) + ",12.5,1.2," +
         std::to_string(c.frame - 1) + "\n";
  return t;
}
std::string trackmate_table(const recording::Recording& rec) {
  std::string t =
      "LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_Z,POSITION_T,FRAME\n"
      "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame\n"
      "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame\n"
      ",,,(quality),(pixel),(pixel),(pixel),(frame),\n";
  for (std::int32_t particle = 1; particle <= rec.particle_count; ++particle)
    for (const recording::Centroid& c : rec.centroids)
      if (c.particle == particle)
        t += "ID" + std::to_string(particle) + ",0," + std::to_string(particle) + ",3.0," + recording::decimal(c.x) +
             "," + recording::decimal(c.y) + ",0.0," + std::to_string(c.frame - 1) + ".0," +
             std::to_string(c.frame - 1) + "\n";
  return t;
}

TEST(Init, FromCsvThenARunWorks) {
  recording::Options o = small_recording(12, 30);
  o.max_turn = 0.02;
  const recording::Recording rec = recording::generate(o);
  RunDir scratch;
  write_file(scratch.root() + "/tp.csv", trackpy_table(rec));
  write_file(scratch.root() + "/tm.csv", trackmate_table(rec));
  const ProcessResult tp = run_trajid_exe(scratch.root(), "--init tp --from-csv tp.csv");
  ASSERT_EQ(tp.status, 0) << tp.err;
  EXPECT_NE(tp.out.find("Read " + std::to_string(rec.centroids.size()) + " detection rows from tp.csv: frames 1 to 30"),
            std::string::npos)
      << tp.out;
  const ProcessResult tm = run_trajid_exe(scratch.root(), "--init tm --from-csv tm.csv");
  ASSERT_EQ(tm.status, 0) << tm.err;

  const std::string in_tp = scratch.root() + "/tp/trajectory_identification/input/";
  const std::string in_tm = scratch.root() + "/tm/trajectory_identification/input/";
  // both tables hold the same detections: the same inputs (TrackMate's rows come in frame order)
  for (const char* name : {kListName, kAreaName, kParamName})
    EXPECT_EQ(read_file(in_tp + name), read_file(in_tm + name)) << name;

  // the centroid list holds the recording's centroids, frames from 1; the area table its counts
  const std::vector<std::string> list = lines_of(read_file(in_tp + kListName));
  ASSERT_EQ(list.size(), rec.centroids.size() + 1);
  for (std::size_t i = 0; i < rec.centroids.size(); i += 7) {
    double x = 0, y = 0;
    int label = 0, frame = 0;
    ASSERT_EQ(std::sscanf(list[i + 1].c_str(), "%d %*d %lf %lf %*d %d", &label, &x, &y, &frame), 4);
    EXPECT_EQ(frame, rec.centroids[i].frame);
    EXPECT_NEAR(x, rec.centroids[i].x, 1e-9);
    EXPECT_NEAR(y, rec.centroids[i].y, 1e-9);
  }
  const std::vector<std::string> area = lines_of(read_file(in_tp + kAreaName));
  ASSERT_EQ(area.size(), 31u);
  EXPECT_EQ(area[5], "5\t" + std::to_string(rec.count[5]) + "\t0\t0\t0");
  // the window and the field come from the data: the largest x and y rounded up
  double max_x = 0, max_y = 0;
  for (const recording::Centroid& c : rec.centroids) max_x = std::max(max_x, c.x), max_y = std::max(max_y, c.y);
  const std::vector<std::string> params = lines_of(read_file(in_tp + kParamName));
  EXPECT_EQ(params[2].substr(0, 4), "1 30");
  EXPECT_EQ(params[4].substr(0, params[4].find("  ")),
            std::to_string(static_cast<int>(std::ceil(max_x))) + " " + std::to_string(static_cast<int>(std::ceil(max_y))));

  const ProcessResult run = run_trajid_exe(scratch.root() + "/tp/work", "--no-pause");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_GE(lines_of(read_file(scratch.root() + "/tp/trajectory_identification/output/"
                                                "average_speed_and_angle_by_trajectory.txt"))
                .size(),
            2u + 12u);
}

TEST(Init, RefusesATableItCannotReadAndCreatesNothing) {
  RunDir scratch;
  write_file(scratch.root() + "/bad.csv", "x,y,frame\n1,2,0\n3,4,1\n5,six,2\n");
  const ProcessResult r = run_trajid_exe(scratch.root(), "--init new --from-csv bad.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.csv: row 4: x and y must be numbers"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(scratch.root() + "/new"));
  const ProcessResult missing = run_trajid_exe(scratch.root(), "--init new --from-csv none.csv");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open none.csv"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace trajid::test
