#pragma once
// The one-line progress display of a run on a terminal: search level, frame, percent of
// the work, elapsed time and an estimate of the time left, redrawn in place at most every
// `interval` and erased when the search is over. The particle detection of --init
// --from-images shows its frames the same way.
#include <chrono>
#include <cstdio>
#include <string>

#include "tracking/identification.h"

namespace trajid {

class ProgressDisplay : public SearchProgress {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressDisplay(std::FILE* terminal, Clock::duration interval = std::chrono::milliseconds(100));
  ~ProgressDisplay() override;
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void searching(std::int32_t level, std::int32_t levels, std::int32_t frame, double done) override;
  // The particle detection of --init --from-images: frames detected of all, their rate;
  // erased once all are done.
  void detecting(std::int32_t frames, std::int32_t total);
  // Erases the line (once; also done by the destructor).
  void erase();

 private:
  bool due(Clock::time_point now) const;
  void draw(const char* text, Clock::time_point now);
  static std::string time_left(double elapsed, double done);

  std::FILE* terminal_;
  Clock::duration interval_;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  bool drawn_ = false;
  bool detecting_ = false;
  std::string line_;
};

// "2m05s", "1h02m", "42s": a duration in whole seconds, short.
std::string short_duration(double seconds);

}  // namespace trajid
