#include "graph/engine/source/clip_window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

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

// TrueHD frames of 75 ticks, a major sync every fourth: restart intervals
// of 300 ticks from 0 on the clip's clock.
constexpr int64_t kFrame = 75;

struct Frame {
  int64_t pts;
  bool majorSync;
};

std::vector<Frame> Frames(int64_t from, int64_t to, int64_t interval = 4 * kFrame) {
  std::vector<Frame> frames;
  for (int64_t pts = from; pts < to; pts += kFrame) frames.push_back({pts, pts % interval == 0});
  return frames;
}

std::vector<int64_t> Times(int64_t from, int64_t to) {
  std::vector<int64_t> times;
  for (int64_t time = from; time < to; time += kFrame) times.push_back(time);
  return times;
}

// Places a clip's frames as ClipSequence does, released ones taken before
// each next packet, and ends the clip; answers the title's times of the
// frames that went on, in their order. Never more than the bound is held.
std::vector<int64_t> PlaceClip(RestartCut& cut, TrackWindow& window, const std::vector<Frame>& frames) {
  static uint8_t major[8] = {0x80, 0x04, 0, 0, 0xf8, 0x72, 0x6f, 0xba};
  static uint8_t minor[8] = {0x80, 0x04, 0, 0, 0, 0, 0, 0};
  std::vector<int64_t> placed;
  AVPacket out{};
  const auto take = [&] {
    while (cut.Pop(&out)) {
      placed.push_back(out.pts);
      av_packet_unref(&out);
    }
  };
  for (const Frame& frame : frames) {
    take();
    AVPacket packet = Packet(frame.pts, frame.pts, kFrame);
    packet.data = frame.majorSync ? major : minor;
    packet.size = 8;
    if (cut.Place(window, &packet)) placed.push_back(packet.pts);
    EXPECT_LE(cut.held(), RestartCut::kMaxHeldFrames);
  }
  cut.EndClip(window);
  take();
  EXPECT_EQ(cut.held(), 0u);
  return placed;
}

TEST(ClipWindowTest, TrueHdClipsJoinAtTheEndsOfWholeRestartIntervals) {
  struct Join {
    const char* name;
    TrackWindow window;  // its covered: where the clip before left the track
    std::vector<Frame> frames;
    std::vector<int64_t> placed;
    int64_t covered;  // after the clip
  };
  const auto window = [](int64_t in, int64_t out, int64_t shift, std::optional<int64_t> covered, bool last) {
    TrackWindow w{TrackWindow::Cut::kRestart, in, out, shift, covered};
    w.last = last;
    return w;
  };
  const std::vector<Join> cases = {
      // The first clip: from the major sync that ends after IN.
      {"the first clip begins with the major sync that runs over IN", window(310, 1000, 0, std::nullopt, false),
       Frames(0, 1500), Times(300, 900), 900},
      {"a major sync that ends by IN is not the title's", window(375, 1000, 0, std::nullopt, false), Frames(0, 1500),
       Times(600, 900), 900},
      // The outgoing clip: the interval around OUT whole or not at all.
      {"an interval that lies mostly after OUT goes", window(0, 1000, 0, std::nullopt, false), Frames(0, 1500),
       Times(0, 900), 900},
      {"one that lies mostly before OUT stays whole", window(0, 1100, 0, std::nullopt, false), Frames(0, 1500),
       Times(0, 1200), 1200},
      {"of two ends as near to OUT, the one before it", window(0, 1050, 0, std::nullopt, false), Frames(0, 1500),
       Times(0, 900), 900},
      {"an interval that ends at OUT stays", window(0, 1200, 0, std::nullopt, false), Frames(0, 1500), Times(0, 1200),
       1200},
      {"the clip's end ends the interval: near OUT it stays", window(0, 1000, 0, std::nullopt, false), Frames(0, 1050),
       Times(0, 1050), 1050},
      {"the clip's end ends the interval: far from OUT it goes", window(0, 1000, 0, std::nullopt, false),
       Frames(0, 1200), Times(0, 900), 900},
      {"the title's last clip ends with the frame that begins before OUT", window(0, 1000, 0, std::nullopt, true),
       Frames(0, 1500), Times(0, 1000), 1050},
      // The incoming clip: the major sync nearest to where the track was left.
      {"a major sync where the clip before left the track continues it", window(100, 1000, 600, 900, false),
       Frames(0, 1500), Times(900, 1500), 1500},
      {"within half a frame of it, as the clocks are rounded", window(100, 1000, 620, 900, false), Frames(0, 1500),
       Times(920, 1520), 1520},
      {"else the nearest: the later, leaving a gap", window(100, 1000, 650, 900, false), Frames(0, 1500),
       Times(950, 1550), 1550},
      {"else the nearest: the earlier, overlapping", window(100, 1000, 560, 900, false), Frames(0, 1500),
       Times(860, 1460), 1460},
      {"an interval that ends by IN is not the title's, however far the track was left", window(350, 1000, 1000, 0, false),
       Frames(0, 1500), Times(1300, 1900), 1900},
      {"a clip whose track begins after it was left begins there", window(0, 1000, 1000, 0, true), Frames(300, 1500),
       Times(1300, 2000), 2050},
      {"a clip that ends within its first interval keeps it where it lies nearest", window(0, 1000, 800, 900, true),
       Frames(0, 450, 600), Times(800, 1250), 1250},
      {"and drops it where it lies over what is covered", window(0, 1000, 600, 900, true), Frames(0, 225), {}, 900},
  };
  for (const Join& c : cases) {
    SCOPED_TRACE(c.name);
    RestartCut cut;
    TrackWindow w = c.window;
    EXPECT_EQ(PlaceClip(cut, w, c.frames), c.placed);
    EXPECT_EQ(w.covered, c.covered);
  }
}

TEST(ClipWindowTest, TrueHdJoinsOfClipsThatShareTheirRestartPointsLoseNothingAndRepeatNothing) {
  // Three clips cut from one stream of 300-tick intervals, each from the
  // last major sync before its IN to 450 ticks past its OUT, on clocks of
  // their own; the title plays 0-1030, 1030-2120, 2120-3000 of the stream.
  RestartCut cut;
  TrackWindow window{TrackWindow::Cut::kRestart, 0, 1030, 0, std::nullopt};
  std::vector<int64_t> placed = PlaceClip(cut, window, Frames(0, 1480));
  // The second clip's clock is the stream's less 5000: from 900 on.
  window.in = 1030 - 5000;
  window.out = 2120 - 5000;
  window.shift = 5000;
  window.restart = TrackWindow::Restart::kSeeking;
  std::vector<Frame> second = Frames(900, 2570);
  for (Frame& frame : second) frame.pts -= 5000;
  for (const int64_t time : PlaceClip(cut, window, second)) placed.push_back(time);
  window.in = 2120 + 700;
  window.out = 3000 + 700;
  window.shift = -700;
  window.last = true;
  window.restart = TrackWindow::Restart::kSeeking;
  std::vector<Frame> third = Frames(2100, 3450);
  for (Frame& frame : third) frame.pts += 700;
  for (const int64_t time : PlaceClip(cut, window, third)) placed.push_back(time);
  // Every frame of the stream once, in order, each interval whole but the
  // last, which ends with the title.
  EXPECT_EQ(placed, Times(0, 3000));
}

TEST(ClipWindowTest, TrueHdHoldsNoMoreThanItsBoundOfAnIntervalTooLongToHold) {
  constexpr int64_t kLong = 300 * kFrame;  // more frames than can be held
  struct Bound {
    const char* name;
    int64_t out;
    std::vector<int64_t> placed;
  };
  const int64_t bound = static_cast<int64_t>(RestartCut::kMaxHeldFrames) * kFrame;
  for (const Bound& c : {
           // Too far from OUT to be held: the interval stays whole.
           Bound{"begun too early to hold", bound + 1000, Times(0, kLong)},
           // Held to the bound and still nearer its end: it stays whole.
           Bound{"held to the bound, nearer its end", bound - 200, Times(0, kLong)},
           // Held to the bound with OUT near its start: it goes.
           Bound{"held to the bound, nearer its start", 100, {}},
       }) {
    SCOPED_TRACE(c.name);
    RestartCut cut;
    TrackWindow window{TrackWindow::Cut::kRestart, 0, c.out, 0, std::nullopt};
    EXPECT_EQ(PlaceClip(cut, window, Frames(0, 2 * kLong, kLong)), c.placed);
  }
}

TEST(ClipWindowTest, TrueHdFramesWithoutATimeGoWithTheirInterval) {
  struct Untimed {
    const char* name;
    bool last;
    int64_t out;
    std::vector<Frame> frames;
    std::vector<int64_t> placed;
  };
  // The frames, or the times, with one without a time at `at`.
  const auto with = [](std::vector<Frame> frames, size_t at) {
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), Frame{AV_NOPTS_VALUE, false});
    return frames;
  };
  const auto withNone = [](std::vector<int64_t> placed, size_t at) {
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(at), int64_t{AV_NOPTS_VALUE});
    return placed;
  };
  for (const Untimed& c : {
           Untimed{"before the first major sync", false, 1000, with(Frames(300, 1500), 0), Times(300, 900)},
           Untimed{"in an interval kept", false, 1000, with(Frames(0, 1500), 2), withNone(Times(0, 900), 2)},
           Untimed{"in the interval around OUT that stays", false, 1000, with(Frames(0, 975), 13), withNone(Times(0, 975), 13)},
           Untimed{"in the interval around OUT that goes", false, 920, with(Frames(0, 975), 13), Times(0, 900)},
           Untimed{"after the title's last frame", true, 1000, with(Frames(0, 1500), 15), Times(0, 1000)},
       }) {
    SCOPED_TRACE(c.name);
    RestartCut cut;
    TrackWindow window{TrackWindow::Cut::kRestart, 0, c.out, 0, std::nullopt};
    window.last = c.last;
    EXPECT_EQ(PlaceClip(cut, window, c.frames), c.placed);
  }
}

}  // namespace
}  // namespace quorvex::engine
