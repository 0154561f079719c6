#include "common/platform.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace trajid {

float processor_time() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

void audible_signal(int hertz, int milliseconds) {
  (void)hertz;
  if (!isatty(STDOUT_FILENO)) return;
  std::fputc('\a', stdout);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void wait_for_enter(std::FILE* input) {
  if (!input) return;
  int c;
  do {
    c = std::fgetc(input);
  } while (c != EOF && c != '\n');
}

}  // namespace trajid
