/*
 * Checks the progress line against a terminal double that appends each shown text in brackets and
 * each clear as "[cleared]", so the whole sequence of calls becomes one comparable string.
 */
#include "graph/engine/streaming/progress_line.h"

#include <gtest/gtest.h>

namespace quorvex::engine {
namespace {

class RecordingTerminal final : public ProgressTerminal {
 public:
  explicit RecordingTerminal(std::string& text) : text_(text) {}
  void Show(std::string_view text) override { text_ += "[" + std::string(text) + "]"; }
  void Clear() override { text_ += "[cleared]"; }

 private:
  std::string& text_;
};

TEST(ProgressLineTest, RedrawsOnlyWhenThePercentageChangesAndWipesAtTheEnd) {
  std::string shown;
  {
    ProgressLine line(std::make_unique<RecordingTerminal>(shown));
    line.Update(0, 1000);
    line.Update(5, 1000);  // still 0%
    line.Update(420, 1000);
    line.Update(2000, 1000);  // a source that grew while read stays at 100%
  }
  // The trailing [cleared] comes from the destructor at the end of the block.
  EXPECT_EQ(shown, "[Progress: 0%][Progress: 42%][Progress: 100%][cleared]");
}

TEST(ProgressLineTest, SilentWithoutATerminalOrASize) {
  std::string shown;
  ProgressLine none(nullptr);
  none.Update(1, 2);
  ProgressLine empty(std::make_unique<RecordingTerminal>(shown));
  // A zero total draws nothing, so shown_ stays -1 and Clear has nothing to wipe.
  empty.Update(0, 0);
  empty.Clear();
  EXPECT_EQ(shown, "");
}

}  // namespace
}  // namespace quorvex::engine
