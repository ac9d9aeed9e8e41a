#include "graph/engine/source/clip_window.h"

#include <algorithm>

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

}  // namespace

bool PlaceInWindow(TrackWindow& window, AVPacket* packet) {
  if (window.cut != TrackWindow::Cut::kNone && packet->pts != AV_NOPTS_VALUE) {
    if (packet->pts >= window.out) return false;
    if (window.cut == TrackWindow::Cut::kRestart) {
      if (!window.synced) {
        if (!IsMajorSync(*packet) || packet->pts + std::max<int64_t>(packet->duration, 0) <= window.in) return false;
        window.synced = true;
      }
    } else if (window.cut == TrackWindow::Cut::kShown || !window.covered || packet->duration <= 0) {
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
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += window.shift;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += window.shift;
  return true;
}

}  // namespace quorvex::engine
