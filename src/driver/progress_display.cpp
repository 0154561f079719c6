#include "driver/progress_display.h"

#include <cmath>

namespace trajid {

std::string short_duration(double seconds) {
  if (!(seconds >= 0.0)) return "?";
  const long long s = std::llround(seconds);
  char buf[48];
  if (s < 60)
    std::snprintf(buf, sizeof buf, "%llds", s);
  else if (s < 3600)
    std::snprintf(buf, sizeof buf, "%lldm%02llds", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lldh%02lldm", s / 3600, (s % 3600) / 60);
  return buf;
}

ProgressDisplay::ProgressDisplay(std::FILE* terminal, Clock::duration interval)
    : terminal_(terminal), interval_(interval), start_(Clock::now()) {}

ProgressDisplay::~ProgressDisplay() { erase(); }

void ProgressDisplay::searching(std::int32_t level, std::int32_t levels, std::int32_t frame, double done) {
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - last_draw_ < interval_) return;
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // the time left, from the pace so far; unknown until some work is done
  const std::string left = done > 0.001 ? short_duration(elapsed * (1.0 - done) / done) : "?";
  char buf[160];
  std::snprintf(buf, sizeof buf, "search level %d of %d  frame %d  %5.1f%%  elapsed %s  left %s", level, levels,
                frame, 100.0 * done, short_duration(elapsed).c_str(), left.c_str());
  // back to the start of the line, the new text, then clear what an older, longer line left
  line_ = "\r";
  line_ += buf;
  line_ += "\033[K";
  std::fputs(line_.c_str(), terminal_);
  std::fflush(terminal_);
  drawn_ = true;
}

void ProgressDisplay::erase() {
  if (!drawn_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

}  // namespace trajid
