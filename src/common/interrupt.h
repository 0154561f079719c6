#pragma once
// Stopping a run from outside: SIGINT, SIGTERM and SIGHUP. While InterruptHandlers live, such
// a signal only records itself; the run asks between its steps and unwinds by throwing
// Interrupted, so that every file is closed as after any other error. A second signal of
// the same kind ends the process at once.
#include <stdexcept>
#include <string>

namespace trajid {

class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal);
  int signal() const { return signal_; }
  // The conventional exit status of a process ended by the signal: 128 + its number.
  int exit_status() const { return 128 + signal_; }

 private:
  int signal_;
};

class InterruptHandlers {
 public:
  InterruptHandlers();
  ~InterruptHandlers();
  InterruptHandlers(const InterruptHandlers&) = delete;
  InterruptHandlers& operator=(const InterruptHandlers&) = delete;
};

// The signal received since the handlers were installed; 0: none.
int interrupt_signal();

// Throws Interrupted when a signal was received. Cheap enough for every step of a loop.
void check_interrupt();

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string signal_name(int signal);

}  // namespace trajid
