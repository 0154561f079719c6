// The one-line progress display of the search and the quiet console it goes with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "driver/progress_display.h"
#include "driver/run.h"
#include "driver_scenario.h"

namespace trajid::test {
namespace {

// Flushes and rewinds so the whole stream is read from its start; reading to EOF leaves the
// position at the end, so later writes append and a second call returns everything.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  return s;
}

TEST(ProgressDisplay, RedrawsInPlaceAtMostOncePerIntervalAndErasesItself) {
  std::FILE* terminal = std::tmpfile();
  {
    // With a one-hour interval only the first update is drawn, which lets the test check the
    // throttling without timing.
    ProgressDisplay display(terminal, std::chrono::hours(1));
    display.searching(2, 4, 17, 0.5);
    display.searching(2, 4, 18, 0.51);  // within the interval: not drawn
    const std::string drawn = contents(terminal);
    EXPECT_EQ(drawn.rfind("\rsearch level 2 of 4  frame 17   50.0%  elapsed 0s  left 0s\033[K", 0), 0u) << drawn;
    EXPECT_EQ(drawn.find("frame 18"), std::string::npos);
  }  // erased when it goes
  const std::string all = contents(terminal);
  // The last four bytes are carriage return, ESC, '[' and 'K': back to column 0, then clear to end
  // of line.
  EXPECT_EQ(all.substr(all.size() - 4), "\r\033[K");
  std::fclose(terminal);
}

TEST(ProgressDisplay, ShowsTheFramesOfADetectionAndErasesItselfAtTheLast) {
  std::FILE* terminal = std::tmpfile();
  ProgressDisplay display(terminal, std::chrono::hours(1));
  display.detecting(50, 200);
  display.detecting(51, 200);  // within the interval: not drawn
  const std::string drawn = contents(terminal);
  EXPECT_EQ(drawn.rfind("\rdetecting frame 50 of 200   25.0%  ", 0), 0u) << drawn;
  EXPECT_NE(drawn.find(" frames/s  elapsed 0s  left 0s\033[K"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("frame 51"), std::string::npos);
  // Reaching the last frame erases the line instead of drawing "200 of 200", even within the
  // interval.
  display.detecting(200, 200);
  const std::string all = contents(terminal);
  EXPECT_EQ(all.substr(all.size() - 4), "\r\033[K");
  EXPECT_EQ(all.find("200 of 200"), std::string::npos);
  std::fclose(terminal);
}

TEST(ProgressDisplay, ShortDurations) {
  // Under a minute gives whole seconds (0.4 gives 0s), then minutes with two-digit seconds (125
  // gives 2m05s), then hours with two-digit minutes (3720 gives 1h02m); a negative value gives
  // "?".
  const std::pair<double, const char*> cases[] = {{0.4, "0s"},    {42, "42s"},     {125, "2m05s"},
                                                   {3720, "1h02m"}, {-1, "?"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(short_duration(seconds), text) << seconds;
}

TEST(ProgressDisplay, FollowsTheSearchLevelsOfARun) {
  Scenario s(small_recording(5, 12));
  s.write();
  std::FILE* console = std::tmpfile();
  std::FILE* terminal = std::tmpfile();
  RunConfig config;
  config.workdir = s.dir.workdir();
  config.console = console;
  config.pause = false;
  config.quiet = true;
  config.progress_display = terminal;
  ASSERT_EQ(run_program(config), 0);
  // drawn at the first frame searched, erased at the end
  const std::string drawn = contents(terminal);
  // At frame 1 no progress is measured yet, so 0.0% shows with an unknown time left.
  EXPECT_EQ(drawn.rfind("\rsearch level 1 of 4  frame 1    0.0%  elapsed 0s  left ?\033[K", 0), 0u) << drawn;
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");
  std::fclose(terminal);
  std::fclose(console);
}

}  // namespace
}  // namespace trajid::test
