#include "graph/engine/source/clip_window.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/intreadwrite.h>
}

namespace quorvex::engine {
namespace {

// A TrueHD access unit that carries a major sync: the restart information
// a decoder begins from.
bool IsMajorSync(const AVPacket& packet) {
  return packet.size >= 8 && AV_RB32(packet.data + 4) == 0xf8726fba;
}

void Shift(const TrackWindow& window, AVPacket* packet) {
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += window.shift;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += window.shift;
}

}  // namespace

bool PlaceInWindow(TrackWindow& window, AVPacket* packet) {
  if (window.cut != TrackWindow::Cut::kNone && packet->pts != AV_NOPTS_VALUE) {
    if (packet->pts >= window.out) return false;
    if (window.cut == TrackWindow::Cut::kShown || window.cut == TrackWindow::Cut::kRestart || !window.covered ||
        packet->duration <= 0) {
      if (packet->pts < window.in) return false;
    } else {
      // A frame that ends by IN is none of the title's; one that lies
      // mostly over what the clip before gave repeats it.
      const int64_t start = packet->pts + window.shift;
      if (packet->pts + packet->duration <= window.in || start + packet->duration / 2 < *window.covered) return false;
    }
    if (window.cut == TrackWindow::Cut::kOverlap) {
      const int64_t end = packet->pts + window.shift + std::max<int64_t>(packet->duration, 0);
      window.covered = window.covered ? std::max(*window.covered, end) : end;
    }
  }
  Shift(window, packet);
  return true;
}

bool RestartCut::Ready() {
  if (!ring_.empty()) return true;
  if (unavailable_) return false;
  // One more than can be held: the frame that follows those released.
  ring_.resize(kMaxHeldFrames + 1);
  for (PacketHandle& slot : ring_) {
    slot = MakePacket();
    if (slot == nullptr) {
      ring_.clear();
      unavailable_ = true;
      return false;
    }
  }
  return true;
}

bool RestartCut::Keep(TrackWindow& window, AVPacket* packet) {
  if (packet->pts != AV_NOPTS_VALUE) {
    const int64_t end = packet->pts + window.shift + std::max<int64_t>(packet->duration, 0);
    window.covered = window.covered ? std::max(*window.covered, end) : end;
  }
  Shift(window, packet);
  if (released_ == 0) return true;
  // Frames are released only by the packet being placed, and nothing is
  // held then: the slot after them is free.
  av_packet_move_ref(ring_[(head_ + released_) % ring_.size()].get(), packet);
  ++released_;
  return false;
}

bool RestartCut::Hold(TrackWindow& window, AVPacket* packet) {
  if (held_ >= kMaxHeldFrames || !Ready() || released_ + held_ >= ring_.size()) return false;
  if (packet->pts != AV_NOPTS_VALUE) {
    window.heldEnd = std::max(window.heldEnd, packet->pts + std::max<int64_t>(packet->duration, 0));
  }
  Shift(window, packet);
  av_packet_move_ref(ring_[(head_ + released_ + held_) % ring_.size()].get(), packet);
  ++held_;
  return true;
}

void RestartCut::ReleaseHeld(TrackWindow& window) {
  if (held_ == 0) return;
  const int64_t end = window.heldEnd + window.shift;
  window.covered = window.covered ? std::max(*window.covered, end) : end;
  released_ += held_;
  held_ = 0;
}

void RestartCut::DropHeld() {
  for (size_t i = 0; i < held_; ++i) av_packet_unref(ring_[(head_ + released_ + i) % ring_.size()].get());
  held_ = 0;
}

bool RestartCut::Pop(AVPacket* packet) {
  if (released_ == 0) return false;
  av_packet_move_ref(packet, ring_[head_].get());
  head_ = (head_ + 1) % ring_.size();
  --released_;
  return true;
}

void RestartCut::ChooseStart(TrackWindow& window, int64_t next) {
  // On the clip's clock: where the clip before left the track.
  const int64_t covered = window.covered ? *window.covered - window.shift : window.in;
  bool begins = false;
  if (next > window.in && next > covered) {
    // Of the interval held and the one after it, the one whose start lies
    // nearer to that end; an interval that ends by IN, or over what is
    // covered already, is none of the title's.
    begins = covered - window.heldFrom <= next - covered;
  }
  if (begins) {
    ReleaseHeld(window);
    window.restart = TrackWindow::Restart::kPlaying;
  } else {
    DropHeld();
    window.restart = TrackWindow::Restart::kSeeking;
  }
}

void RestartCut::ChooseEnd(TrackWindow& window, int64_t next) {
  // The end nearer to OUT; of two as near, the one before it, which
  // repeats nothing of the next clip.
  if (next - window.out < window.out - window.heldFrom) {
    ReleaseHeld(window);
  } else {
    DropHeld();
  }
  window.restart = TrackWindow::Restart::kEnded;
}

void RestartCut::Overflow(TrackWindow& window) {
  // The interval ends at the earliest where the frames held so far end.
  if (window.restart == TrackWindow::Restart::kStartHeld) {
    ChooseStart(window, window.heldEnd);
    return;
  }
  if (window.out - window.heldFrom <= window.heldEnd - window.out) {
    DropHeld();
    window.restart = TrackWindow::Restart::kEnded;
    return;
  }
  // Kept whole up to the next major sync, which ends the clip's track.
  ReleaseHeld(window);
  window.restart = TrackWindow::Restart::kPlaying;
}

bool RestartCut::Begin(TrackWindow& window, AVPacket* packet, int64_t time, int64_t duration) {
  if (!window.covered) {
    // The track's first frames: from the major sync that ends after IN.
    if (time + duration <= window.in) return false;
    window.restart = TrackWindow::Restart::kPlaying;
    return Place(window, packet);
  }
  const int64_t covered = *window.covered - window.shift;
  // A major sync where the clip before left the track continues it
  // exactly; within half a frame, as the clips' clocks are rounded.
  const bool continues = std::abs(time - covered) <= duration / 2;
  if (!continues && (time < covered || time < window.in)) {
    // Its interval may lie over what is covered or end by IN: held until
    // the next major sync tells.
    window.restart = TrackWindow::Restart::kStartHeld;
    window.heldFrom = time;
    window.heldEnd = time;
    if (Hold(window, packet)) return false;
    // Nothing can be held: the clip begins here if the frame reaches past both.
    if (time + duration <= std::max(covered, window.in)) {
      window.restart = TrackWindow::Restart::kSeeking;
      return false;
    }
  }
  window.restart = TrackWindow::Restart::kPlaying;
  return Place(window, packet);
}

bool RestartCut::Place(TrackWindow& window, AVPacket* packet) {
  const bool timed = packet->pts != AV_NOPTS_VALUE;
  const int64_t time = packet->pts;
  const int64_t duration = std::max<int64_t>(packet->duration, 0);
  const bool majorSync = timed && IsMajorSync(*packet);
  switch (window.restart) {
    case TrackWindow::Restart::kSeeking:
      return majorSync && Begin(window, packet, time, duration);
    case TrackWindow::Restart::kStartHeld:
      if (majorSync) {
        ChooseStart(window, time);
        return Place(window, packet);
      }
      break;
    case TrackWindow::Restart::kPlaying:
      if (!timed) return Keep(window, packet);
      // The title's last frame begins before OUT; an interval that begins
      // at or after it is the next clip's.
      if (time >= window.out && (window.last || majorSync)) {
        window.restart = TrackWindow::Restart::kEnded;
        return false;
      }
      if (window.last) return Keep(window, packet);
      if (majorSync) {
        // An interval that may run past OUT is held until its end shows.
        constexpr int64_t kFrames = static_cast<int64_t>(kMaxHeldFrames);
        if (window.out - time <= kFrames * std::min(duration, std::numeric_limits<int64_t>::max() / kFrames)) {
          window.restart = TrackWindow::Restart::kEndHeld;
          window.heldFrom = time;
          window.heldEnd = time;
          if (Hold(window, packet)) return false;
          window.restart = TrackWindow::Restart::kPlaying;
        }
      }
      // An interval begun before it could be held stays whole past OUT.
      return Keep(window, packet);
    case TrackWindow::Restart::kEndHeld:
      if (majorSync) {
        if (time < window.out) {
          // A whole interval before OUT.
          ReleaseHeld(window);
          window.restart = TrackWindow::Restart::kPlaying;
          return Place(window, packet);
        }
        ChooseEnd(window, time);
        return false;
      }
      break;
    case TrackWindow::Restart::kEnded:
      return false;
  }
  // Within a held interval.
  if (Hold(window, packet)) return false;
  Overflow(window);
  return Place(window, packet);
}

void RestartCut::EndClip(TrackWindow& window) {
  // The clip's track ends with the frames held: its end ends their interval.
  if (window.restart == TrackWindow::Restart::kStartHeld) ChooseStart(window, window.heldEnd);
  if (window.restart == TrackWindow::Restart::kEndHeld) ChooseEnd(window, window.heldEnd);
  window.restart = TrackWindow::Restart::kEnded;
}

}  // namespace quorvex::engine
