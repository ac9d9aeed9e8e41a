/*
 * Tells whether a re-time parted the video's end from the other tracks' end. It takes the chosen
 * video's end and the longest other end from the listing, counts the video's frames when they were
 * not given, and finds where the video ends at its new frame length. A shift comes back only when
 * the two ends lay within TogetherBound before and the new end lies beyond MovedBound both from
 * the other end and from the old video end; VideoEndShiftText words it.
 */
#include "timecodes/video_end_shift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvex {

// A 2 h track (7.2e12 ns) allows 72 s; a 15 s clip allows the 1 s floor.
uint64_t TogetherBound(uint64_t otherEnd) { return std::max<uint64_t>(1000000000u, otherEnd / 100); }

// The 15 s clip needs only 0.15 s; the 2 h film needs 1 s.
uint64_t MovedBound(uint64_t otherEnd) { return std::min<uint64_t>(1000000000u, otherEnd / 100); }

std::optional<int64_t> VideoEndShift(const TrackListing& input, const VideoTrack& video, uint64_t newStart,
                                     double newFrame, std::optional<size_t> frames) {
  std::optional<uint64_t> videoEnd;
  std::optional<uint64_t> otherEnd;
  for (const ListedTrack& track : input.tracks) {
    if (track.type == "video") {
      if (track.id == video.id) videoEnd = track.end;
      continue;  // other video tracks are not copied
    }
    // One track whose end is unknown could be the longest.
    if (!track.end) return std::nullopt;
    // With no track but video, otherEnd stays empty and no shift is told.
    otherEnd = std::max(otherEnd.value_or(0), *track.end);
  }
  if (!videoEnd || !otherEnd || newFrame <= 0) return std::nullopt;
  const uint64_t start = video.firstTimestamp.value_or(0);
  if (*videoEnd < start) return std::nullopt;
  if (!frames) {
    if (!video.frameDuration) return std::nullopt;
    // A 10 s video at 41708333 ns a frame gives 239.76, rounded to 240 frames.
    frames = static_cast<size_t>(
        std::llround(static_cast<double>(*videoEnd - start) / static_cast<double>(*video.frameDuration)));
  }
  const uint64_t bound = TogetherBound(*otherEnd);
  const auto apart = [&](double end) { return std::abs(end - static_cast<double>(*otherEnd)); };
  if (apart(static_cast<double>(*videoEnd)) > static_cast<double>(bound)) return std::nullopt;
  // Start 0, 40 ms frames and 240 frames end at 9.6 s.
  const double newEnd = static_cast<double>(newStart) + newFrame * static_cast<double>(*frames);
  const auto moved = static_cast<double>(MovedBound(*otherEnd));
  // A new end still close to the other track's end, or hardly moved from the old one, is not told.
  if (apart(newEnd) <= moved || std::abs(newEnd - static_cast<double>(*videoEnd)) <= moved) return std::nullopt;
  return static_cast<int64_t>(std::llround(newEnd - static_cast<double>(*otherEnd)));
}

std::string VideoEndShiftText(int64_t shift) {
  char seconds[32];
  // A shift of -400000000 ns reads "0.400 s before".
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(std::llabs(shift)) / 1e9);
  return std::string("the re-timed video ends ") + seconds + " s " + (shift > 0 ? "after" : "before") +
         " the longest other track, with which it ended before: only the video's timestamps were rewritten";
}

}  // namespace quorvex
