#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_WINDOW_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_WINDOW_H_

#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace quorvex::engine {

// How a title stream's packets of one clip are cut and moved, in the
// stream's time base.
struct TrackWindow {
  enum class Cut {
    kNone,     // kept whole: data streams
    kShown,    // video and subtitles: what begins within [in, out)
    kOverlap,  // audio: see PlaceInWindow
    kRestart,  // TrueHD, decodable only from a major sync on
  };
  Cut cut = Cut::kNone;
  int64_t in = 0;     // the first time the title shows, on the clip's clock
  int64_t out = 0;    // the time it stops showing
  int64_t shift = 0;  // added to move the clip's clock onto the title's
  // Audio: where the frames placed so far end, on the title's timeline;
  // none before the first.
  std::optional<int64_t> covered;
  // TrueHD: whether this clip's frames have reached their first major sync.
  bool synced = false;
};

// What becomes of one packet of a clip: false when the title does not show
// it; else its times are moved by the shift. A frame without a time is
// kept, as nothing tells it is outside. Whole frames only: an audio frame
// that begins before OUT and runs past it stays, and of the next clip's
// frames (which begin about at its IN, a little before or after) those
// that lie mostly over audio already placed go, so the overlap at a join
// is less than half a frame and never adds up, and no gap opens either.
// TrueHD cannot lose a frame once its decoder has begun from a clip's major
// sync: its clip begins with the major sync that ends after IN (the one
// that begins within a frame of it, as a clip's first does), whatever it
// overlaps, and keeps every frame after it that begins before OUT; the
// overlap is then at most two of its short frames.
bool PlaceInWindow(TrackWindow& window, AVPacket* packet);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_WINDOW_H_
