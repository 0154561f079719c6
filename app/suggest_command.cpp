/*
 * Reads the parameter file and the centroid list of a run directory, has suggest_parameters
 * propose search values from the centroid columns, and prints its report and the velocity-window
 * advice. With `write` set, it also rewrites the parameter file with the proposed values, after
 * keeping the old text in a backup. The steps run in a fixed order. The run lock is taken first,
 * and only when writing. The parameters are read before the centroids because their column count
 * picks the centroid layout. The backup is written before the parameter file is overwritten. Every
 * error raised as a std::exception ends as a message on `errors` and exit status 1.
 */
#include "suggest_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "common/warnings.h"
#include "data/output_files.h"
#include "data/params.h"
#include "data/run_data.h"
#include "driver/parameter_file.h"
#include "driver/run_lock.h"
#include "analysis/local_velocity.h"
#include "input/centroid_list.h"
#include "setup/parameter_suggestion.h"

namespace trajid {

namespace {

// Reads the parameter file through the opening, capacity and remaining sections in that order,
// then validates it. Non-fatal problems go to `warnings`. A file that cannot be opened throws, and
// the caller turns that into status 1.
Params read_parameters(const std::string& path, Warnings& warnings) {
  FreeFormReader in;
  if (!in.open(path, path)) throw FatalError("cannot open " + path + " (missing file or directory)");
  OutFile echo;  // not opened: the echo goes nowhere
  Params par;
  read_params_opening(in);
  read_params_capacities(in, echo, par, &warnings);
  read_params_rest(in, echo, par, &warnings);
  check_params(par, path);
  return par;
}

void read_centroids(const std::string& path, const Params& par, CentroidTable& table, Warnings& warnings) {
  FreeFormReader in;
  if (!in.open(path, path)) throw FatalError("cannot open " + path + " (missing file or directory)");
  // The number of columns given in the parameters selects how each centroid line is split.
  const CentroidLayout& layout = centroid_layout(par.number_of_columns);
  ColumnCheck check;
  // The counting pass sizes the tables. A column mismatch is only recorded as a warning, not
  // raised as an error.
  const std::int64_t n = count_centroid_lines(in, layout, nullptr, &check);
  if (check.line != 0) warnings.add(check.message(path, par.number_of_columns));
  // The count consumed the input, so the file is rewound before the loading pass reads it again.
  in.rewind();
  table.x.allocate("x", 0, n, false);
  table.y.allocate("y", 0, n, false);
  table.frame_of_centroid.allocate("frame_of_centroid", 0, n, false);
  table.centroid_label.allocate("centroid_label", -1, n, false);
  // The status table is only filled to satisfy the loader and is dropped when the function
  // returns.
  CentroidStatus status;
  status.status_centroid.allocate("status_centroid", 0, n, false);
  load_centroid_lines(in, layout, static_cast<std::int32_t>(n), table, status, nullptr);
  // The int64 count is narrowed to int32 here and when passed to the loader.
  table.total_no_centroids = static_cast<std::int32_t>(n);
}

// Opens in binary mode so the text comes back byte for byte, which is what the backup and
// apply_suggestion work on.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FatalError("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_whole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // The stream is checked after close, so a failure when the last buffered bytes are flushed is
  // also reported.
  if (!out) throw FatalError("cannot write " + path);
}

// Keeps text in NAME.bak, or the first of NAME.bak.1, NAME.bak.2, ... that does not exist
// (never replacing a file), and returns the name it took.
std::string write_backup(const std::string& path, const std::string& text) {
  // Tries at most 10,000 names. For example, if NAME.bak and NAME.bak.1 exist, the backup goes to
  // NAME.bak.2.
  for (int n = 0; n < 10000; ++n) {
    const std::string backup = path + ".bak" + (n == 0 ? "" : "." + std::to_string(n));
    std::FILE* f = std::fopen(backup.c_str(), "wbx");  // x: fails when the file exists
    if (!f) {
      // An existing name moves on to the next candidate. Any other open failure stops at once.
      if (errno == EEXIST) continue;
      throw FatalError("cannot write " + backup + ": " + std::strerror(errno));
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, so the handle is released before the throw.
    if (std::fclose(f) != 0 || !written) throw FatalError("cannot write " + backup + ": " + std::strerror(errno));
    return backup;
  }
  throw FatalError("cannot write a backup of " + path + ": " + path + ".bak to .bak.9999 exist");
}

}  // namespace

namespace {

// How the local velocities will follow the noise of the positions measured on the followed
// chains.
std::string velocity_window_advice(const ParameterSuggestion& s) {
  // The negated comparison also returns no advice when the noise is NaN, not only when it is zero
  // or negative.
  if (!(s.noise > 0.0)) return "";
  char line[512];
  // Window lengths are 2·half+1 frames from the first and last entries of kLocalHalfWidths, so a
  // half width of 2 gives a 5-frame window.
  std::snprintf(line, sizeof line,
                "\nLocal velocities (--csv, --tracks-csv, --field-csv): position noise about %.3g pixels (from the "
                "third differences of the followed paths); a run without --velocity-window measures it as well and "
                "chooses each point's window from it, %d to %d frames: the widest whose estimate agrees with the "
                "narrower ones within their noise\n",
                s.noise, static_cast<int>(2 * kLocalHalfWidths.front() + 1),
                static_cast<int>(2 * kLocalHalfWidths.back() + 1));
  return line;
}

}  // namespace

int suggest_parameters_for_run(const SuggestRequest& request, std::FILE* report, std::FILE* errors) {
  try {
    // The lock object always exists, but acquire is only called when writing. A non-empty result
    // is the message saying why the directory is busy.
    RunLock lock;  // --write rewrites the parameter file: not while a run reads it
    if (request.write)
      if (const std::string busy = lock.acquire(request.workdir); !busy.empty()) throw FatalError(busy);
    const std::string param_path = shown_path(kParameterFile, request.workdir);
    Warnings warnings(errors);
    const Params par = read_parameters(param_path, warnings);
    CentroidTable table;
    read_centroids(shown_path(kCentroidList, request.workdir), par, table, warnings);
    const auto n = static_cast<std::size_t>(table.total_no_centroids);
    // Each span starts one element past index 0 and covers n values, which are the entries 1
    // through n that the loader filled.
    const CentroidColumns columns{{&table.x(0) + 1, n}, {&table.y(0) + 1, n}, {&table.frame_of_centroid(0) + 1, n}};
    const ParameterSuggestion s = suggest_parameters(columns, par);
    std::fputs(suggestion_report(s).c_str(), report);
    // The report is printed even when nothing is proposed. An empty list of lines means there is
    // nothing to apply, so the status is 1.
    if (s.lines.empty()) return 1;
    std::fputs(velocity_window_advice(s).c_str(), report);
    if (!request.write) return 0;

    // The file is read again from disk so that the backup and the edited text both start from its
    // exact current bytes.
    const std::string old_text = read_whole(param_path);
    const std::string new_text = apply_suggestion(old_text, s);
    // The backup is written before the overwrite. If write_whole then fails, the old contents are
    // still in the returned backup file.
    const std::string backup = write_backup(param_path, old_text);
    write_whole(param_path, new_text);
    std::fprintf(report, "\nWrote the proposed values into %s; the file as it was is %s\n", param_path.c_str(),
                 backup.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(errors, "trajid: %s\n", e.what());
    return 1;
  }
}

}  // namespace trajid
