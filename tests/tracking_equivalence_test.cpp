// The indexed candidate scan must give the same run, byte for byte, as the literal scan
// that tests every centroid of a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "test_support.h"
#include "tools/recording_generator.h"
#include "tracking/candidate_scan.h"
#include "tracking_harness.h"

namespace trajid {
namespace {

namespace fs = std::filesystem;

// Every output file, with the processor times of the recorded-screen file blanked out.
std::map<std::string, std::string> outputs(const test::RunDir& dir) {
  // Keys are paths relative to the output directory, such as MTrackJ/... and debugging/..., so the
  // two runs' files can be matched by name.
  std::map<std::string, std::string> files;
  const fs::path root = fs::path(dir.root()) / "trajectory_identification" / "output";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string text = test::read_file(entry.path().string());
    const std::string name = entry.path().filename().string();
    // Only these two files get masked: everything from "time=" or "started at" to the end of a
    // line is cut, and a line starting with "Analyzed" is cut down to that word.
    if (name == "recorded_screen_out.txt" || name == "record_of_exogenous_input_parameters.txt") {
      std::string masked;
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t time = line.find("time=");
        if (time == std::string::npos) time = line.find("started at");
        if (time != std::string::npos) line.resize(time);
        if (line.rfind("Analyzed", 0) == 0) line = "Analyzed";
        masked += line + "\n";
        // Each masked line ends with a line feed, even a last line that had none.
        start = end + 1;
      }
      text = masked;
    }
    files[fs::relative(entry.path(), root).string()] = text;
  }
  return files;
}

// Checks the scan in both modes against the same two-centroid frame layout.
TEST(CandidateScan, OffersOnlyTheCentroidsOfTheFrame) {
  // one centroid in each of frames 3 and 4, a pixel apart: a disc around either finds
  // only the one of the frame asked for, with the indexed scan as with the literal one
  for (const bool literal : {false, true}) {
    test::TrackingHarness h;
    h.literal_scan = literal;
    h.load({{10, 10, 3}, {11, 10, 4}}, 4);
    // Shows that the harness flag reaches the scan before the scan is tested.
    ASSERT_EQ(h.search().scan.literal(), literal);
    const Disc disc{{10, 10}, 5.0f};
    std::vector<std::int32_t> found;
    h.search().scan.candidates(3, 1, {&disc, 1}, found);
    // Centroids are numbered from 1 in load order, so the frame 3 centroid is 1 and the frame 4
    // centroid is 2.
    EXPECT_EQ(found, std::vector<std::int32_t>{1}) << (literal ? "literal" : "indexed");
    h.search().scan.candidates(4, 1, {&disc, 1}, found);
    EXPECT_EQ(found, std::vector<std::int32_t>{2}) << (literal ? "literal" : "indexed");
  }
}

struct Case {
  const char* name;
  recording::Options options;
  // Parameter names and values that overwrite those ParameterFile::for_recording derives from the
  // recording.
  std::vector<std::pair<const char*, const char*>> params;
};

// Each case writes the same recording and parameters into two fresh run directories and runs one
// with literal_scan true and one with it false. Every output file must then match after masking.
TEST(CandidateScanEquivalence, IndexedScanGivesTheLiteralRun) {
  auto opts = [](int particles, int frames, double miss, double noise, double turn, double crowding, int columns,
                 std::uint32_t seed) {
    recording::Options o;
    o.particles = particles;
    o.frames = frames;
    o.min_speed = 2.0;
    o.max_speed = 9.0;
    o.miss_probability = miss;
    o.noise = noise;
    o.max_turn = turn;
    o.crowding = crowding;
    o.columns = columns;
    o.seed = seed;
    return o;
  };
  auto cluttered = [](recording::Options o, int clutter) {
    o.clutter = clutter;
    return o;
  };
  const std::vector<Case> cases = {
      {"gaps and noise", opts(40, 30, 0.1, 0.3, 0.0, 1.0, 6, 11), {}},
      {"sparse, clutter", cluttered(opts(8, 40, 0.01, 0.2, 0.02, 1.0, 6, 15), 2), {}},
      {"dense, clutter", cluttered(opts(400, 12, 0.01, 0.2, 0.02, 1.0, 6, 16), 5), {}},
      {"crowding, concentration reduction",
       opts(60, 24, 0.05, 0.2, 0.02, 4.0, 6, 12),
       {{"decrease_DSA_with_particle_concentration", "1"}, {"reduction_in_search_parameters_at_max_conc", "0.8"}}},
      {"direction criteria",
       opts(40, 24, 0.1, 0.2, 0.0, 1.0, 6, 13),
       {{"use_additional_exogenous_criteria_for_real_trajs", "Yes"}, {"max_distance_between_cent_of_a_traj", "40"}}},
      {"many levels, slow particles, level lengths",
       opts(50, 30, 0.1, 0.5, 0.05, 2.0, 5, 14),
       {{"no_increments", "6"},
        {"exp_search", "2"},
        {"distance_to_detect_very_slow_particles", "2.5"},
        {"min_traj_length_start", "3"},
        {"min_traj_length_end", "6"},
        {"max_traj_length_start", "40"},
        {"max_traj_length_end", "12"},
        {"max_no_of_cand_traj_allowed", "3"}}},
      // the trace of a debugging run lists every centroid tested, so the run scans literally
      {"debugging", cluttered(opts(20, 12, 0.1, 0.2, 0.02, 1.0, 6, 17), 3), {{"debugging", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const recording::Recording rec = recording::generate(c.options);
    recording::ParameterFile params = recording::ParameterFile::for_recording(rec);
    for (const auto& [name, value] : c.params) params.set(name, value);
    test::RunDir literal_dir, indexed_dir;
    // Identical inputs in separate directories mean any difference between the two runs comes from
    // the scan alone.
    recording::write_run_directory(literal_dir.root(), rec, params);
    recording::write_run_directory(indexed_dir.root(), rec, params);
    const test::ProcessResult literal = test::run_in_process(literal_dir.workdir(), true);
    const test::ProcessResult indexed = test::run_in_process(indexed_dir.workdir(), false);
    // On failure the captured error message is printed.
    ASSERT_EQ(literal.status, 0) << literal.err;
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    const auto want = outputs(literal_dir);
    const auto got = outputs(indexed_dir);
    // The literal run must produce exactly this many output files, and each one is then looked up
    // in the indexed run's files.
    ASSERT_EQ(want.size(), 43u - 3u);
    for (const auto& [name, text] : want) {
      // at() throws if the indexed run did not produce a file that the literal run did.
      const std::string& other = got.at(name);
      if (other == text) continue;
      // the first line that differs, not two whole files
      std::size_t pos = 0;
      while (pos < text.size() && pos < other.size() && text[pos] == other[pos]) ++pos;
      // from is the start of the line holding the first differing byte, and each side is printed
      // from there to its next line feed.
      const std::size_t from = text.rfind('\n', pos) == std::string::npos ? 0 : text.rfind('\n', pos) + 1;
      ADD_FAILURE() << name << " differs at byte " << pos << ":\n literal: " << text.substr(from, text.find('\n', pos) - from)
                    << "\n indexed: " << other.substr(from, other.find('\n', pos) - from);
    }
    // the case must exercise the search: real trajectories with imaginary points among them
    const std::string& raw = want.at("raw_data_by_trajectory_for_post_processing.txt");
    // A small raw trajectory file would mean the case found almost nothing, so matching outputs
    // would prove little.
    EXPECT_GT(raw.size(), 1000u);
  }
}

}  // namespace
}  // namespace trajid
