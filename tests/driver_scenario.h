#pragma once
// Run directories made from a generated recording, and helpers to read what a run wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/output_files.h"
#include "test_support.h"
#include "tools/recording_generator.h"

namespace trajid::test {

inline recording::Options small_recording(std::int32_t particles = 3, std::int32_t frames = 10) {
  recording::Options o;
  o.particles = particles;
  o.frames = frames;
  o.seed = 11;
  return o;
}

// A scratch run directory holding a generated recording and a parameter file made for it.
// Change params (or the files) before write().
struct Scenario {
  explicit Scenario(const recording::Options& options = small_recording())
      : rec(recording::generate(options)), params(recording::ParameterFile::for_recording(rec)) {}

  void write() const { recording::write_run_directory(dir.root(), rec, params); }
  void write_parameter_text(const std::string& text) const {
    dir.write_input(kParamName, text);
  }
  // Where file #id of the set lies in this directory.
  std::string file(FileId id) const {
    std::string p = spelled_path(id);
    p = p.substr(3);  // "..\"
    for (char& c : p)
      if (c == '\\') c = '/';
    const std::string root = "Trajectory_Identification";
    if (p.compare(0, root.size(), root) == 0) p.replace(0, root.size(), "trajectory_identification");
    return dir.root() + "/" + p;
  }
  std::string read(FileId id) const { return read_file(file(id)); }
  bool exists(FileId id) const { return std::filesystem::exists(file(id)); }
  // What a failed run wrote to file #id: left beside it under a temporary name.
  std::string read_partial(FileId id) const { return read_file(file(id) + ".partial"); }
  bool partial_exists(FileId id) const { return std::filesystem::exists(file(id) + ".partial"); }

  RunDir dir;
  recording::Recording rec;
  recording::ParameterFile params;
};

// The processor times a run shows differ from run to run; they become <t>: the number
// before " seconds" of the banner and closing lines, and every "time=" value of the
// progress lines (with its leading blanks).
inline std::string mask_times(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    for (const std::string marker : {"This run started at ", "centroids in", "frames in"}) {
      const std::size_t at = line.find(marker);
      if (at == std::string::npos) continue;
      const std::size_t from = at + marker.size(), to = line.find(" seconds", from);
      if (to != std::string::npos &&
          line.find_first_not_of(" 0123456789.eE+-", from) >= to)  // only a number in between
        line.replace(from, to - from, "<t>");
    }
    for (std::size_t at = line.find("time="); at != std::string::npos; at = line.find("time=", at)) {
      at += 5;
      const std::size_t number = line.find_first_not_of(' ', at);
      if (number == std::string::npos) break;
      const std::size_t to = std::min(line.find_first_not_of("0123456789.eE+-*", number), line.size());
      if (to > number) line.replace(at, to - at, "<t>");
    }
    out += line;
    start = end;
  }
  return out;
}

// True when block stands in text as consecutive whole lines.
inline bool has_block(const std::string& text, const std::string& block) {
  return ("\n" + text).find("\n" + block) != std::string::npos;
}

inline bool has_line(const std::string& text, const std::string& line) { return has_block(text, line + "\n"); }

}  // namespace trajid::test
