// mkvmerge's track listing of any content, as its JSON and as the tag
// durations it quotes: the listing's reader with each track's end, the
// check of a re-timed copy against it, and how far a re-time would move
// the video's end. Checks: nothing is read outside the text and no
// arithmetic overflows, whatever the tags claim (the sanitizers).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "timecodes/mkvmerge_invocation.h"
#include "timecodes/video_end_shift.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quorvex::ReadTagDuration(text);
  const quorvex::TrackListing listing = quorvex::ReadTrackListing(text);
  quorvex::OutputMismatch(listing, 0, listing, 0, UINT64_MAX);
  if (listing.firstVideo) {
    quorvex::VideoEndShift(listing, *listing.firstVideo, 0, 41708333.0, std::nullopt);
    quorvex::VideoEndShift(listing, *listing.firstVideo, 1000000, 40000000.0, 25);
  }
  return 0;
}
