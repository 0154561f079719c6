/*
 * Thin wrappers over the C library and POSIX for processor time, peak resident memory, a terminal
 * bell and a blocking line read. The bell's wait and the line read are each followed by
 * check_interrupt.
 */
#include "common/platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "common/interrupt.h"

namespace trajid {

float processor_time() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

std::int64_t peak_memory_bytes() {
  rusage usage{};
  // A failed getrusage reports zero rather than an error.
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

void audible_signal(int hertz, int milliseconds) {
  (void)hertz;
  if (!isatty(STDOUT_FILENO)) return;
  std::fputc('\a', stdout);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  check_interrupt();
}

void wait_for_enter(std::FILE* input) {
  if (!input) return;
  int c;
  do {
    c = std::fgetc(input);
  } while (c != EOF && c != '\n');
  check_interrupt();  // a signal ends the wait (the read returns early)
}

}  // namespace trajid
