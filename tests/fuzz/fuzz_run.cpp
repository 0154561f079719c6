// A whole run in a scratch run directory. The first byte chooses the linker: even, the
// tree search; odd, the refined linker, whose components bits 1 to 5 switch off
// (smoothest, nearest, cut, join, extend) and bits 6 and 7 give the missed frames it
// bridges (0 to 3). The rest holds the parameter file, the
// centroid list and the area table, in this order, separated by lines "--8<--". So that
// every run stays small and quick, numbers of more than three digits on the lines of the
// analysed window and of the capacities (parameter lines 3 and 10 to 13) become 999, and
// numbers of more than five digits in the centroid list 99999 (frame numbers size the
// frame index).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "driver/run.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

fs::path g_root;
std::FILE* g_console = nullptr;

void remove_root() {
  std::error_code ec;
  fs::remove_all(g_root, ec);
}

void write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // a run opens 43 files: in memory when the system offers it
  std::string dir = fs::is_directory("/dev/shm") ? "/dev/shm/trajid_fuzz_run.XXXXXX" : "/tmp/trajid_fuzz_run.XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  g_root = dir;
  for (const char* sub : {"work", "trajectory_identification/input", "trajectory_identification/output/MTrackJ",
                          "trajectory_identification/output/debugging"})
    fs::create_directories(g_root / sub);
  std::atexit(remove_root);
  g_console = std::fopen("/dev/null", "w");
  if (!g_console) std::abort();
  // the audible signal waits only when standard output is a terminal
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view part[3];
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t cut = k < 2 ? all.find("\n--8<--\n", start) : std::string_view::npos;
    part[k] = all.substr(std::min(start, all.size()), cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (cut == std::string_view::npos) {
      start = all.size();
    } else {
      start = cut + 8;
    }
  }
  const fs::path input = g_root / "trajectory_identification/input";
  write(input / "Exogenous_Input_Parameters_for_Trajectory_Identificaion.txt", trajid::fuzz::bounded_numbers(part[0], 3, [](long line) { return line == 3 || (line >= 10 && line <= 13); }));
  write(input / "Centroid_input_for_Traj_Ident.txt", trajid::fuzz::bounded_numbers(part[1], 5, [](long) { return true; }));
  write(input / "area_of_frame_covered_by_particles.txt", part[2]);

  trajid::RunConfig config;
  config.workdir = (g_root / "work").string();
  config.pause = false;
  config.console = g_console;
  // the first byte picks the linker of the table (by its remainder) and moves each setting
  // from its fallback within its range (by what is left: 0 keeps every fallback)
  config.linker.kind = &trajid::kLinkers[choice % trajid::kLinkers.size()];
  unsigned bits = choice / static_cast<unsigned>(trajid::kLinkers.size());
  for (const trajid::LinkerSetting& s : config.linker.kind->settings) {
    const auto span = static_cast<unsigned>(s.highest - s.lowest) + 1u;
    const auto from_lowest = static_cast<unsigned>(s.fallback - s.lowest) + bits % span;
    config.linker.settings.push_back(s.lowest + static_cast<std::int32_t>(from_lowest % span));
    bits /= span;
  }
  auto run = std::make_unique<trajid::RunState>(config);
  try {
    trajid::run_trajid(*run);
  } catch (const trajid::FatalError& e) {
    trajid::fuzz::check_message(e.what());
  }
  try {
    run->files.close_all();
  } catch (const trajid::FatalError& e) {
    trajid::fuzz::check_message(e.what());
  }
  return 0;
}
