/*
 * Builds a run state whose console writes to a file in the scratch directory, so a test can size
 * tables, open outputs there and read back what each file holds.
 */
#include "run_builder.h"

#include <stdexcept>

namespace trajid::test {

HandBuiltRun::HandBuiltRun() {
  console_ = std::fopen((dir.root() + "/console.txt").c_str(), "wb");
  if (!console_) throw std::runtime_error("cannot create the console file");
  RunConfig config;
  config.console = console_;
  config.pause = false;
  state_ = std::make_unique<RunState>(config);
}

HandBuiltRun::~HandBuiltRun() {
  try {
    close();
  } catch (...) {
  }
  // The run state is dropped before the console stream is closed, because its config was handed
  // that stream. Errors from close are swallowed so the destructor never throws.
  state_.reset();
  std::fclose(console_);
}

void HandBuiltRun::allocate() {
  allocate_run_data(state_->par, state_->data);
  state_->analysis.reserve(state_->par);
}

void HandBuiltRun::open_outputs() {
  for (int id = kSpeedAngleReport; id <= kFileCount; ++id)
    if (!state_->files.out[static_cast<std::size_t>(id)].open(path(static_cast<FileId>(id)), spelled_path(id)))
      throw std::runtime_error("cannot create " + path(static_cast<FileId>(id)));
}

std::string HandBuiltRun::path(FileId id) const {
  std::string p = spelled_path(id);
  // Keeps the spelled path from "output" on and turns backslashes into slashes, so the file lands
  // under the scratch directory.
  p = p.substr(p.find("output"));
  for (char& c : p)
    if (c == '\\') c = '/';
  return dir.root() + "/trajectory_identification/" + p;
}

std::string HandBuiltRun::text(FileId id) {
  // Flushes first so the read sees everything written so far.
  state_->files[id].flush();
  return read_file(path(id));
}

std::string HandBuiltRun::console_text() {
  state_->files.console.flush();
  std::fflush(console_);
  return read_file(dir.root() + "/console.txt");
}

void HandBuiltRun::close() { state_->files.close_all(); }

}  // namespace trajid::test
