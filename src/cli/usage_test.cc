#include "cli/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/recording_console.h"

namespace quorvex {
namespace {

// The screen keeps its shape on every platform; only what the last two
// lines name differs (checked byte for byte by each platform's end-to-end
// tests).
TEST(UsageTest, TwentyEightLinesEndingWithTheSoftwareTheBuildNeeds) {
  RecordingConsole console;
  ShowUsage(console.console());
  const std::vector<std::string> lines = console.Lines();
  ASSERT_EQ(lines.size(), 28u);
  int empty = 0;
  for (const std::string& line : lines) {
    empty += line.empty() ? 1 : 0;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
  }
  EXPECT_EQ(empty, 5);  // lines 2, 5, 7, 16 and 25
  EXPECT_EQ(lines[25], "The following software is needed:");
  EXPECT_EQ(lines[26].substr(0, 4), "(1) ");
  EXPECT_EQ(lines[27].substr(0, 4), "(2) ");
  EXPECT_NE(lines[26][4], ' ');
  EXPECT_NE(lines[27][4], ' ');
  // mkvmerge re-times on every platform, and the line says where it comes from.
  EXPECT_NE(lines[27].find("https://mkvtoolnix.download/"), std::string::npos);
  EXPECT_EQ(console.ErrorLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvex
