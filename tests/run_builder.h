#pragma once
// A run put together by hand for the tests of one phase: the driver's run state with the
// parameters a test sets, the tables allocated from them, and the files of the set opened
// in a scratch directory at their own paths, the console going to a file beside them.
#include <cstdio>
#include <memory>
#include <string>

#include "data/output_files.h"
#include "driver/run.h"
#include "test_support.h"

namespace trajid::test {

class HandBuiltRun {
 public:
  HandBuiltRun();
  ~HandBuiltRun();
  HandBuiltRun(const HandBuiltRun&) = delete;
  HandBuiltRun& operator=(const HandBuiltRun&) = delete;

  RunState& state() { return *state_; }
  Params& par() { return state_->par; }
  RunData& data() { return state_->data; }
  const RunData& data() const { return state_->data; }
  FileSet& files() { return state_->files; }
  OutFile& out(FileId id) { return state_->files[id]; }
  OutFile& console() { return state_->files.console; }

  // Sizes the tables and the fit storage from the parameters as they stand.
  void allocate();
  // Opens the output files (4 to 43) under dir.
  void open_outputs();
  // Where file #id lies under dir.
  std::string path(FileId id) const;
  // What file #id / the console holds so far.
  std::string text(FileId id);
  std::string console_text();
  // Closes every file.
  void close();

  RunDir dir;

 private:
  std::FILE* console_ = nullptr;
  std::unique_ptr<RunState> state_;
};

}  // namespace trajid::test
