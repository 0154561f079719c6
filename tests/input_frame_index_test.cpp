/*
 * Checks the frame index built from a centroid list: for each frame, how many centroids it has and
 * the 1-based numbers of its first and last centroid, along with the debug trace, the
 * centroids-per-frame listing, lookups by frame and the memory a far frame number costs. Each case
 * builds a six-column list from frame numbers and runs the input phases in the run's order (size
 * the store, load the text, read the list, build the index) through InputPhases. The finished
 * index is then flattened into three vectors and compared whole.
 */
#include <gtest/gtest.h>

#include "input/centroid_list.h"
#include "input/frame_index.h"
#include "input_test_support.h"

namespace trajid {
namespace {

using test::InputPhases;

// A 6-column list with one centroid per frame number given.
std::string list_of_frames(const std::vector<int>& frames) {
  // The six header names match the default column count of six that InputPhases sets.
  std::string t = "Label Area X Y Slice Frame\n";
  int label = 1;
  // Labels count up from 1 in list order, so the list follows the given frame order; each row has
  // area 5, position (10.5, 20.5) and slice 0.
  for (int f : frames) t += std::to_string(label++) + " 5 10.5 20.5 0 " + std::to_string(f) + "\n";
  return t;
}

// Element t-1 of each vector holds frame t; the defaulted == lets one EXPECT_EQ compare all three
// columns.
struct Index {
  std::vector<int> count, first, last;
  bool operator==(const Index&) const = default;
};

Index index_of(const FrameIndex& st) {
  Index ix;
  // Runs up to hi() of the index, not the analysed frame count, so frames past the window are
  // included too: frame 7 appears when only 3 frames are analysed.
  for (std::int64_t t = 1; t <= st.number_of_centroids_in_frame.hi(); ++t) {
    ix.count.push_back(st.number_of_centroids_in_frame(t));
    ix.first.push_back(st.first_centroid_in_frame(t));
    ix.last.push_back(st.last_centroid_in_frame(t));
  }
  return ix;
}

// gtest finds this PrintTo by argument-dependent lookup and prints a failing Index as three
// bracketed rows: counts, firsts, lasts.
void PrintTo(const Index& ix, std::ostream* os) {
  for (const auto* col : {&ix.count, &ix.first, &ix.last}) {
    *os << "[";
    for (int v : *col) *os << " " << v;
    *os << " ]";
  }
}

// Loads the list and builds the index, as the run does.
void build(InputPhases& p, const std::vector<int>& frames) {
  // Sizing comes first because it reads the parameters as they stand, and the list is then read
  // into the store it sets up.
  p.allocate();
  p.centroid_list(list_of_frames(frames));
  p.read_centroid_list();
  p.build_frame_index();
}

TEST(FrameIndex, GapAndLastFrameWithTraces) {
  InputPhases p(4, /*debugging=*/1);
  // Worked case: frames 1,1,2,2,2,4 give counts 2,3,0,1, first centroids 1,3,0,6 and last
  // centroids 2,5,0,6; the empty frame 3 has 0 for both.
  build(p, {1, 1, 2, 2, 2, 4});
  EXPECT_EQ(index_of(p.data().frames), (Index{{2, 3, 0, 1}, {1, 3, 0, 6}, {2, 5, 0, 6}}));
  EXPECT_EQ(p.data().centroids.frame_of_centroid(0), 1);
  EXPECT_EQ(p.output(kFrameIndexTrace),
            "Starting into centroid loop  frame_number=      1  centroid_counter=      1\n"
            "Still in frame       1 for centroid       1\n"
            "Still in frame       1 for centroid       2\n"
            "\n"
            "At the first centroid of frame       2 which is       3 so the first centroid of frame      1 is       1"
            "  and the last centroid is       2\n"
            "first_centroid_in_frame just changed to       3 at frame       2 centroid_counter=      3\n"
            "Still in frame       2 for centroid       4\n"
            "Still in frame       2 for centroid       5\n"
            "Into Case1 because no centroids in frame_number       2  has        1 consecutive frames with no centroids\n"
            "Frame       2 has no centroids\n"
            "Frame       6 has no centroids\n"
            "frame       1 first_centroid_in_frame(    1)=      1  last_centroid_in_frame(    1)=      2\n"
            "frame       2 first_centroid_in_frame(    2)=      3  last_centroid_in_frame(    2)=      5\n"
            "frame       3 first_centroid_in_frame(    3)=      0  last_centroid_in_frame(    3)=      0\n"
            "frame       4 first_centroid_in_frame(    4)=      6  last_centroid_in_frame(    4)=      6\n");
  // Each listing row holds frame, count, first and last, so the empty frame 3 reads " 3 0 0 0".
  p.write_centroids_per_frame();
  EXPECT_EQ(p.output(kCentroidsPerFrame), " 1 2 1 2\n 2 3 3 5\n 3 0 0 0\n 4 1 6 6\n");
}

TEST(FrameIndex, ListStartingAfterFrameOne) {
  InputPhases p(5, /*debugging=*/1);
  build(p, {3, 3, 4});
  // frames 1 and 2 hold nothing, as any gap; frame 5 follows the last centroid
  EXPECT_EQ(index_of(p.data().frames), (Index{{0, 0, 2, 1, 0}, {0, 0, 1, 3, 0}, {0, 0, 2, 3, 0}}));
  EXPECT_EQ(p.data().centroids.frame_of_centroid(0), 0);
  EXPECT_EQ(p.output(kFrameIndexTrace),
            "Starting into centroid loop  frame_number=      1  centroid_counter=      1\n"
            "Into Case1 because no centroids in frame_number       1  has        2 consecutive frames with no centroids\n"
            "Frame       1 has no centroids\n"
            "Frame       1 has no centroids\n"
            "Still in frame       3 for centroid       2\n"
            "\n"
            "At the first centroid of frame       4 which is       3 so the first centroid of frame      3 is       1"
            "  and the last centroid is       2\n"
            "first_centroid_in_frame just changed to       3 at frame       4 centroid_counter=      3\n"
            "At last centroid of centroid list for frame       4 which is       3\n"
            "frame       1 first_centroid_in_frame(    1)=      0  last_centroid_in_frame(    1)=      0\n"
            "frame       2 first_centroid_in_frame(    2)=      0  last_centroid_in_frame(    2)=      0\n"
            "frame       3 first_centroid_in_frame(    3)=      1  last_centroid_in_frame(    3)=      2\n"
            "frame       4 first_centroid_in_frame(    4)=      3  last_centroid_in_frame(    4)=      3\n");
}

TEST(FrameIndex, ShortLists) {
  struct Case {
    std::vector<int> frames;
    std::int32_t analysed;
    Index index;
    std::vector<std::string> trace;
  };
  const std::string t1 = "Starting into centroid loop  frame_number=      1  centroid_counter=      1";
  // With an empty list, frame 1 keeps first 1 and last 0. A first above its last gives a count of
  // 0, unlike a gap frame, which has 0 for both.
  const Case cases[] = {
      {{}, 3, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
       {t1, "frame       1 first_centroid_in_frame(    1)=      1  last_centroid_in_frame(    1)=      0"}},
      // no analysed frames: the index still holds frame 1
      {{}, 0, {{0}, {1}, {0}},
       {t1, "frame       1 first_centroid_in_frame(    1)=      1  last_centroid_in_frame(    1)=      0"}},
      {{1}, 2, {{1, 0}, {1, 0}, {1, 0}},
       {t1, "Still in frame       1 for centroid       1",
        "At last centroid of centroid list for frame       1 which is       1",
        "frame       1 first_centroid_in_frame(    1)=      1  last_centroid_in_frame(    1)=      1"}},
      // the only centroid opens frame 2 after the gap of frame 1
      {{2}, 2, {{0, 1}, {0, 1}, {0, 1}},
       {t1, "Into Case1 because no centroids in frame_number       1  has        1 consecutive frames with no centroids",
        "Frame       1 has no centroids", "Frame       1 has no centroids",
        "frame       1 first_centroid_in_frame(    1)=      0  last_centroid_in_frame(    1)=      0",
        "frame       2 first_centroid_in_frame(    2)=      1  last_centroid_in_frame(    2)=      1"}},
  };
  for (const Case& c : cases) {
    InputPhases p(c.analysed, /*debugging=*/1);
    build(p, c.frames);
    // The loop has no SCOPED_TRACE, so the message names the case by its centroid count and
    // analysed frame count.
    EXPECT_EQ(index_of(p.data().frames), c.index) << c.frames.size() << " centroids, " << c.analysed << " frames";
    EXPECT_EQ(test::lines_of(p.output(kFrameIndexTrace)), c.trace);
  }
}

TEST(FrameIndex, FramesBeyondTheAnalysedWindow) {
  InputPhases p(3);
  build(p, {1, 2, 2, 7});
  const FrameIndex& st = p.data().frames;
  // Frames 1,2,2,7 with 3 analysed: the index still runs to frame 7, and frames 3 to 6 are zero.
  EXPECT_EQ(index_of(st), (Index{{1, 2, 0, 0, 0, 0, 1}, {1, 2, 0, 0, 0, 0, 4}, {1, 3, 0, 0, 0, 0, 4}}));

  struct Range {
    std::int64_t frame;
    std::int32_t first, last;
    bool empty;
  };
  // Gap frames, frame 8 past the last centroid, frame 0 and the negative frame all give an empty
  // range. Their expected first and last of 0 and -1 are never checked, because the loop compares
  // bounds only for non-empty ranges.
  for (const Range& r : {Range{1, 1, 1, false}, Range{2, 2, 3, false}, Range{3, 0, -1, true}, Range{7, 4, 4, false},
                         Range{8, 0, -1, true}, Range{0, 0, -1, true}, Range{-5, 0, -1, true}}) {
    const FrameRange got = st.range(r.frame);
    EXPECT_EQ(got.empty(), r.empty) << "frame " << r.frame;
    if (!r.empty) {
      EXPECT_EQ(got.first, r.first) << "frame " << r.frame;
      EXPECT_EQ(got.last, r.last) << "frame " << r.frame;
    }
  }

  // debugging off: no trace; the listing covers the analysed frames only
  EXPECT_EQ(p.output(kFrameIndexTrace), "");
  // The listing stops at the analysed frame count of 3, even though the index reaches frame 7.
  p.write_centroids_per_frame();
  EXPECT_EQ(p.output(kCentroidsPerFrame), " 1 1 1 1\n 2 2 2 3\n 3 0 0 0\n");
}

}  // namespace
}  // namespace trajid

namespace trajid {
namespace {

TEST(FrameIndex, FarFrameNumberCostsNoMemory) {
  // The index reaches the highest frame of the list; frames without centroids must not
  // take memory, or a single stray frame number exhausts the machine.
  test::RunDir dir;
  test::ParamText par;
  // The window covers frames 1 to 3; the six centroids in those frames form two particles moving 4
  // pixels a frame.
  par.window = "1 3";
  dir.write_input(test::kParamName, par.text());
  dir.write_input(test::kListName,
                  "Label Area X Y Slice Frame\n"
                  "1 5 100 100 0 1\n2 5 300 300 0 1\n3 5 104 100 0 2\n4 5 304 300 0 2\n"
                  "5 5 108 100 0 3\n6 5 308 300 0 3\n7 5 50 50 0 300000000\n");
  // There is one area row for each analysed slice, 1 to 3, with a count of 2 that matches the two
  // centroids per frame.
  dir.write_input(test::kAreaName, "Slice Count\n1 2 1 1 1\n2 2 1 1 1\n3 2 1 1 1\n");
  const test::MeasuredRun m = test::run_trajid_exe_measured(dir.workdir());
  ASSERT_EQ(m.result.status, 0) << m.result.err;
  // The run must stay under 400 MiB of peak memory while still finishing with status 0.
  EXPECT_LT(m.peak_kb, 400L * 1024);  // the index of 300,000,000 frames alone would take 3.6 GB
  EXPECT_NE(dir.read_output("average_speed_and_angle_by_trajectory.txt").find("      2            1"), std::string::npos);
}

}  // namespace
}  // namespace trajid
