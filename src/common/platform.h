#pragma once
// What the run needs from the machine: processor time, a tone, a pause for the user.
#include <cstdint>
#include <cstdio>

namespace trajid {

// Processor time used by the process so far, seconds.
float processor_time();

// The largest resident memory of the process so far, bytes.
std::int64_t peak_memory_bytes();

// A tone of the given frequency and duration: on a terminal the bell character followed
// by a wait of the duration; otherwise nothing, at once.
void audible_signal(int hertz, int milliseconds);

// Waits until a line is entered on input; end of input continues at once.
void wait_for_enter(std::FILE* input);

}  // namespace trajid
