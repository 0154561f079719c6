// Read speed of the centroid list: the counting pass and the loading pass, each over a
// generated list of 1,000,000 centroids in the 6-column layout (about 40 bytes a line, 10,000 frames).
// bytes_per_second is in binary units (MiB/s); the MB counter gives the same rate in 10^6 bytes a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/output_files.h"
#include "data/params.h"
#include "data/run_data.h"
#include "input/centroid_list.h"

namespace {

// Fixes the size of the generated list.
constexpr std::int32_t kCentroids = 1000000;
// At 100 centroids per frame, the list spans 1,000,000 / 100 = 10,000 frames.
constexpr std::int32_t kPerFrame = 100;

// to_chars writes into the stack buffer and returns the end of the digits. Only that prefix is
// appended, with no terminator.
void append(std::string& s, long v) {
  char buf[24];
  s.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void append(std::string& s, float v) {
  char buf[32];
  // Fixed notation with 5 decimals. The largest coordinate, 1280.00000, fits the 32-byte buffer
  // with room to spare.
  s.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5).ptr);
}

// The list is written once per process into the temporary directory and removed at exit.
struct ListFile {
  std::string path;
  long bytes = 0;
  ListFile() {
    // The process id in the name keeps benchmark processes that run at the same time from sharing
    // one file.
    path = (std::filesystem::temp_directory_path() / ("trajid_centroid_bench_" + std::to_string(::getpid()) + ".txt"))
               .string();
    // A fixed seed makes every run generate the same list, so timings stay comparable.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> px(0.0f, 1280.0f), py(0.0f, 1024.0f);
    std::uniform_int_distribution<int> area(4, 180);
    std::string text = " \tArea\tX\tY\tSlice\tFrame\n";
    // 48 bytes per line are reserved, which is above the typical line length, so the string is not
    // regrown while it is built.
    text.reserve(static_cast<std::size_t>(kCentroids) * 48);
    for (long i = 1; i <= kCentroids; ++i) {
      // Indices 1–100 give frame 1, index 101 gives frame 2, and index 1,000,000 gives frame
      // 10,000.
      const long frame = 1 + (i - 1) / kPerFrame;
      append(text, i);
      text += '\t';
      append(text, static_cast<long>(area(rng)));
      text += '\t';
      append(text, px(rng));
      text += '\t';
      append(text, py(rng));
      text += '\t';
      append(text, frame);
      text += '\t';
      // The frame number fills both the Slice and the Frame columns of the header.
      append(text, frame);
      text += '\n';
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Any open, write or close failure aborts, since no benchmark can run without the file.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
    bytes = static_cast<long>(text.size());
  }
  // Deleting the file in the destructor means the static instance removes it at process exit.
  ~ListFile() { std::filesystem::remove(path); }
};

const ListFile& list_file() {
  // A function-local static, so the file is generated once, on first use, and shared by both
  // benchmarks.
  static const ListFile file;
  return file;
}

void BM_CountingPass(benchmark::State& state) {
  const ListFile& file = list_file();
  trajid::FreeFormReader in;
  if (!in.open(file.path, trajid::spelled_path(trajid::kCentroidList))) std::abort();
  for (auto _ : state) {
    // Rewinding inside the timed loop makes every iteration read the whole file from its start.
    in.rewind();
    benchmark::DoNotOptimize(trajid::count_centroid_lines(in, trajid::centroid_layout(6), nullptr));
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
  // The rate counter divides total bytes by elapsed time in decimal megabytes, next to the binary
  // rate set just above.
  state.counters["MB"] =
      benchmark::Counter(static_cast<double>(state.iterations() * file.bytes) / 1e6, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kCentroids);
}
BENCHMARK(BM_CountingPass)->Unit(benchmark::kMillisecond);

void BM_LoadingPass(benchmark::State& state) {
  const ListFile& file = list_file();
  trajid::Params par;
  // The capacities are sized so that the run tables hold every generated centroid across all
  // 10,000 frames.
  par.TOTAL_NUMBER_OF_CENTROIDS = kCentroids;
  par.number_of_frames_to_analyze = kCentroids / kPerFrame;
  auto data = std::make_unique<trajid::RunData>();
  trajid::allocate_run_data(par, *data);
  trajid::FreeFormReader in;
  if (!in.open(file.path, trajid::spelled_path(trajid::kCentroidList))) std::abort();
  for (auto _ : state) {
    in.rewind();
    trajid::load_centroid_lines(in, trajid::centroid_layout(6), kCentroids, data->centroids, data->status, nullptr);
    // Touching the last loaded x keeps the loading work from being optimised away.
    benchmark::DoNotOptimize(data->centroids.x(kCentroids));
  }
  state.SetBytesProcessed(state.iterations() * file.bytes);
  state.counters["MB"] =
      benchmark::Counter(static_cast<double>(state.iterations() * file.bytes) / 1e6, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * kCentroids);
}
BENCHMARK(BM_LoadingPass)->Unit(benchmark::kMillisecond);

}  // namespace
