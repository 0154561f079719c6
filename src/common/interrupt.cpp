#include "common/interrupt.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace trajid {

namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler only; lock-free, so safe to touch from it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, kSignals.size()> previous{};

extern "C" void record_signal(int signal) { received.store(signal, std::memory_order_relaxed); }

}  // namespace

Interrupted::Interrupted(int signal) : std::runtime_error("interrupted by " + signal_name(signal)), signal_(signal) {}

InterruptHandlers::InterruptHandlers() {
  received.store(0, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for input (the pause, a pipe) returns at once so that the run
  // can stop. SA_RESETHAND: a second signal finds the default action.
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

InterruptHandlers::~InterruptHandlers() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

int interrupt_signal() { return received.load(std::memory_order_relaxed); }

void check_interrupt() {
  if (const int signal = interrupt_signal(); signal != 0) throw Interrupted(signal);
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

}  // namespace trajid
