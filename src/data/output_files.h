#pragma once
// The run's file set: 43 files at fixed relative paths, opened at the start in this
// order and kept open until the run ends, plus the console. The table of files in
// output_files.cpp is the one place that gives each file its path, its header lines and
// its closing line.
#include <array>
#include <cstdint>
#include <string>

#include "common/free_form_reader.h"
#include "common/out_file.h"

namespace trajid {

enum FileId : int {
  kParameterFile = 1,
  kCentroidList = 2,
  kAreaTable = 3,
  kSpeedAngleReport = 4,
  kAverageReport = 5,
  kFittedAverageReport = 6,
  kAveragingWindow = 7,
  kRecordFile = 8,
  kRealTrajListing = 9,
  kRawData = 10,
  kVectorsPerFrame = 11,
  kConcentrationReport = 12,
  kTrackReal = 13,
  kTrackFitted = 14,
  kTrackHalfMean = 15,
  kTrackLenLt10 = 16,
  kTrackLenGt10 = 17,
  kTrackLenGt20 = 18,
  kTrackLongAndFast = 19,
  kTrackVelLt90 = 20,
  kTrackVelLt80 = 21,
  kTrackVelLt50 = 22,
  kWeirdTraj = 23,
  kAreaTableEcho = 24,
  kRecordedScreen = 25,
  kCentroidEcho = 26,
  kCoverageEcho = 27,
  kSpareImaginary = 28,
  kSpareCriteria = 29,
  kSpareSearchParameters = 30,
  kSpareTT1TT = 31,
  kCentroidsPerFrame = 32,
  kSearchTrace = 33,
  kSpareTerminalPoint = 34,
  kImaginaryTrace = 35,
  kSearchLevels = 36,
  kFrameIndexTrace = 37,
  kCentroidCountingEcho = 38,
  kTreeNumbers = 39,
  kTreePositions = 40,
  kSpareBranchesBefore = 41,
  kSpareCandidatesLoop = 42,
  kSpareC1CcCriteria = 43,
};
constexpr int kFileCount = 43;

// Who writes a file's header lines: the driver, with the other headers just before the
// search starts, or the phase that writes the file, right before its rows.
enum class HeaderTime : std::uint8_t { BeforeSearch, ByPhase };

struct FileSpec {
  FileId id;
  const char* path;  // as the run spells it ("..\trajectory_identification\...")
  std::array<const char*, 5> header{};  // lines in order, up to the first null
  HeaderTime header_time = HeaderTime::BeforeSearch;
  const char* closing = nullptr;  // the last line, written when the search is over
};

// The entry of file #id (1 to 43).
const FileSpec& file_spec(int id);

// The header lines of file #id, to out.
void write_header(OutFile& out, FileId id);
// How many characters those lines take, their line feeds included.
std::size_t header_bytes(FileId id);

// The path of file #id as the run spells it; "" outside 1 to 43.
const char* spelled_path(int id);
// The path of file #id as found on disk, with "/" separators
// ("../trajectory_identification/..."), relative paths starting from workdir (empty: the
// working directory of the process; otherwise the result starts with workdir). Files are
// opened at this path and messages name them by it.
std::string shown_path(int id, const std::string& workdir = {});

struct FileSet {
  OutFile console;
  std::array<FreeFormReader, 4> in;         // 1 to 3
  std::array<OutFile, kFileCount + 1> out;  // 4 to 43
  std::array<std::string, kFileCount + 1> paths;  // 1 to 43 as opened (shown_path)

  FreeFormReader& input(FileId id) { return in[static_cast<std::size_t>(id)]; }
  OutFile& operator[](FileId id) { return out[static_cast<std::size_t>(id)]; }

  // Opens all 43 files in table order; the first that cannot be opened ends the run (an
  // output with the system's reason, as a WriteError).
  // Relative paths start from workdir (empty: the working directory of the process).
  // Outputs are written under temporary names (partial_name) until close_all; those a
  // failed run left are removed first.
  void open_all(const std::string& workdir = {});
  // The header lines of the files whose header is due at this time, in table order.
  void write_headers(HeaderTime when);
  // The closing line of every file that has one, in table order.
  void write_closing_lines();
  // Flushes and closes everything, then gives every output its own name: the end of a
  // run that went well. When a file cannot be written, all stay under their temporary
  // names and the run ends with the error.
  void close_all();
  // Closes everything after a failure: the outputs stay under their temporary names and
  // the files of the same names from before are left as they are. Returns how many
  // outputs were left so.
  int close_all_partial();
  // What the outputs left under their temporary names take on disk, in bytes.
  std::uintmax_t partial_bytes() const;
};

}  // namespace trajid
