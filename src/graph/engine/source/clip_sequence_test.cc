#include "graph/engine/source/clip_sequence.h"

#include <gtest/gtest.h>

namespace quorvex::engine {
namespace {

TEST(ClipSequenceTest, KeepsWhatTheTitleShowsMovedOntoItsTimeline) {
  // A clip played from 1000 to 5000 on its clock, landing at 20000.
  const ClipWindow window{1000, 5000, 19000};
  struct Case {
    int64_t pts;
    int64_t dts;
    bool trimmed;
    bool kept;
  };
  for (const Case& c : {Case{999, 990, true, false}, Case{1000, 900, true, true}, Case{4999, 4990, true, true},
                        // An audio frame beginning at OUT repeats what the next clip begins with.
                        Case{5000, 5000, true, false}, Case{AV_NOPTS_VALUE, 3000, true, true},
                        // Streams that are not cut keep everything.
                        Case{7000, 7000, false, true}}) {
    SCOPED_TRACE(c.pts);
    AVPacket packet{};
    packet.pts = c.pts;
    packet.dts = c.dts;
    EXPECT_EQ(PlaceInWindow(window, c.trimmed, &packet), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(packet.pts, c.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : c.pts + 19000);
    EXPECT_EQ(packet.dts, c.dts + 19000);
  }
}

}  // namespace
}  // namespace quorvex::engine
