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

// Fits the template to a recording of 250 frames, 800 x 600 pixels and 12345 centroids, then reads
// its text back with the three reading stages called in the order opening, capacities, rest on one
// reader. Each value checked is one the fitting or the set() call produced.
TEST(ParameterTemplate, ReadsBackAsItsValues) {
  ParameterTemplate t;
  // The arguments come back as number_of_frames_to_analyze 250, x_pixels 800, y_pixels 600 and
  // TOTAL_NUMBER_OF_CENTROIDS 12345. The field width is rescaled so that width / x_pixels stays
  // 1e-4, giving 0.08 for 800 pixels.
  t.fit_recording(250, 800, 600, 12345);
  t.set("use_additional_exogenous_criteria_for_real_trajs", "Yes");
  const std::string text = t.text();
  // The template text is exactly 43 lines; the suggestion tests index its lines by position.
  EXPECT_EQ(lines_of(text).size(), 43u);

  FreeFormReader in;
  in.open_text(text, "template");
  OutFile console;  // not opened: the echo goes nowhere
  Params par;
  read_params_opening(in);
  read_params_capacities(in, console, par);
  read_params_rest(in, console, par);
  // Fitting sets the window to start at frame 1 and cover all 250 frames.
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
  // Six columns, matching the centroid list's Label, Area, X, Y, Any and Frame.
  EXPECT_EQ(par.number_of_columns, 6);
}

// Tables as the tools write them, each converted to the centroid list and the area table
// (data lines only).
struct TableCase {
  // Printed with any failed expectation so the failing case can be told apart.
  const char* name;
  // The raw file contents, line ends and leading bytes as the tool leaves them.
  const char* table;
  // Pixel size in metres and image width and height in pixels; {} leaves all three unset.
  TableOptions options;
  // The expected centroid list data lines, without the header that the test adds.
  const char* centroid_list;
  // The expected area table rows, one per run frame, including frames with no detection.
  const char* area_table;
  std::int64_t first_frame;  // the table's number of run frame 1
};
// A worked trackpy row: y 20.5 and x 10.25 become X 10.75 and Y 21, and frame 0 becomes run frame
// 1. For TrackMate with 2.5e-7 m pixels (4 pixels a micron), x 49.0 becomes 196 + 0.5 = 196.5.
// Area 1.5 micron^2 becomes 24 pixels, and the area fraction is 24 / (400 x 200) as a percentage,
// 0.03. ImageJ areas are rounded in the list (10.4 to 10) but kept in the area table. Rows come
// out in frame order, labelled by the table's ID or index.
const TableCase kTables[] = {
    {"trackpy features.to_csv(): the index unnamed, y before x, frames from 0, positions gain 0.5",
     ",y,x,mass,size,ecc,signal,raw_mass,ep,frame\n"
     "0,20.5,10.25,3.1,1.2,0.1,1.0,5.0,0.1,0\n"
     "1,30.0,40.0,2.0,1.1,0.2,1.0,4.0,0.1,0\n"
     "7,21.5,12.25,3.0,1.3,0.1,1.0,5.0,0.1,1\n",
     {},
     "0\t0\t10.75\t21\t0\t1\n1\t0\t40.5\t30.5\t0\t1\n7\t0\t12.75\t22\t0\t2\n",
     "1\t2\t0\t0\t0\n2\t1\t0\t0\t0\n", 0},
    {"TrackMate spot table in microns: three rows of titles and units, --pixel-size, ID and AREA, rows by track",
     "LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_Z,POSITION_T,FRAME,RADIUS,VISIBILITY,"
     "MANUAL_SPOT_COLOR,MEAN_INTENSITY_CH1,AREA\r\n"
     "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame,Radius,Visibility,Manual spot color,Mean intensity ch1,Area\r\n"
     "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame,R,Visibility,Spot color,Mean ch1,Area\r\n"
     ",,,(quality),(micron),(micron),(micron),(sec),,(micron),,,(counts),(micron^2)\r\n"
     "ID1001,1001,0,5.0,50.25,25.0,0.0,0.5,1,1.0,1,,120.0,2.0\r\n"
     "ID1000,1000,0,5.0,49.0,25.0,0.0,0.0,0,1.0,1,,118.5,1.5\r\n"
     "ID1003,1003,1,4.0,5.0,10.0,0.0,1.0,2,1.0,1,,99.0,2.25\r\n",
     {2.5e-7, 400, 200},  // 4 pixels a micron
     "1000\t24\t196.5\t100.5\t0\t1\n1001\t32\t201.5\t100.5\t0\t2\n1003\t36\t20.5\t40.5\t0\t3\n",
     "1\t1\t24\t24\t0.03\n2\t1\t32\t32\t0.04\n3\t1\t36\t36\t0.045\n", 0},
    {"ImageJ hyperstack Results: Frame before Slice (always 1), from 1, positions kept, an empty frame",
     " ,Area,X,Y,Ch,Slice,Frame\n1,12,5.5,6.5,1,1,1\n2,9,7,8,1,1,1\n3,10.4,6,7,1,1,3\n", {},
     "1\t12\t5.5\t6.5\t0\t1\n2\t9\t7\t8\t0\t1\n3\t10\t6\t7\t0\t3\n",
     "1\t2\t21\t10.5\t0\n2\t0\t0\t0\t0\n3\t1\t10.4\t10.4\t0\n", 1},
    {"ImageJ Results, tab separated, starting at slice 3: not padded",
     " \tArea\tX\tY\tSlice\n1\t3\t5.5\t6.5\t3\n2\t3\t7\t8\t5\n", {},
     "1\t3\t5.5\t6.5\t0\t1\n2\t3\t7\t8\t0\t3\n", "1\t1\t3\t3\t0\n2\t0\t0\t0\t0\n3\t1\t3\t3\t0\n", 3},
    {"Excel CSV UTF-8: a byte-order mark, LF line ends",
     "\xEF\xBB\xBF,y,x,mass,frame\n0,20.5,10.25,3.1,0\n1,30,40,2,1\n", {},
     "0\t0\t10.75\t21\t0\t1\n1\t0\t40.5\t30.5\t0\t2\n", "1\t1\t0\t0\t0\n2\t1\t0\t0\t0\n", 0},
    {"European spreadsheet: semicolons, decimal commas, CR LF",
     ";y;x;mass;frame\r\n0;20,5;10,25;3,1;0\r\n1;30;40;2;1\r\n", {},
     "0\t0\t10.75\t21\t0\t1\n1\t0\t40.5\t30.5\t0\t2\n", "1\t1\t0\t0\t0\n2\t1\t0\t0\t0\n", 0},
    {"CR-only line ends, frames from 100 with a gap",
     ",y,x,frame\r0,1,2,100\r1,3,4,102\r", {},
     "0\t0\t2.5\t1.5\t0\t1\n1\t0\t4.5\t3.5\t0\t3\n", "1\t1\t0\t0\t0\n2\t0\t0\t0\t0\n3\t1\t0\t0\t0\n", 100},
    {"quoted values, a separator and doubled quotes inside one, TrackMate in pixels",
     "\"LABEL\",\"ID\",\"TRACK_ID\",\"QUALITY\",\"POSITION_X\",\"POSITION_Y\",\"POSITION_Z\",\"POSITION_T\",\"FRAME\"\n"
     "\"Label\",\"Spot ID\",\"Track ID\",\"Quality\",\"X\",\"Y\",\"Z\",\"T\",\"Frame\"\n"
     "\"Label\",\"Spot ID\",\"Track ID\",\"Quality\",\"X\",\"Y\",\"Z\",\"T\",\"Frame\"\n"
     "\"\",\"\",\"\",\"(quality)\",\"(pixel)\",\"(pixel)\",\"(pixel)\",\"(sec)\",\"\"\n"
     "\"spot 7, \"\"left\"\"\",\"7\",\"0\",\"1.0\",\"3.5\",\"4.5\",\"0.0\",\"0.0\",\"4\"\n",
     {}, "7\t0\t4\t5\t0\t1\n", "1\t1\t0\t0\t0\n", 4},
};

// Each case must give the full centroid list, the full area table and the table frame that became
// run frame 1.
TEST(DetectionTable, TablesAsTheToolsWriteThem) {
  for (const TableCase& c : kTables) {
    const DetectionTable t = read_detection_table(c.table, "detections.csv", c.options);
    // The header is fixed, so a case only lists its data lines.
    EXPECT_EQ(centroid_list_of(t), std::string("Label\tArea\tX\tY\tAny\tFrame\n") + c.centroid_list) << c.name;
    EXPECT_EQ(area_table_of(t), std::string("Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n") + c.area_table)
        << c.name;
    EXPECT_EQ(t.first_frame, c.first_frame) << c.name;
  }
}

// In the trackpy report, table frames 100 to 399 map to run frames 1 to 300 with offset 99. The
// field is guessed from the largest positions: x 638.7 + 0.5 lies in pixel 639, giving 640 wide,
// and y 3 + 0.5 lies in pixel 3, giving 4 high.
TEST(DetectionTable, TheReportSaysHowToGoBack) {
  const DetectionTable tp = read_detection_table(",y,x,frame\n0,1,2,100\n1,3,638.7,399\n", "tp.csv");
  const std::string r = conversion_report(tp, "tp.csv");
  for (const char* text : {"Read 2 detection rows from tp.csv (trackpy columns)",
                           "frame counts from 0; frames 100 to 399 of the table are frames 1 to 300 of the run "
                           "(table frame = run frame + 99)",
                           "x and y in pixels, plus 0.5 pixel: the centroid list holds ImageJ's convention",
                           "labels: column 1 (unnamed)", "area: no area column",
                           "field: 640 x 4 pixels, guessed from the largest x and y (give the recording's with "
                           "--image-size WxH)"})
    EXPECT_NE(r.find(text), std::string::npos) << text << "\n" << r;
  // A pixel size of 0 with an image size of 640 x 480: ImageJ positions stay as they are, and the
  // report names --image-size as the field's source.
  const DetectionTable ij = read_detection_table(" ,Area,X,Y,Slice\n1,3,5,6,1\n", "ij.csv", {0.0, 640, 480});
  const std::string s = conversion_report(ij, "ij.csv");
  for (const char* text : {"Slice counts from 1; frames 1 to 1 of the table are frames 1 to 1 of the run (table frame "
                           "= run frame)",
                           "X and Y in pixels, as they are", "column Area gives",
                           "field: 640 x 480 pixels (--image-size)"})
    EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
}

// Each bad table must raise DetectionTableError whose message contains the expected text. Rows
// count the header as row 1, and blank lines also count (the short row after a blank line is row
// 4).
TEST(DetectionTable, RefusesWhatItCannotReadNamingTheRowAndColumn) {
  struct Refusal {
    const char* table;
    TableOptions options;
    const char* message;
  };
  // Positions in micron are valid TrackMate input but are refused without --pixel-size; the error
  // points at the unit row, row 4.
  const char* micron_table =
      "LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_Z,POSITION_T,FRAME\n"
      "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame\n"
      "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame\n"
      ",,,(quality),(micron),(micron),(micron),(sec),\n"
      "ID0,0,0,1.0,3.5,4.5,0.0,0.0,0\n";
  // The ranges these messages show: frame 0 to 10000000, Slice 1 to 10000000, labels within 32-bit
  // signed, areas 0 to 2147483647. A position outside --image-size is judged after the half-pixel
  // shift, so x 20 is 20.5.
  const Refusal refusals[] = {
      {"", {}, "detections.csv: no header row"},
      {"a,b,c\n1,2,3\n", {}, "detections.csv: row 1: the header names none of the position columns"},
      {"X,Y,frame\n1,2,3\n", {}, "row 1: columns X and Y (ImageJ Results) need a Frame or Slice column"},
      {",x,y,frame\n0,1,2,0\n1,oops,2,0\n", {}, "detections.csv: row 3, column x: not a number: 'oops'"},
      {micron_table, {},
       "row 4, column POSITION_X: positions in micron, not in pixels: give the size of one pixel in metres with "
       "--pixel-size"},
      {",x,y,frame\n,(furlong),(furlong),\n0,1,2,0\n", {}, "row 2, column x: positions in 'furlong', a unit"},
      {"x,y,frame\n1,2,1\n\n3,4\n", {}, "row 4, column frame: no value (the row ends after 2 values)"},
      {"x,y,frame\n1,2,1.5\n", {}, "row 2, column frame: not a whole number from 0 to 10000000: '1.5'"},
      {" ,X,Y,Slice\n1,1,2,0\n", {}, "row 2, column Slice: not a whole number from 1 to 10000000: '0'"},
      {"x,y,frame\n1,2,1\n1,2,99999999\n", {}, "row 3, column frame: not a whole number"},
      {"x,y,frame\n1,nan,1\n", {}, "row 2, column y: not a number: 'nan'"},
      {",y,x,frame\n1.5,1,2,0\n", {}, "row 2, column 1 (unnamed): not a whole number from -2147483648 to 2147483647"},
      {" ,Area,X,Y,Slice\n1,-3,1,2,1\n", {}, "row 2, column Area: not an area from 0 to 2147483647 pixels: '-3'"},
      {"x,y,frame\n20,2,1\n", {0.0, 10, 10}, "row 2, column x: at 20.5 pixels, outside the 10 pixels of --image-size"},
      {"x,y,frame\n\"1,2,1\n", {}, "detections.csv: row 2: a quoted value is not closed"},
      {"\xFF\xFEx\0", {}, "saved as UTF-16 text"},
      {"x,y,frame\n\n", {}, "detections.csv: no detection under the header"},
  };
  // A table that reads without throwing is a failure. An exception of another type escapes the
  // loop, and gtest reports it as a failure of the whole test.
  for (const Refusal& r : refusals) {
    try {
      read_detection_table(r.table, "detections.csv", r.options);
      // ADD_FAILURE records the failure and lets the remaining refusals still run.
      ADD_FAILURE() << "read: " << r.table;
    } catch (const DetectionTableError& e) {
      // A substring match, so each expected message only pins down the part that matters.
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
}

// --init builds a run directory with its folders, a README and the default template, then a run
// from its work folder succeeds. A second --init on the same name fails and leaves the existing
// file alone.
TEST(Init, ThenARunWorks) {
  RunDir scratch;
  // The process starts in the scratch root, so "fresh" is created there.
  const ProcessResult init = run_trajid_exe(scratch.root(), "--init fresh");
  ASSERT_EQ(init.status, 0) << init.err;
  const fs::path root = fs::path(scratch.root()) / "fresh";
  for (const char* dir : {"work", "trajectory_identification/input", "trajectory_identification/output/MTrackJ",
                          "trajectory_identification/output/debugging"})
    EXPECT_TRUE(fs::is_directory(root / dir)) << dir;
  EXPECT_NE(read_file((root / "README.txt").string()).find("trajid -C work --no-pause"), std::string::npos);
  const fs::path input = root / "trajectory_identification" / "input";
  const std::string params = read_file((input / kParamName).string());
  // Without --from-csv, the parameter file is exactly the unfitted template.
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
  // -C points the run at the work folder, as the README instructs.
  const ProcessResult run = run_trajid_exe(scratch.root(), "-C fresh/work --no-pause");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string averages =
      read_file((root / "trajectory_identification/output/average_speed_and_angle_by_trajectory.txt").string());
  // At least two lines plus one per particle for the 8 particles.
  EXPECT_GE(lines_of(averages).size(), 2u + 8u);

  // a second --init leaves what is there
  const ProcessResult again = run_trajid_exe(scratch.root(), "--init fresh");
  // Status 1, and the parameter file still holds what the first --init wrote.
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(read_file((input / kParamName).string()), params);
}

// The detections of a recording as trackpy writes them (frames from 0) and as TrackMate
// does (title and unit rows, further columns, frames from 0, rows by particle, its spot
// IDs the trackpy table's index).
std::string trackpy_table(const recording::Recording& rec) {
  // The index column is unnamed, y comes before x, and frames count from 0 as trackpy does. That
  // is why frame - 1; the mass and size values are constant filler.
  std::string t = ",y,x,mass,size,frame\n";
  int row = 0;
  for (const recording::Centroid& c : rec.centroids)
    t += std::to_string(row++) + "," + recording::decimal(c.y) + "," + recording::decimal(c.x) + ",12.5,1.2," +
         std::to_string(c.frame - 1) + "\n";
  return t;
}
// The rows are grouped by particle rather than by frame, so the reader has to reorder them.
// Centroids whose particle lies outside 1..particle_count are not written. Positions are in
// pixels, so no --pixel-size is needed, and every spot has area 6.6.
std::string trackmate_table(const recording::Recording& rec) {
  std::string t =
      "LABEL,ID,TRACK_ID,QUALITY,POSITION_X,POSITION_Y,POSITION_Z,POSITION_T,FRAME,AREA\n"
      "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame,Area\n"
      "Label,Spot ID,Track ID,Quality,X,Y,Z,T,Frame,Area\n"
      ",,,(quality),(pixel),(pixel),(pixel),(frame),,(pixel^2)\n";
  // the spot IDs are the trackpy table's index
  for (std::int32_t particle = 1; particle <= rec.particle_count; ++particle)
    for (std::size_t id = 0; id < rec.centroids.size(); ++id)
      if (const recording::Centroid& c = rec.centroids[id]; c.particle == particle)
        t += "ID" + std::to_string(id) + "," + std::to_string(id) + "," + std::to_string(particle) + ",3.0," +
             recording::decimal(c.x) +
             "," + recording::decimal(c.y) + ",0.0," + std::to_string(c.frame - 1) + ".0," +
             std::to_string(c.frame - 1) + ",6.6\n";
  return t;
}

// A table with the value in column k (from 0) of each tab-separated line under the header replaced.
std::string with_column(const std::string& text, std::size_t k, const std::string& value) {
  // Skips k tabs to find the start of column k, then replaces everything up to the next tab. In
  // the last column, find returns npos and the replacement runs to the end of the line. For
  // example, "0\t7\t..." with k = 1 and value "0" becomes "0\t0\t...".
  const std::vector<std::string> lines = lines_of(text);
  std::string out = lines.at(0) + "\n";
  // Iterates over copies of the data lines, so each replace works on its own string; the header at
  // index 0 is kept as it is.
  for (std::string line : std::vector<std::string>(lines.begin() + 1, lines.end())) {
    std::size_t b = 0;
    for (std::size_t i = 0; i < k; ++i) b = line.find('\t', b) + 1;
    out += line.replace(b, line.find('\t', b) - b, value) + "\n";
  }
  return out;
}

// The same 12-particle, 30-frame recording is written both as a trackpy table and as a TrackMate
// table. Each is turned into a run directory with --init --from-csv, and the two must agree except
// for the areas and must give the same run results. A small max_turn keeps the paths close to
// straight.
TEST(Init, FromCsvThenARunWorks) {
  recording::Options o = small_recording(12, 30);
  o.max_turn = 0.02;
  const recording::Recording rec = recording::generate(o);
  RunDir scratch;
  write_file(scratch.root() + "/tp.csv", trackpy_table(rec));
  write_file(scratch.root() + "/tm.csv", trackmate_table(rec));
  const ProcessResult tp = run_trajid_exe(scratch.root(), "--init tp --from-csv tp.csv");
  ASSERT_EQ(tp.status, 0) << tp.err;
  const std::string read =
      "Read " + std::to_string(rec.centroids.size()) + " detection rows from tp.csv (trackpy columns)";
  EXPECT_NE(tp.out.find(read), std::string::npos) << tp.out;
  EXPECT_NE(tp.out.find("frames 0 to 29 of the table are frames 1 to 30 of the run"), std::string::npos) << tp.out;
  const ProcessResult tm = run_trajid_exe(scratch.root(), "--init tm --from-csv tm.csv");
  ASSERT_EQ(tm.status, 0) << tm.err;

  const std::string in_tp = scratch.root() + "/tp/trajectory_identification/input/";
  const std::string in_tm = scratch.root() + "/tm/trajectory_identification/input/";
  // both tables hold the same detections: the same inputs (TrackMate's rows come in frame
  // order) but for the areas TrackMate's table has
  EXPECT_TRUE(read_file(in_tp + kParamName) == read_file(in_tm + kParamName));
  EXPECT_TRUE(read_file(in_tp + kListName) == with_column(read_file(in_tm + kListName), 1, "0"));
  EXPECT_TRUE(read_file(in_tp + kAreaName) ==
              with_column(with_column(read_file(in_tm + kAreaName), 2, "0"), 3, "0"));
  // TrackMate's first list row is spot 0 (the first centroid) with its 6.6 area rounded to 7,
  // showing that the rows were put back into frame order.
  EXPECT_EQ(lines_of(read_file(in_tm + kListName))[1].substr(0, 4), "0\t7\t");
  const std::vector<std::string> tm_area = lines_of(read_file(in_tm + kAreaName));
  char total[32];
  // Row 5 of the area table is frame 5: count x 6.6 printed with nine significant digits, average
  // 6.6, area fraction 0.
  std::snprintf(total, sizeof total, "%.9g", 6.6 * rec.count[5]);
  EXPECT_EQ(tm_area[5], "5\t" + std::to_string(rec.count[5]) + "\t" + total + "\t6.6\t0");

  // the centroid list holds the recording's centroids, frames from 1, positions half a pixel
  // on (the centre of the first pixel at 0.5), labels the table's index; the area table its counts
  const std::vector<std::string> list = lines_of(read_file(in_tp + kListName));
  // One header line plus one line per centroid, in the recording's order, so list line i + 1 is
  // centroid i.
  ASSERT_EQ(list.size(), rec.centroids.size() + 1);
  // Checks every seventh centroid.
  for (std::size_t i = 0; i < rec.centroids.size(); i += 7) {
    double x = 0, y = 0;
    int label = 0, frame = 0;
    // %*d skips the Area and Any columns; all four stored fields must be converted.
    ASSERT_EQ(std::sscanf(list[i + 1].c_str(), "%d %*d %lf %lf %*d %d", &label, &x, &y, &frame), 4);
    EXPECT_EQ(frame, rec.centroids[i].frame);
    EXPECT_NEAR(x, rec.centroids[i].x + 0.5, 1e-6);  // nine significant digits
    EXPECT_NEAR(y, rec.centroids[i].y + 0.5, 1e-6);
  }
  const std::vector<std::string> area = lines_of(read_file(in_tp + kAreaName));
  // A header plus one row for each of the 30 frames.
  ASSERT_EQ(area.size(), 31u);
  EXPECT_EQ(area[5], "5\t" + std::to_string(rec.count[5]) + "\t0\t0\t0");
  // the window and the field come from the data: the pixels the largest x and y lie in, and one
  double max_x = 0, max_y = 0;
  for (const recording::Centroid& c : rec.centroids) max_x = std::max(max_x, c.x), max_y = std::max(max_y, c.y);
  const std::vector<std::string> params = lines_of(read_file(in_tp + kParamName));
  EXPECT_EQ(params[2].substr(0, 4), "1 30");
  // After the half-pixel shift, the largest position lies in pixel floor(largest + 0.5), counted
  // from 0, so the field is one more. For example, 1000.3 gives 1001.
  auto field = [](double largest) { return std::to_string(static_cast<int>(std::floor(largest + 0.5)) + 1); };
  EXPECT_EQ(params[4].substr(0, params[4].find("  ")), field(max_x) + " " + field(max_y));

  // the search parameters are fitted to the motion as --suggest measures it there
  EXPECT_NE(tp.out.find("Values written into the parameter file:"), std::string::npos) << tp.out;
  const ProcessResult suggested = run_trajid_exe(scratch.root() + "/tp/work", "--suggest");
  ASSERT_EQ(suggested.status, 0) << suggested.err;
  for (const char* line : {"line 16  ", "line 18  ", "line 20  "}) {
    const std::size_t at = suggested.out.find(line), written = tp.out.find(line);
    ASSERT_NE(at, std::string::npos) << suggested.out;
    ASSERT_NE(written, std::string::npos) << tp.out;
    EXPECT_EQ(tp.out.substr(written, tp.out.find('\n', written) - written),
              suggested.out.substr(at, suggested.out.find('\n', at) - at));
  }
  EXPECT_NE(params[15], lines_of(ParameterTemplate().text())[15]);

  // the run reads both and finds the same trajectories
  const ProcessResult run = run_trajid_exe(scratch.root() + "/tp/work", "--no-pause");
  ASSERT_EQ(run.status, 0) << run.err;
  const ProcessResult run_tm = run_trajid_exe(scratch.root() + "/tm/work", "--no-pause");
  ASSERT_EQ(run_tm.status, 0) << run_tm.err;
  for (const char* report : {"average_speed_and_angle_by_trajectory.txt", "Particle_Relative_Concentration.txt"})
    EXPECT_TRUE(read_file(scratch.root() + "/tp/trajectory_identification/output/" + report) ==
                read_file(scratch.root() + "/tm/trajectory_identification/output/" + report))
        << report;
  EXPECT_GE(lines_of(read_file(scratch.root() + "/tp/trajectory_identification/output/"
                                                "average_speed_and_angle_by_trajectory.txt"))
                .size(),
            2u + 12u);
}

TEST(Init, TooFewChainsLeaveTheTemplatesSearchValues) {
  RunDir scratch;
  // Three detections in three frames give too few chains to measure any motion.
  write_file(scratch.root() + "/few.csv", ",y,x,frame\n0,10,10,0\n1,12,11,1\n2,14,12,2\n");
  const ProcessResult r = run_trajid_exe(scratch.root(), "--init few --from-csv few.csv --image-size 64x48 "
                                                         "--pixel-size 1e-5");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Too few chains to propose values"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The parameter file keeps the template's search values"), std::string::npos) << r.out;
  const std::vector<std::string> params =
      lines_of(read_file(scratch.root() + "/few/trajectory_identification/input/" + kParamName));
  const std::vector<std::string> plain = lines_of(ParameterTemplate().text());
  for (std::size_t i = 13; i < 27; ++i) {
    if (i == 22) continue;  // line 23 follows the window
    EXPECT_EQ(params[i], plain[i]) << "line " << i + 1;
  }
  // the field and its size in metres come from the options
  EXPECT_EQ(params[4].substr(0, 6), "64 48 ");
  // 64 pixels x 1e-5 m gives 0.00064 m; the 48-pixel height gives a value starting 0.00.
  EXPECT_EQ(params[5].substr(0, 12), "0.00064 0.00");
}

TEST(Init, RefusesATableItCannotReadAndCreatesNothing) {
  RunDir scratch;
  // The bad value is on row 4, counting the header as row 1.
  write_file(scratch.root() + "/bad.csv", "x,y,frame\n1,2,0\n3,4,1\n5,six,2\n");
  const ProcessResult r = run_trajid_exe(scratch.root(), "--init new --from-csv bad.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.csv: row 4, column y: not a number: 'six'"), std::string::npos) << r.err;
  // A refused table leaves no run directory behind.
  EXPECT_FALSE(fs::exists(scratch.root() + "/new"));
  // A missing file is reported with its name, and the command also fails with status 1.
  const ProcessResult missing = run_trajid_exe(scratch.root(), "--init new --from-csv none.csv");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open none.csv"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace trajid::test
