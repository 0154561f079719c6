#include "driver/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "common/paths.h"

namespace trajid {

namespace {

constexpr const char* kLockFile = R"(..\trajectory_identification\.trajid.lock)";

// "process 1234 on node7, started 2026-12-17T17:51:43Z": this process, for the lock file.
std::string holder_line() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char started[32];
  std::strftime(started, sizeof started, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = "process " + std::to_string(static_cast<long long>(getpid()));
  if (host[0] != '\0') line += std::string(" on ") + host;
  return line + ", started " + started;
}

// The first line of the lock file, as the run holding the lock wrote it.
std::string read_holder(int fd) {
  char buf[512];
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  text = text.substr(0, text.find('\n'));
  return text.empty() ? "a process that has not yet written its id" : text;
}

}  // namespace

RunLock::~RunLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

std::string RunLock::acquire(const std::string& workdir) {
  path_ = resolve_run_path(kLockFile, true, workdir);
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // a directory the run cannot write to: an existing lock file still serves
  if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) return {};
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const std::string message = "another run is using this run directory: " + read_holder(fd_) + " (lock file " +
                                path_ +
                                "). Nothing was changed; start again when that run has ended, or give each run a "
                                "run directory of its own";
    close(fd_);
    fd_ = -1;
    return message;
  }
  // a record for a refused run only: the lock holds without it
  const std::string line = holder_line() + "\n";
  if (ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = pwrite(fd_, line.data(), line.size(), 0);
  }
  return {};
}

}  // namespace trajid
