#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_WINDOW_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "graph/engine/libav/libav_handles.h"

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
    kRestart,  // TrueHD, decodable only from a major sync on: see RestartCut
  };
  Cut cut = Cut::kNone;
  int64_t in = 0;     // the first time the title shows, on the clip's clock
  int64_t out = 0;    // the time it stops showing
  int64_t shift = 0;  // added to move the clip's clock onto the title's
  // Audio: where the frames placed so far end, on the title's timeline;
  // none before the first.
  std::optional<int64_t> covered;

  // TrueHD: whether the title ends with this clip.
  bool last = false;
  // TrueHD: how far this clip's frames have come.
  enum class Restart {
    kSeeking,    // before the major sync the clip's track begins with
    kStartHeld,  // holding an interval that may begin it, until its end shows
    kPlaying,
    kEndHeld,    // holding the interval that may end it, until its end shows
    kEnded,
  };
  Restart restart = Restart::kSeeking;
  int64_t heldFrom = 0;  // the major sync the held frames begin with, on the clip's clock
  int64_t heldEnd = 0;   // where they end so far
};

// What becomes of one packet of a clip of a stream that is not TrueHD:
// false when the title does not show it; else its times are moved by the
// shift. A frame without a time is kept, as nothing tells it is outside.
// Whole frames only: an audio frame that begins before OUT and runs past
// it stays, and of the next clip's frames (which begin about at its IN, a
// little before or after) those that lie mostly over audio already placed
// go, so the overlap at a join is less than half a frame and never adds
// up, and no gap opens either.
bool PlaceInWindow(TrackWindow& window, AVPacket* packet);

// A TrueHD track's frames across a title's joins. Its decoder begins at a
// major sync, and at each one checks what it has put out since the one
// before against what the encoder put out: a restart interval cut short,
// or one that is not the interval the major sync follows, fails the check
// (and a hardware decoder may mute there). So at a join the outgoing
// clip's track ends at an interval's end, whichever of the ends around OUT
// lies nearer to it, and the incoming clip's begins at the major sync
// nearest to where that end lies on the title's timeline, exactly there
// when the clips share their restart points, as clips cut from one master
// do. Whole intervals only, so where the clips' restart points differ the
// join leaves a gap or an overlap of about half an interval at most; each
// clip's frames keep their own times, so nothing adds up from join to
// join. The title's last clip ends, as other audio does, with the frame
// that begins before OUT: no major sync follows to check it.
//
// Where an interval ends shows only when the next major sync comes (or
// the clip ends), so the frames of an interval that may begin or end the
// clip are held back until then: at most one interval, a bounded number
// of frames in packets allocated once. Longer intervals are decided on the
// frames held so far.
class RestartCut {
 public:
  // Held frames are bounded by this: 0.21 s of TrueHD's 1/1200 s frames,
  // far longer than the restart intervals seen (FFmpeg's encoder makes
  // them 16 frames long).
  static constexpr size_t kMaxHeldFrames = 256;

  // False when the packet does not go on now: it is none of the title's
  // (left as it was), or it was taken to hold back or to follow frames
  // released before it (left blank). Else its times are moved.
  bool Place(TrackWindow& window, AVPacket* packet);
  // The clip's packets have ended: what is held is kept or dropped.
  void EndClip(TrackWindow& window);
  // Moves the next released packet, its times moved, into `packet`; false
  // when none is released. Every released packet is to be taken before the
  // next one is placed.
  bool Pop(AVPacket* packet);

  size_t held() const { return held_; }

 private:
  // The packet goes on, at once or behind the frames released before it.
  bool Keep(TrackWindow& window, AVPacket* packet);
  // Holds the packet back; false when no more can be held.
  bool Hold(TrackWindow& window, AVPacket* packet);
  void ReleaseHeld(TrackWindow& window);
  void DropHeld();
  // Decides on the interval held from a major sync that may begin the
  // clip, which ends at `next`.
  void ChooseStart(TrackWindow& window, int64_t next);
  // Decides on the held interval around OUT, which ends at `next`.
  void ChooseEnd(TrackWindow& window, int64_t next);
  // No more can be held: decided on what is held.
  void Overflow(TrackWindow& window);
  // The first frame of the clip's track, a major sync at `time`.
  bool Begin(TrackWindow& window, AVPacket* packet, int64_t time, int64_t duration);
  bool Ready();

  // A ring of packets: the released ones from `head_`, the held ones after
  // them.
  std::vector<PacketHandle> ring_;
  bool unavailable_ = false;  // the ring could not be allocated: nothing is held
  size_t head_ = 0;
  size_t released_ = 0;
  size_t held_ = 0;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_CLIP_WINDOW_H_
