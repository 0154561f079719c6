#include <gtest/gtest.h>

#include "data/input_writer.h"
#include "input/centroid_list.h"
#include "input_test_support.h"

namespace trajid {
namespace {

using test::InputPhases;
using test::lines_of;

struct Loaded {
  std::int32_t label;
  float x, y;
  std::int32_t frame;
};

void expect_loaded(const RunData& data, std::int32_t total, const std::vector<Loaded>& want, const std::string& what) {
  const CentroidTable& st = data.centroids;
  ASSERT_EQ(static_cast<std::size_t>(total), want.size()) << what;
  for (std::int32_t i = 1; i <= total; ++i) {
    const Loaded& w = want[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(st.centroid_label(i), w.label) << what << ", centroid " << i;
    EXPECT_EQ(st.x(i), w.x) << what << ", centroid " << i;
    EXPECT_EQ(st.y(i), w.y) << what << ", centroid " << i;
    EXPECT_EQ(st.frame_of_centroid(i), w.frame) << what << ", centroid " << i;
    EXPECT_EQ(data.status.status_centroid(i), STATUS_FREE) << what << ", centroid " << i;
  }
}

TEST(CentroidList, LayoutsAndLineForms) {
  struct Case {
    std::int32_t columns;
    std::string list;
  };
  const Case cases[] = {
      // columns 2 and 5 may hold anything; commas, tabs, CR LF line ends and trailing text
      {6, "Label Area X Y Slice Frame\n7 99 1.5 2.5 -4 1\n8,98,\t3.5, 4.5 -5 2 trailing words\n"},
      {6, "Label Area X Y Slice Frame\r\n7 99 1.5 2.5 -4 1\r\n8 98 3.5 4.5 -5 2\r\n"},
      // carriage returns alone end lines too
      {6, "Label Area X Y Slice Frame\r7 99 1.5 2.5 -4 1\r8 98 3.5 4.5 -5 2\r"},
      {5, "Label Area X Y Frame\r7 99\r1.5 2.5\r\n1\n8 98 3.5 4.5 2"},
      // every value other than 5 means six columns
      {7, "Label Area X Y Slice Frame\n7 99 1.5 2.5 -4 1\n8 98 3.5 4.5 -5 2\n"},
      {5, "Label Area X Y Frame\n7 99 1.5 2.5 1\n8 98 3.5 4.5 2\n"},
      // a data line split over two lines is one centroid in both passes; no line feed at the end
      {6, "Label Area X Y Slice Frame\n7 99 1.5\n   2.5 -4 1\n8 98 3.5 4.5 -5 2"},
      {5, "Label Area X Y Frame\n7 99\n1.5 2.5\n1\n8 98 3.5 4.5 2\n"},
  };
  for (const Case& c : cases) {
    InputPhases p(2, 0, c.columns);
    p.allocate();
    p.centroid_list(c.list);
    p.read_centroid_list();
    expect_loaded(p.data(), p.data().centroids.total_no_centroids, {{7, 1.5f, 2.5f, 1}, {8, 3.5f, 4.5f, 2}}, c.list);
  }
}

// What --init and the recording generator write, the run reads back, in every layout.
TEST(CentroidList, WhatTheInputWriterWritesReadsBack) {
  const InputStyle styles[] = {
      {{std::chars_format::general, 9}, {std::chars_format::general, 9}, {std::chars_format::general, 9}, {"A", "B"}},
      {{std::chars_format::fixed, 3}, {std::chars_format::fixed, 3}, {std::chars_format::fixed, 4}, {"A", "B"}},
  };
  for (const CentroidLayout& layout : kCentroidLayouts)
    for (const InputStyle& style : styles) {
      const InputWriter writer(layout, style);
      std::string list;
      writer.centroid_header(list);
      writer.centroid_line(list, {7, 1.5, 99.25, 1, 20, -3});
      writer.centroid_line(list, {8, 0.125, 4.5, 2, 21, 0});
      InputPhases p(2, 0, layout.columns);
      p.allocate();
      p.centroid_list(list);
      p.read_centroid_list();
      expect_loaded(p.data(), p.data().centroids.total_no_centroids, {{7, 1.5f, 99.25f, 1}, {8, 0.125f, 4.5f, 2}},
                    list);
    }
}

TEST(CentroidList, ConsoleLinesAndAListHoldingOnlyItsHeader) {
  for (const std::string list : {"Label X Y\n", "Label X Y"}) {
    InputPhases p(12);
    p.allocate();
    p.centroid_list(list);
    p.read_centroid_list();
    EXPECT_EQ(p.data().centroids.total_no_centroids, 0);
    EXPECT_EQ(p.console(),
              " Counting total_no_centroids in the number_of_frames_to_analyze, which is: 12   frames\n"
              " ******************\n"
              " Number of frames to be analyzed is 12\n"
              " The total number of centroids is in all frames is 0\n"
              " ******************\n"
              " Finished reading the centroid file;\n");
  }
}

TEST(CentroidList, EchoRowsOfBothLayouts) {
  {
    InputPhases p(2, /*debugging=*/1, 6);
    p.allocate();
    p.centroid_list("Label Area X Y Slice Frame\n7 99 1.5 2.25 -4 1\n1234567 98 -31.25 4.5 -5 12\n");
    p.read_centroid_list();
    // frame, frame, y, y, frame as a real, frame, count: the last integer and real columns
    EXPECT_EQ(p.output(kCentroidCountingEcho),
              "       1" "    " "       1" "    " "       2.250" "    " "       2.250" "    " "       1.000"
              "     " "       1" "     " "       1\n"
              "      12" "    " "      12" "    " "       4.500" "    " "       4.500" "    " "      12.000"
              "     " "      12" "     " "       2\n");
    // label, column 5, x, y, column 5, frame
    EXPECT_EQ(p.output(kCentroidEcho),
              "       7" "  " "   -4" "  " "    1.5" "  " "    2.2" " " "   -4" " " "        1\n"
              " 1234567" "  " "   -5" "  " "  -31.2" "  " "    4.5" " " "   -5" " " "       12\n");
  }
  {
    InputPhases p(2, /*debugging=*/1, 5);
    p.allocate();
    p.centroid_list("Label Area X Y Frame\n7 99 1.5 2.25 1\n8 98 3.5 4.5 12\n");
    p.read_centroid_list();
    EXPECT_EQ(p.output(kCentroidCountingEcho),
              "       1" "    " "       1" "    " "       2.250" "    " "       2.250" "    " "       1.000"
              "     " "       1\n"
              "      12" "    " "      12" "    " "       4.500" "    " "       4.500" "    " "      12.000"
              "     " "       2\n");
    // label, column 2, x, y, frame
    EXPECT_EQ(p.output(kCentroidEcho),
              "       7" "  " "   99" "  " "    1.5" "   " "    2.2" " " "       1\n"
              "       8" "  " "   98" "  " "    3.5" "   " "    4.5" " " "      12\n");
  }
}

TEST(CentroidList, ErrorsEndTheRun) {
  const std::string head = "Label Area X Y Slice Frame\n";
  struct Case {
    std::string list;
    std::string total_centroids;
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {head + "1 0 1 1 0 1\n2 0 1 1 0 1\n3 0 1 1 0 2\n", "2",
       {"3 data lines", "TOTAL_NUMBER_OF_CENTROIDS = 2"}},
      // data line 2 starts on line 3 and goes on over line 4
      {head + "1 0 1 1 0 2\n2 0 1\n 1 0 1\n", "100", {"line 3 ", "data line 2", "frame number 1", "frame number 2"}},
      {head + "1 0 1 1 0 0\n", "100", {"line 2 ", "frame number 0", "below 1"}},
      {head + "1 0 1 1 0 1\n\n", "100", {"ends with an empty line", "line 3"}},
      {head + "1 0 1 1 0 1\n  \n\n", "100", {"ends with an empty line", "line 3"}},
      {head + "1 0 1 1 0 1\n2 0 1\n", "100", {"end of file in the middle of data line 2", "line 3", "6 values"}},
      {head + "1 0 x 1 0 1\n", "100", {"line 2", "\"x\"", "data line 1"}},
      {head + "1 0 1 1 0 1.5\n", "100", {"line 2", "\"1.5\"", "data line 1"}},
      // a bad token is shown short and with its control bytes escaped
      {head + "1 0 " + std::string("x\0\x1b[2J", 6) + " 1 0 1\n", "100", {"line 2", "\"x\\x00\\x1b[2J\""}},
      {head + "1 0 1 1 0 1\n2 0 1 1 0 " + std::string(10'000'000, '9') + "\n", "100",
       {"line 3", "\"" + std::string(40, '9') + "...\" (10000000 characters)", "data line 2"}},
      {"", "100", {"empty"}},
      // a list read in one pass reports its faults in the order of a counting pass and a
      // loading pass: an unreadable line, then too many lines, then the frame order
      {head + "1 0 1 1 0 2\n2 0 1 1 0 1\n3 0 x 1 0 2\n", "100", {"line 4", "\"x\"", "data line 3"}},
      {head + "1 0 1 1 0 2\n2 0 1 1 0 1\n3 0 1 1 0 2\n", "2", {"3 data lines", "TOTAL_NUMBER_OF_CENTROIDS = 2"}},
      {head + "1 0 1 1 0 2\n2 0 1 1 0 1\n3 0 1 1 0 0\n", "100", {"line 3 ", "data line 2", "frame number 1"}},
      {head + "1 0 1 1 0 1\n2 0 1 1 0 1\n3 0 1 1 0 2\n4 0 1 1 0 1\n", "3", {"4 data lines"}},
  };
  for (const Case& c : cases) {
    std::string first_message;
    // with the debugging echoes the list is read in two passes, otherwise in one
    for (const char* debugging : {"1", "0"}) {
      test::ParamText par;
      par.window = "1 2";
      par.total_centroids = c.total_centroids;
      par.debugging = debugging;
      test::WholeRun run(par, c.list, "Slice Count\n1 1 1 1 1\n2 1 1 1 1\n");
      const std::string what = c.list.substr(0, 100) + " (debugging " + debugging + ")";
      EXPECT_EQ(run.result.status, 1) << what;
      EXPECT_LT(run.result.err.find('\n'), 400u);  // the message; then where the outputs were left
      EXPECT_NE(run.result.err.find("Centroid_input_for_Traj_Ident.txt"), std::string::npos) << run.result.err;
      for (const std::string& part : c.message)
        EXPECT_NE(run.result.err.find(part), std::string::npos) << "missing \"" << part << "\" in " << run.result.err;
      EXPECT_EQ(run.result.out.find("Finished reading the centroid file;"), std::string::npos);
      const std::string message = run.result.err.substr(0, run.result.err.find('\n'));
      if (first_message.empty()) first_message = message;
      EXPECT_EQ(message, first_message) << what;
    }
  }
}

TEST(CentroidList, TooManyDataLinesStopBeforeLoading) {
  test::ParamText par;
  par.window = "1 1";
  par.total_centroids = "2";
  par.debugging = "1";
  test::WholeRun run(par, "Label Area X Y Slice Frame\n1 0 1 1 0 1\n2 0 1 1 0 1\n3 0 1 1 0 1\n",
                     "Slice Count\n1 1 1 1 1\n");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.out.find(" The total number of centroids is in all frames is 3\n"), std::string::npos);
  // what the run wrote before it stopped, left under the temporary names
  EXPECT_EQ(
      lines_of(run.dir.read_output("debugging/debug_centroids_as_read_from_Centroid_input_for_Traj_Ident.txt.partial"))
          .size(),
      3u);
  EXPECT_EQ(run.dir.read_output("debugging/centroid_list_check.txt.partial"), "");
}

}  // namespace
}  // namespace trajid
