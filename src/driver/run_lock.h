#pragma once
// One run at a time per run directory: a run holds an exclusive lock (flock) on the lock
// file trajectory_identification/.trajid.lock from before it touches a file until it ends.
// The system releases the lock when the process ends in any way, so a killed run never
// blocks the next one. The lock file holds the process id, host and start time of the run
// that took it last, which a refused run names.
#include <string>

namespace trajid {

class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Takes the lock of the run directory beside workdir (empty: the working directory of
  // the process), at once or not at all. Returns an empty string when this process holds
  // it, or when the directory has no lock file and none can be made (a missing or
  // read-only directory, which the run then reports itself); otherwise the message that
  // names the run holding it.
  std::string acquire(const std::string& workdir);
  // The lock file's path (set by acquire).
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace trajid
