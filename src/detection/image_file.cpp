#include "detection/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "detection/image.h"

namespace trajid::detection {

namespace {

// The descriptor of a regular file, -1 with errno set otherwise (ENODEV for a file of
// another kind). O_NONBLOCK keeps the opening of a FIFO from waiting for a writer; it
// changes nothing for a regular file.
int open_regular(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : ENODEV;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

int open_image_file(const std::string& path, const std::string& where) {
  const int fd = open_regular(path);
  if (fd >= 0) return fd;
  if (errno == ENODEV)
    throw ImageError(where + ": not a regular file (a FIFO, a device, a socket): frames are read from files");
  throw ImageError(where + ": cannot open: " + std::strerror(errno));
}

bool read_file_head(const std::string& path, unsigned char* head, std::size_t n) {
  const int fd = open_regular(path);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, head + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return done == n;
}

}  // namespace trajid::detection
