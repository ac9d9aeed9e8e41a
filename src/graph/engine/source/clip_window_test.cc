#include "graph/engine/source/clip_window.h"

#include <gtest/gtest.h>

namespace quorvex::engine {
namespace {

struct Case {
  int64_t pts;
  int64_t dts;
  bool kept;
};

AVPacket Packet(int64_t pts, int64_t dts, int64_t duration) {
  AVPacket packet{};
  packet.pts = pts;
  packet.dts = dts;
  packet.duration = duration;
  return packet;
}

// A clip played from 1000 to 5000 on its clock, landing at 20000.
TEST(ClipWindowTest, VideoKeepsWhatBeginsWithinTheClipsPlayingTime) {
  TrackWindow window{TrackWindow::Cut::kShown, 1000, 5000, 19000, std::nullopt};
  for (const Case& c : {Case{999, 990, false}, Case{1000, 900, true}, Case{4999, 4990, true}, Case{5000, 5000, false},
                        Case{AV_NOPTS_VALUE, 3000, true}}) {
    SCOPED_TRACE(c.pts);
    AVPacket packet = Packet(c.pts, c.dts, 100);
    EXPECT_EQ(PlaceInWindow(window, &packet), c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(packet.pts, c.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : c.pts + 19000);
    EXPECT_EQ(packet.dts, c.dts + 19000);
  }
  TrackWindow data{TrackWindow::Cut::kNone, 1000, 5000, 19000, std::nullopt};
  AVPacket packet = Packet(7000, 7000, 0);
  EXPECT_TRUE(PlaceInWindow(data, &packet));
  EXPECT_EQ(packet.pts, 26000);
}

TEST(ClipWindowTest, AudioAtAJoinLosesTheFramesThatRepeatWhatCameBefore) {
  // The first clip: from its IN on, every frame that begins before OUT,
  // the last running past it.
  TrackWindow window{TrackWindow::Cut::kOverlap, 1000, 5000, 0, std::nullopt};
  for (const Case& c : {Case{900, 900, false}, Case{1000, 1000, true}, Case{4900, 4900, true}, Case{5200, 5200, false}}) {
    SCOPED_TRACE(c.pts);
    AVPacket packet = Packet(c.pts, c.dts, 300);
    EXPECT_EQ(PlaceInWindow(window, &packet), c.kept);
  }
  EXPECT_EQ(window.covered, 5200);
  // The next clip plays from 100 on its own clock, at 5000 on the title's:
  // a frame that ends by IN goes, and one that lies mostly over the first
  // clip's last; the one from 200 (5100 to 5400) lies mostly after it.
  window.in = 100;
  window.out = 4100;
  window.shift = 4900;
  for (const Case& c : {Case{-200, -200, false}, Case{-100, -100, false}, Case{200, 200, true}, Case{500, 500, true}}) {
    SCOPED_TRACE(c.pts);
    AVPacket packet = Packet(c.pts, c.dts, 300);
    EXPECT_EQ(PlaceInWindow(window, &packet), c.kept);
  }
  EXPECT_EQ(window.covered, 500 + 300 + 4900);
}

TEST(ClipWindowTest, TrueHdBeginsEachClipAtTheMajorSyncNearItsInAndLosesNothingAfter) {
  uint8_t major[8] = {0, 0, 0, 0, 0xf8, 0x72, 0x6f, 0xba};
  uint8_t minor[8] = {};
  TrackWindow window{TrackWindow::Cut::kRestart, 1000, 5000, 0, 5040};
  struct Frame {
    int64_t pts;
    bool majorSync;
    bool kept;
  };
  // A major sync that ends by IN is not the title's; the one that runs
  // over IN is, though it lies mostly over the clip before, and so is
  // every frame after it, however much it overlaps, until OUT.
  for (const Frame& f : {Frame{900, true, false}, Frame{975, false, false}, Frame{990, true, true},
                         Frame{1065, false, true}, Frame{1140, true, true}, Frame{4990, false, true},
                         Frame{5000, true, false}}) {
    SCOPED_TRACE(f.pts);
    AVPacket packet = Packet(f.pts, f.pts, 75);
    packet.data = f.majorSync ? major : minor;
    packet.size = 8;
    EXPECT_EQ(PlaceInWindow(window, &packet), f.kept);
  }
}

}  // namespace
}  // namespace quorvex::engine
