// The run's paths, written with "\" for a file system where letter case does not matter,
// mapped onto this one.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/paths.h"
#include "test_support.h"

namespace trajid::test {
namespace {

namespace fs = std::filesystem;

TEST(RunPaths, ComponentsMatchTheirParentsEntries) {
  RunDir dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.workdir());  // beside the root's entries, as a run starts
  fs::create_directories("../Alpha");
  fs::create_directories("../beta");
  fs::create_directories("../BETA");
  write_file("../Alpha/Data.TXT", "");
  struct Case {
    const char* spelled;
    bool match_name;
    const char* expected;
  };
  const Case cases[] = {
      {R"(..\Alpha\new.txt)", false, "../Alpha/new.txt"},    // exact
      {R"(..\ALPHA\new.txt)", false, "../Alpha/new.txt"},    // the single match in another case
      {R"(..\Beta\new.txt)", false, "../Beta/new.txt"},      // two matches: as written
      {R"(..\BETA\new.txt)", false, "../BETA/new.txt"},      // exact among several
      {R"(..\gamma\new.txt)", false, "../gamma/new.txt"},    // none: as written
      {R"(..\alpha\data.txt)", true, "../Alpha/Data.TXT"},   // a file to read is matched too
      {R"(..\alpha\data.txt)", false, "../Alpha/data.txt"},  // a file to create keeps its name
      {R"(..\Trajectory_Identification\OUTPUT\x.txt)", false, "../trajectory_identification/output/x.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_run_path(c.spelled, c.match_name), c.expected) << c.spelled;
  fs::current_path(previous);
}

TEST(RunPaths, NamesInMessagesKeepToOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"frame\n1.tif", "frame\\n1.tif"},
      {"a\\b\rc\td", "a\\b\\rc\\td"},  // a backslash stays as it is
      {std::string("x\0\x01\x1f\x7f", 5), "x\\x00\\x01\\x1f\\x7f"},
      {"d\xc3\xa9j\xc3\xa0 vu/\xff", "d\xc3\xa9j\xc3\xa0 vu/\xff"},  // bytes from 0x80 kept: UTF-8 and others
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(printable_name(name), shown) << shown;
}

}  // namespace
}  // namespace trajid::test
