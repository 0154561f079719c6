// The identification on a crowded recording (about 2,000 particles per frame), with the
// literal candidate scan and with the indexed one. Only the identification is timed
// (with the analysis and output of the trajectories it accepts); reading the inputs is not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "driver/run.h"
#include "tools/recording_generator.h"

namespace {

namespace fs = std::filesystem;

const std::string& run_directory() {
  static const std::string root = [] {
    trajid::recording::Options o;
    o.particles = 2000;
    o.frames = 12;
    o.width = 2048;
    o.height = 2048;
    o.min_speed = 2.0;
    o.max_speed = 12.0;
    o.miss_probability = 0.02;
    o.noise = 0.3;
    o.max_turn = 0.02;
    o.seed = 2024;
    const auto rec = trajid::recording::generate(o);
    const auto params = trajid::recording::ParameterFile::for_recording(rec);
    const std::string dir = (fs::temp_directory_path() / ("trajid_identification_bench_" + std::to_string(getpid()))).string();
    trajid::recording::write_run_directory(dir, rec, params);
    return dir;
  }();
  return root;
}

// A run up to the start of the identification, as the program prepares it.
std::unique_ptr<trajid::RunState> prepared_run(bool literal, std::FILE* sink) {
  trajid::RunConfig config;
  config.console = sink;
  config.pause = false;
  config.literal_scan = literal;
  auto run = std::make_unique<trajid::RunState>(config);
  trajid::prepare_run(*run);
  return run;
}

void identify(benchmark::State& state, bool literal) {
  const fs::path previous = fs::current_path();
  fs::current_path(fs::path(run_directory()) / "work");
  std::FILE* sink = std::fopen("/dev/null", "wb");
  std::int64_t trajectories = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = prepared_run(literal, sink);
    state.ResumeTiming();
    trajid::identify(*run);
    state.PauseTiming();
    trajectories = run->data.reals.traj_no;
    run->files.close_all();
    run.reset();
    state.ResumeTiming();
  }
  state.counters["trajectories"] = static_cast<double>(trajectories);
  std::fclose(sink);
  fs::current_path(previous);
}

void BM_IdentifyLiteralScan(benchmark::State& state) { identify(state, true); }
void BM_IdentifyIndexedScan(benchmark::State& state) { identify(state, false); }
BENCHMARK(BM_IdentifyLiteralScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IdentifyIndexedScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
