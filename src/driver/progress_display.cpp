/*
 * Formats durations and draws a one-line progress status on a terminal, rewriting it in place with
 * a carriage return and the erase-to-end-of-line sequence. Each redraw is limited to one per
 * interval, and drawn_ records whether a line is on screen, so erase acts only once. detecting
 * restarts the clock on its first call, so its rate and time left count from the first frame.
 */
#include "driver/progress_display.h"

#include <cmath>

namespace trajid {

std::string short_duration(double seconds) {
  // The negated test sends negative values and NaN alike to "?".
  if (!(seconds >= 0.0)) return "?";
  // Rounded to whole seconds first: 125.4 gives "2m05s" and 3725 gives "1h02m", the seconds
  // dropped past an hour.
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

// Nothing drawn yet means a draw is due at once.
bool ProgressDisplay::due(Clock::time_point now) const { return !drawn_ || now - last_draw_ >= interval_; }

void ProgressDisplay::draw(const char* text, Clock::time_point now) {
  last_draw_ = now;
  // back to the start of the line, the new text, then clear what an older, longer line left
  line_ = "\r";
  line_ += text;
  line_ += "\033[K";
  std::fputs(line_.c_str(), terminal_);
  std::fflush(terminal_);
  drawn_ = true;
}

// The time left, from the pace so far; unknown until some work is done.
std::string ProgressDisplay::time_left(double elapsed, double done) {
  // Scales the time so far by the share still to do: 30 s elapsed at 0.25 done gives 90 s,
  // "1m30s". Up to 0.001 done gives "?".
  return done > 0.001 ? short_duration(elapsed * (1.0 - done) / done) : "?";
}

void ProgressDisplay::searching(std::int32_t level, std::int32_t levels, std::int32_t frame, double done) {
  const Clock::time_point now = Clock::now();
  if (!due(now)) return;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  char buf[160];
  std::snprintf(buf, sizeof buf, "search level %d of %d  frame %d  %5.1f%%  elapsed %s  left %s", level, levels,
                frame, 100.0 * done, short_duration(elapsed).c_str(), time_left(elapsed, done).c_str());
  draw(buf, now);
}

void ProgressDisplay::detecting(std::int32_t frames, std::int32_t total) {
  const Clock::time_point now = Clock::now();
  if (!detecting_) start_ = now;  // the rate and the time left from the first frame on
  detecting_ = true;
  // Reaching the total, or a total of 0, erases the line instead of drawing it.
  if (frames >= total) {
    erase();
    return;
  }
  if (!due(now)) return;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // A total of 0 counts as nothing done, avoiding a division by zero.
  const double done = total > 0 ? static_cast<double>(frames) / total : 0.0;
  char buf[160];
  std::snprintf(buf, sizeof buf, "detecting frame %d of %d  %5.1f%%  %.0f frames/s  elapsed %s  left %s", frames,
                total, 100.0 * done, elapsed > 0.0 ? frames / elapsed : 0.0, short_duration(elapsed).c_str(),
                time_left(elapsed, done).c_str());
  draw(buf, now);
}

void ProgressDisplay::erase() {
  if (!drawn_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

}  // namespace trajid
