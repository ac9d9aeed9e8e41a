/*
 * Checks VideoEndShift, which takes a track listing, the video track, the video's new start and
 * frame length, and an optional frame count. It returns how many nanoseconds a re-time leaves the
 * video's end from the longest other track's end, or nothing. The table pins when a shift is
 * reported: the video and the longest other track must have ended within TogetherBound of each
 * other before, and the end must move by more than MovedBound. An untold end, no frame length and
 * no count, or no other track all give nothing. Further tests fix the two bounds and the message's
 * wording.
 */
#include "timecodes/video_end_shift.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvex {
namespace {

constexpr uint64_t kSecond = 1000000000;
constexpr uint64_t kMs = 1000000;
// 24000/1001 fps as nanoseconds per frame, about 41708333.33, kept as a double so that 750 frames
// come to 31.281 s with no per-frame truncation.
constexpr double kFilmFrame = 1e9 * 1001 / 24000;

// A listing of one video track (ID 0) and the other tracks' ends.
TrackListing Listing(std::optional<uint64_t> videoEnd, std::vector<std::optional<uint64_t>> otherEnds) {
  TrackListing listing;
  listing.readable = true;
  listing.tracks.push_back(ListedTrack{0, "video", "V_MPEG4/ISO/AVC", videoEnd});
  // Other tracks are numbered from 1, so the video keeps ID 0, the ID that Video() gives.
  uint32_t id = 1;
  for (const std::optional<uint64_t>& end : otherEnds)
    listing.tracks.push_back(ListedTrack{id++, "audio", "A_AC3", end});
  return listing;
}

// ID 0 ties this to the listing's video track; a nullopt duration is the case where the frame
// length is unknown.
VideoTrack Video(std::optional<uint64_t> frameDuration, uint64_t firstTimestamp = 0) {
  return VideoTrack{0, frameDuration, firstTimestamp};
}

TEST(VideoEndShiftTest, SaysHowFarARetimeMovesTheVideosEndFromTheOthers) {
  struct Case {
    const char* name;
    TrackListing listing;
    VideoTrack video;
    uint64_t newStart;
    double newFrame;
    std::optional<size_t> frames;
    std::optional<int64_t> shift;
  };
  // Traced: in "25 fps made film" the tracks ended 16 ms apart, within the 1 s TogetherBound of a
  // 30 s video, and the end moves 1.265 s, so a shift is given. In "audio that ran on" they ended
  // 10 s apart, which is past that bound, so nothing. In "film made 25 fps", 60 s over 41708333 ns
  // rounds to 1439 frames, which end 2.44 s early.
  const Case cases[] = {
      // 750 frames of 40 ms become 750 of 41.708 ms: 31.281 s against the audio's 30.016 s.
      {"25 fps made film", Listing(30 * kSecond, {30016 * kMs}), Video(40 * kMs), 0, kFilmFrame, std::nullopt,
       static_cast<int64_t>(750 * kFilmFrame) - static_cast<int64_t>(30016 * kMs)},
      {"film made 25 fps ends early", Listing(60 * kSecond, {60 * kSecond}), Video(41708333), 0, 40e6, std::nullopt,
       static_cast<int64_t>(1439 * 40 * kMs) - static_cast<int64_t>(60 * kSecond)},
      {"film stays film", Listing(7200 * kSecond, {7200 * kSecond + 20 * kMs}), Video(41708333), 0, kFilmFrame,
       std::nullopt, std::nullopt},
      // 0.41 s on a 10 s clip is 4 %: as far off as on a film.
      {"a short clip moves more than 1 %", Listing(10 * kSecond, {10016 * kMs}), Video(40 * kMs), 0, kFilmFrame,
       std::nullopt, static_cast<int64_t>(250 * kFilmFrame) - static_cast<int64_t>(10016 * kMs)},
      {"a film moves less than a second", Listing(600 * kSecond, {600 * kSecond}), Video(41708333), 0,
       41708333.0 * 1.001, std::nullopt, std::nullopt},
      {"a short clip moves less than 1 %", Listing(10 * kSecond, {10 * kSecond}), Video(40 * kMs), 0, 40e6 * 1.005,
       std::nullopt, std::nullopt},
      {"audio that ran on before is no concern of the re-time", Listing(30 * kSecond, {40 * kSecond}), Video(40 * kMs),
       0, kFilmFrame, std::nullopt, std::nullopt},
      {"the longest of the others counts", Listing(30 * kSecond, {20 * kSecond, 30 * kSecond}), Video(40 * kMs), 0,
       kFilmFrame, std::nullopt, static_cast<int64_t>(750 * kFilmFrame) - static_cast<int64_t>(30 * kSecond)},
      // Video that starts 2 s in keeps its start with its listed frames.
      {"counted frames from a late start", Listing(32 * kSecond, {32 * kSecond}), Video(40 * kMs, 2 * kSecond),
       2 * kSecond, kFilmFrame, 750,
       static_cast<int64_t>(2 * kSecond + 750 * kFilmFrame) - static_cast<int64_t>(32 * kSecond)},
      {"the video's end untold", Listing(std::nullopt, {30 * kSecond}), Video(40 * kMs), 0, kFilmFrame, std::nullopt,
       std::nullopt},
      {"one other track's end untold", Listing(30 * kSecond, {30 * kSecond, std::nullopt}), Video(40 * kMs), 0,
       kFilmFrame, std::nullopt, std::nullopt},
      {"no frame duration and no count", Listing(30 * kSecond, {30 * kSecond}), Video(std::nullopt), 0, kFilmFrame,
       std::nullopt, std::nullopt},
      {"video alone", Listing(30 * kSecond, {}), Video(40 * kMs), 0, kFilmFrame, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<int64_t> shift = VideoEndShift(c.listing, c.video, c.newStart, c.newFrame, c.frames);
    // Presence must match before the values are compared; a wrong presence stops this case here.
    ASSERT_EQ(shift.has_value(), c.shift.has_value());
    if (shift) {
      // A 1000 ns tolerance covers the gap between expectations built from double frame lengths
      // cast to int64_t and the function's own rounding.
      EXPECT_NEAR(static_cast<double>(*shift), static_cast<double>(*c.shift), 1e3);
    }
  }
}

TEST(VideoEndShiftTest, AnotherVideoTrackIsNotCopiedAndDoesNotCount) {
  TrackListing listing = Listing(30 * kSecond, {30016 * kMs});
  listing.tracks.push_back(ListedTrack{7, "video", "V_MPEG2", 90 * kSecond});
  // Track 7 ends at 90 s. If it counted as an other track, the 30 s video would not have ended
  // with it, and no shift would be given.
  EXPECT_TRUE(VideoEndShift(listing, Video(40 * kMs), 0, kFilmFrame, std::nullopt).has_value());
}

TEST(VideoEndShiftTest, TheBoundsAreASecondOrOnePercent) {
  // TogetherBound is the larger of 1 s and 1 % of the length: 1 s up to 100 s, then 72 s for two
  // hours.
  EXPECT_EQ(TogetherBound(10 * kSecond), kSecond);
  EXPECT_EQ(TogetherBound(100 * kSecond), kSecond);
  EXPECT_EQ(TogetherBound(7200 * kSecond), 72 * kSecond);
  // MovedBound is the smaller of the two: 150 ms for 15 s, capped at 1 s for two hours.
  EXPECT_EQ(MovedBound(15 * kSecond), 150 * kMs);
  EXPECT_EQ(MovedBound(7200 * kSecond), kSecond);
}

TEST(VideoEndShiftTest, TheLineSaysByHowMuchAndWhatWasRewritten) {
  // Nanoseconds are printed as seconds with three decimals; the sign picks "after" or "before",
  // and a negative shift prints its magnitude.
  EXPECT_EQ(VideoEndShiftText(1265125000),
            "the re-timed video ends 1.265 s after the longest other track, with which it ended before: only the "
            "video's timestamps were rewritten");
  EXPECT_EQ(VideoEndShiftText(-2440000000),
            "the re-timed video ends 2.440 s before the longest other track, with which it ended before: only the "
            "video's timestamps were rewritten");
}

}  // namespace
}  // namespace quorvex
