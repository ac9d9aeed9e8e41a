#ifndef QUORVEX_TIMECODES_VIDEO_END_SHIFT_H_
#define QUORVEX_TIMECODES_VIDEO_END_SHIFT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "timecodes/mkvmerge_invocation.h"

namespace quorvex {

// How far apart the video's end and the end of the longest other track may
// lie and still count as together: 1 s, or 1 % of that track's end where
// that is more (a long broadcast's audio often runs on a second or two).
uint64_t TogetherBound(uint64_t otherEnd);

// How far a re-time must move the video's end, and leave it from the other
// track's, to be told: more than 1 s, or more than 1 % of the other track's
// end (a 15 s clip made 4 % longer is as far off as a film).
uint64_t MovedBound(uint64_t otherEnd);

// A re-time rewrites the video's timestamps alone: at a new rate the video
// lasts longer or shorter while the other tracks keep their length. Where
// the input's listing tells each track's end (its statistics tags), this is
// how far the video's new end lies after (negative: before) the end of the
// longest other track, when it lay within the bound of it before and lies
// beyond it now; nullopt otherwise, and where the listing does not tell.
//
// The video keeps its frames: `frames` where they were counted, else as
// many as its length holds at its old frame duration; the first of them
// comes at `newStart` nanoseconds, each `newFrame` nanoseconds after the
// one before.
std::optional<int64_t> VideoEndShift(const TrackListing& input, const VideoTrack& video, uint64_t newStart,
                                     double newFrame, std::optional<size_t> frames);

// The line on standard error for a shift, after the file's name.
std::string VideoEndShiftText(int64_t shift);

}  // namespace quorvex

#endif  // QUORVEX_TIMECODES_VIDEO_END_SHIFT_H_
