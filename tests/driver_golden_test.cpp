// Golden outputs: whole runs on a few generated recordings, each one exercising a path of
// its own. Every output file of the run and the console output (processor times masked)
// must have the SHA-256 recorded in tests/data/golden/outputs.tsv, so that any change in
// what the program writes shows up here, naming the recording and the files that changed.
// The input files are recorded too: when they differ, the recording generator changed.
// The recorded outputs themselves are kept beside the table (golden/RECORDING/FILE, times
// masked), so that a failure shows the first line that differs.
//
// When a change alters the outputs on purpose, record the table and the files again and
// commit them:
//   TRAJID_RECORD_GOLDEN=1 build/tests/trajid_tests --gtest_filter='GoldenOutputs.*'
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_scenario.h"

namespace trajid::test {
namespace {

const char kTable[] = "golden/outputs.tsv";
const char kConsole[] = "console";

std::string sha256(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), md, &size, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256");
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", md[i]);
    hex += byte;
  }
  return hex;
}

struct GoldenCase {
  const char* name;
  recording::Options options;
  std::function<void(Scenario&)> prepare;  // changes the recording and parameters before write()
  std::function<void(Scenario&)> alter;    // changes the written input files
};

recording::Options options(std::int32_t particles, std::int32_t frames, std::uint32_t seed,
                           const std::function<void(recording::Options&)>& change = {}) {
  recording::Options o;
  o.particles = particles;
  o.frames = frames;
  o.seed = seed;
  o.max_turn = 0.03;
  o.noise = 0.2;
  if (change) change(o);
  return o;
}

// Every particle heads right (a track going left is mirrored) at a shallow angle (its
// offsets in y from its first position shrink to a tenth), so that the direction criteria
// have many steps near their bounds to decide on.
void head_right(recording::Recording& rec) {
  std::map<std::int32_t, recording::Centroid> first, last;  // of each particle
  for (const recording::Centroid& c : rec.centroids) {
    first.try_emplace(c.particle, c);
    last.insert_or_assign(c.particle, c);
  }
  for (recording::Centroid& c : rec.centroids) {
    const recording::Centroid& start = first.at(c.particle);
    if (last.at(c.particle).x < start.x) c.x = rec.options.width - 0.001 - c.x;
    c.y = start.y + (c.y - start.y) / 10;
  }
  // back into image scan order within each frame
  std::stable_sort(rec.centroids.begin(), rec.centroids.end(),
                   [](const recording::Centroid& a, const recording::Centroid& b) {
                     return a.frame != b.frame ? a.frame < b.frame : a.y != b.y ? a.y < b.y : a.x < b.x;
                   });
}

const std::vector<GoldenCase>& golden_cases() {
  static const std::vector<GoldenCase> cases = {
      {"dense",
       options(40, 60, 3, [](recording::Options& o) { o.crowding = 3.0; }),
       [](Scenario& s) {
         s.params.set("decrease_DSA_with_particle_concentration", "1");
         s.params.set("reduction_in_search_parameters_at_max_conc", "0.7");
       },
       {}},
      // the list starts at frame 9, the window at frame 10
      {"gaps",
       options(40, 70, 5, [](recording::Options& o) { o.miss_probability = 0.15; }),
       [](Scenario& s) {
         std::erase_if(s.rec.centroids, [](const recording::Centroid& c) { return c.frame < 9; });
         for (std::size_t f = 1; f < 9; ++f) s.rec.count[f] = 0;
         s.params = recording::ParameterFile::for_recording(s.rec);
         s.params.set("starting_frame", "10");
         s.params.set("number_of_frames_to_analyze", "55");
       },
       {}},
      {"direction criteria",
       options(40, 60, 7,
               [](recording::Options& o) {
                 o.min_speed = 15.0;
                 o.max_speed = 45.0;
               }),
       [](Scenario& s) {
         head_right(s.rec);
         s.params.set("use_additional_exogenous_criteria_for_real_trajs", "Yes");
         s.params.set("max_distance_between_cent_of_a_traj", "42");
         s.params.set("apply_criteria_always", "1");
         s.params.set("criterion_1", "1");
       },
       {}},
      // eight coefficients for trajectories of three to seven points: their fits are
      // singular, and NaN reaches the fitted speeds and angles
      {"class files, singular fits",
       options(40, 60, 9, [](recording::Options& o) { o.miss_probability = 0.3; }),
       [](Scenario& s) {
         s.params.set("velocity_class_files", "Yes");
         s.params.set("order_of_polynomial_for_curve_fitting_trajectories", "8");
       },
       {}},
      // every seventh data line goes on over a second line
      {"five columns, split lines",
       options(40, 60, 13, [](recording::Options& o) { o.columns = 5; }),
       {},
       [](Scenario& s) {
         const std::vector<std::string> lines = lines_of(recording::centroid_list_text(s.rec));
         std::string text;
         for (std::size_t i = 0; i < lines.size(); ++i) {
           std::string line = lines[i];
           if (i % 7 == 3) line.replace(line.rfind('\t'), 1, "\n");
           text += line + "\n";
         }
         s.dir.write_input(kListName, text);
       }},
  };
  return cases;
}

using Hashes = std::map<std::string, std::string>;  // file -> sha256
using Texts = std::map<std::string, std::string>;   // file -> contents, times masked

// Where the recorded contents of a file of a recording are kept.
std::string recorded_path(const std::string& recording, const std::string& file) {
  std::string dir = recording;
  std::replace_if(dir.begin(), dir.end(), [](char c) { return c == ' ' || c == ','; }, '_');
  return std::string(TRAJID_TEST_DATA) + "/golden/" + dir + "/" + file;
}

// The first line where the recorded contents and the new ones differ, both shown.
std::string first_difference(const std::string& recording, const std::string& file, const std::string& now) {
  std::string then;
  try {
    then = read_file(recorded_path(recording, file));
  } catch (const std::exception&) {
    return " (no recorded contents)";
  }
  if (then == now) return " (recorded contents out of date)";
  const std::vector<std::string> a = lines_of(then), b = lines_of(now);
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  auto shown = [](const std::vector<std::string>& lines, std::size_t k) {
    return k < lines.size() ? "\"" + lines[k] + "\"" : std::string("(no line)");
  };
  return ", first at line " + std::to_string(i + 1) + ":\n      recorded: " + shown(a, i) + "\n      now:      " +
         shown(b, i);
}

// The hashes of one run on the recording: every file of the set by its path below
// trajectory_identification/ (the input files too, so that a change of the recording
// itself is told apart), and the console.
Texts run_recording(const GoldenCase& c) {
  Scenario s(c.options);
  if (c.prepare) c.prepare(s);
  s.write();
  if (c.alter) c.alter(s);
  const ProcessResult r = run_trajid_exe(s.dir.workdir());
  EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
  EXPECT_EQ(r.err, "") << c.name;
  Texts t;
  t[kConsole] = mask_times(r.out);
  const std::string below = s.dir.root() + "/trajectory_identification/";
  for (int id = kParameterFile; id <= kFileCount; ++id) {
    const std::string path = s.file(static_cast<FileId>(id));
    t[path.substr(below.size())] = mask_times(read_file(path));
  }
  return t;
}

TEST(GoldenOutputs, EveryFileAsRecorded) {
  const bool record = std::getenv("TRAJID_RECORD_GOLDEN") != nullptr;
  std::map<std::string, Hashes> recorded;  // recording -> hashes
  if (!record)
    for (const std::vector<std::string>& row : read_tsv(kTable)) {
      ASSERT_EQ(row.size(), 3u);
      recorded[row[0]][row[1]] = row[2];
    }

  std::string table =
      "# SHA-256 of every file (and the console) of the golden runs, processor times masked.\n"
      "# Written by TRAJID_RECORD_GOLDEN=1 build/tests/trajid_tests --gtest_filter='GoldenOutputs.*'\n"
      "recording\tfile\tsha256\n";
  for (const GoldenCase& c : golden_cases()) {
    const Texts texts = run_recording(c);
    ASSERT_EQ(texts.size(), 44u);  // the 3 input files, the 40 output files and the console
    Hashes now;
    for (const auto& [file, text] : texts) {
      now[file] = sha256(text);
      table += std::string(c.name) + "\t" + file + "\t" + now[file] + "\n";
      if (record) {
        const std::filesystem::path path = recorded_path(c.name, file);
        std::filesystem::create_directories(path.parent_path());
        write_file(path.string(), text);
      }
    }
    if (record) continue;

    const Hashes& then = recorded[c.name];
    std::string differing;
    for (const auto& [file, hash] : now) {
      const auto it = then.find(file);
      if (it == then.end())
        differing += "\n  " + file + " (not recorded)";
      else if (it->second != hash)
        differing += "\n  " + file + first_difference(c.name, file, texts.at(file));
      else if (!std::filesystem::exists(recorded_path(c.name, file)) ||
               read_file(recorded_path(c.name, file)) != texts.at(file))
        differing += "\n  " + file + " (as recorded, but its recorded contents are missing or out of date)";
    }
    for (const auto& [file, hash] : then)
      if (!now.count(file)) differing += "\n  " + file + " (recorded, not written)";
    if (!differing.empty())
      ADD_FAILURE() << "recording \"" << c.name << "\": these outputs differ from the recorded ones:" << differing
                    << "\n(if the change is intended, record again with TRAJID_RECORD_GOLDEN=1)";
  }
  if (record) {
    const std::string path = std::string(TRAJID_TEST_DATA) + "/" + kTable;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, table);
  }
}

}  // namespace
}  // namespace trajid::test
