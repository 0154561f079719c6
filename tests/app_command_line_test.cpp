// The trajid executable and its options: help, version, usage errors, and runs started
// with options writing the same files as a run without any.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/flow_field.h"
#include "driver/result_files.h"
#include "tracking/linker.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

// Every output file of the two runs agrees byte for byte, processor times masked in the
// two files that record them.
void expect_same_outputs(const Scenario& a, const Scenario& b) {
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id) {
    const auto fid = static_cast<FileId>(id);
    ASSERT_TRUE(b.exists(fid)) << spelled_path(id);
    if (fid == kRecordFile || fid == kRecordedScreen)
      EXPECT_EQ(mask_times(a.read(fid)), mask_times(b.read(fid))) << spelled_path(id);
    else
      EXPECT_TRUE(a.read(fid) == b.read(fid)) << spelled_path(id);
  }
}

recording::Options busy_recording(std::uint32_t seed) {
  recording::Options o = small_recording(40, 40);
  o.max_turn = 0.02;
  o.miss_probability = 0.05;
  o.noise = 0.2;
  o.seed = seed;
  return o;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  RunDir dir;
  const ProcessResult help = run_trajid_exe(dir.workdir(), "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* text : {"Usage: trajid", "--help", "--version", "--workdir", "--no-pause", "--quiet", "--init",
                           "--from-csv", "EXIT STATUS", "Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt",
                           "        43     number_of_columns"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  EXPECT_EQ(run_trajid_exe(dir.workdir(), "-h").out, help.out);
  // every linker of the table with its settings
  for (const LinkerKind& kind : kLinkers) {
    EXPECT_NE(help.out.find(std::string(kind.name) + " ("), std::string::npos) << kind.name;
    for (const LinkerSetting& setting : kind.settings)
      EXPECT_NE(help.out.find(std::string(setting.name) + "=" + std::to_string(setting.lowest)), std::string::npos)
          << setting.name;
  }
  // the options that go together say so in their own words, not in the option library's notes
  for (const char* note : {"Excludes:", "Needs:", "REQUIRED"})
    EXPECT_EQ(help.out.find(note), std::string::npos) << note;

  const ProcessResult version = run_trajid_exe(dir.workdir(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind(std::string("trajid ") + TRAJID_PROJECT_VERSION + " (", 0), 0u) << version.out;
  // neither ran: nothing was written
  EXPECT_FALSE(std::filesystem::exists(dir.output("recorded_screen_out.txt")));
}

TEST(CommandLine, UsageErrorsExitTwoWithTheUsageOnStandardError) {
  RunDir dir;
  for (const char* args : {"--bogus", "stray", "--from-csv detections.csv", "-C", "--quiet extra", "--write",
                           "--suggest --init dir", "--pixel-size 1e-6", "--image-size 64x48",
                           "--init dir --pixel-size 0", "--init dir --pixel-size abc", "--init dir --image-size 64",
                           "--init dir --image-size 0x48", "--init dir --image-size 64x48x2",
                           "--linker nearest", "--cell 0", "--min-samples -1", "--velocity-window 2"}) {
    const ProcessResult r = run_trajid_exe(dir.workdir(), args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err.find("Usage: trajid"), std::string::npos) << args << ": " << r.err;
  }
}

TEST(CommandLine, OptionsChangeNoFile) {
  Scenario plain(busy_recording(5));
  plain.params.set("debugging", "1");  // every file receives rows
  plain.write();
  const ProcessResult reference = run_trajid_exe(plain.dir.workdir());
  ASSERT_EQ(reference.status, 0) << reference.err;

  // started elsewhere, naming the working directory, without the pause
  Scenario elsewhere(busy_recording(5));
  elsewhere.params = plain.params;
  elsewhere.write();
  const ProcessResult moved =
      run_trajid_exe(elsewhere.dir.root(), "--no-pause -C " + quoted(elsewhere.dir.workdir()));
  ASSERT_EQ(moved.status, 0) << moved.err;
  expect_same_outputs(plain, elsewhere);
  // without the pause, without its prompt: the console lines are the same but for it
  std::string without_prompt = reference.out;
  const std::string prompt = "Press Enter to continue...\n";
  ASSERT_NE(without_prompt.find(prompt), std::string::npos);
  without_prompt.erase(without_prompt.find(prompt), prompt.size());
  EXPECT_EQ(mask_times(moved.out), mask_times(without_prompt));

  Scenario quiet(busy_recording(5));
  quiet.params = plain.params;
  quiet.write();
  const ProcessResult q = run_trajid_exe(quiet.dir.workdir(), "--quiet");
  ASSERT_EQ(q.status, 0) << q.err;
  expect_same_outputs(plain, quiet);
  EXPECT_EQ(q.err, "");  // standard error is no terminal: no progress display
  // the console keeps the echo, the warnings and the statistics, in the same order, and
  // loses the progress lines
  const std::vector<std::string> all = lines_of(mask_times(reference.out)), kept = lines_of(mask_times(q.out));
  std::size_t at = 0;
  for (const std::string& line : kept) {
    while (at < all.size() && all[at] != line) ++at;
    ASSERT_LT(at, all.size()) << "not in the console of a plain run, or out of order: " << line;
    ++at;
  }
  for (const char* line : {"******************** Camera Setup Parameters ********************** ",
                           "---- Debugging is turned on! ---------------------------------------------",
                           "Maximum speed found =", " Analyzed "})
    EXPECT_NE(q.out.find(line), std::string::npos) << line;
  for (const char* line : {"frame=", "Begin reading the centroid file;", "FRAMES WILL BE ANALYZED"})
    EXPECT_EQ(q.out.find(line), std::string::npos) << line;
}

TEST(CommandLine, RunsAtTheSameTimeInTwoDirectories) {
  // two recordings, each run once alone and once beside the other
  Scenario a_alone(busy_recording(21)), b_alone(busy_recording(22)), a(busy_recording(21)), b(busy_recording(22));
  for (const Scenario* s : {&a_alone, &b_alone, &a, &b}) s->write();
  ASSERT_EQ(run_trajid_exe(a_alone.dir.root(), "-C work --no-pause").status, 0);
  ASSERT_EQ(run_trajid_exe(b_alone.dir.root(), "-C work --no-pause").status, 0);
  ProcessResult ra, rb;
  std::thread other([&] { rb = run_trajid_exe(b.dir.root(), "-C work --no-pause"); });
  ra = run_trajid_exe(a.dir.root(), "-C work --no-pause");
  other.join();
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  expect_same_outputs(a_alone, a);
  expect_same_outputs(b_alone, b);
}

TEST(CommandLine, LinkerOption) {
  recording::Options o = busy_recording(7);
  o.miss_probability = 0.1;
  o.miss_run = 3;  // gaps the refined linker bridges with several imaginary points
  Scenario plain(o);
  plain.write();
  ASSERT_EQ(run_trajid_exe(plain.dir.workdir(), "--no-pause").status, 0);
  Scenario tree(o);
  tree.write();
  const ProcessResult t = run_trajid_exe(tree.dir.workdir(), "--no-pause --linker tree");
  ASSERT_EQ(t.status, 0) << t.err;
  expect_same_outputs(plain, tree);

  // every file and every result file is written from the refined linker's trajectories
  Scenario refined(o);
  refined.write();
  const ProcessResult r =
      run_trajid_exe(refined.dir.workdir(), "--no-pause --linker refined --csv p.csv --tracks-csv t.csv --svg t.svg");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id) EXPECT_TRUE(refined.exists(static_cast<FileId>(id)));
  EXPECT_NE(refined.read(kRawData), plain.read(kRawData));
  for (const char* name : {"p.csv", "t.csv", "t.svg"})
    EXPECT_TRUE(std::filesystem::exists(refined.dir.workdir() + "/" + name)) << name;
}

// The run summary names the linker that ran with its settings; TRAJID_<NAME> gives the
// settings of that linker, and is checked whichever linker runs.
TEST(CommandLine, LinkerSettingsReachTheRunAndTheSummary) {
  const struct {
    const char* variable;  // TRAJID_REFINED; null: unset
    const char* linker;
    int status;
    const char* summary;  // the summary's "linker"
  } cases[] = {
      {nullptr, "refined", 0,
       R"({"name":"refined","settings":{"nearest":1,"smoothest":1,"cut":1,"join":1,"extend":1,"gaps":3}})"},
      {"gaps=5,cut=0", "refined", 0,
       R"({"name":"refined","settings":{"nearest":1,"smoothest":1,"cut":0,"join":1,"extend":1,"gaps":5}})"},
      {"gaps=5", "tree", 0, R"({"name":"tree","settings":{}})"},
      {"gaps=99", "tree", 2, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.linker) + " " + (k.variable ? k.variable : "-"));
    Scenario s(busy_recording(3));
    s.write();
    if (k.variable) ::setenv("TRAJID_REFINED", k.variable, 1);
    const ProcessResult r =
        run_trajid_exe(s.dir.workdir(), std::string("--no-pause --summary s.json --linker ") + k.linker);
    ::unsetenv("TRAJID_REFINED");
    ASSERT_EQ(r.status, k.status) << r.err;
    if (!k.summary) {
      EXPECT_NE(r.err.find("TRAJID_REFINED: refined linker: unknown setting 'gaps=99'"), std::string::npos) << r.err;
      continue;
    }
    const auto summary = nlohmann::ordered_json::parse(read_file(s.dir.workdir() + "/s.json"));
    EXPECT_EQ(summary["linker"].dump(), k.summary);
  }
}

// A linker that measures the motion says what it found, on the console and in the summary.
TEST(CommandLine, TheAssignmentLinkerNamesTheMotionItMeasured) {
  Scenario s(busy_recording(3));
  s.write();
  const ProcessResult r = run_trajid_exe(s.dir.workdir(), "--no-pause --summary s.json --linker assignment");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Motion measured from the centroids: directed"), std::string::npos) << r.out;
  const auto linker = nlohmann::json::parse(read_file(s.dir.workdir() + "/s.json"))["linker"];
  EXPECT_EQ(linker["name"], "assignment");
  EXPECT_EQ(linker["settings"], nlohmann::json::parse(R"({"gaps":3,"shortest":3})"));
  EXPECT_EQ(linker["measured"]["motion"], "directed");
  EXPECT_GT(linker["measured"]["step_median_px"].get<double>(), 0.0);
}

// Every result file of the table is asked for by its option; the flow field's settings
// change its files only.
TEST(CommandLine, ResultFileOptions) {
  Scenario plain(busy_recording(9));
  plain.write();
  ASSERT_EQ(run_trajid_exe(plain.dir.workdir(), "--no-pause").status, 0);
  Scenario asked(busy_recording(9));
  asked.write();
  std::string args = "--no-pause --svg-flip-y --field-vorticity --cell 40 --min-samples 2 --velocity-window 7";
  for (const ResultFileKind& kind : kResultFiles) args += " " + std::string(kind.option) + " out" + std::string(kind.option);
  const ProcessResult r = run_trajid_exe(asked.dir.workdir(), args);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_same_outputs(plain, asked);
  for (const ResultFileKind& kind : kResultFiles)
    EXPECT_GT(std::filesystem::file_size(asked.dir.workdir() + "/out" + std::string(kind.option)), 0u) << kind.option;
  const std::string field = read_file(asked.dir.workdir() + "/out--field-csv");
  EXPECT_EQ(field.substr(0, field.find('\n')), kFieldTableHeader);
  EXPECT_NE(read_file(asked.dir.workdir() + "/out--summary").find("\"field_cell_px\": 40"), std::string::npos);
}

}  // namespace
}  // namespace trajid::test
