// Feeds any bytes to a title's clip window as clips' packets: the first
// bytes choose the cut, IN, OUT and the shift; each packet after them is a
// presentation time step, a duration and up to 8 bytes of payload, and may
// end its clip (a TrueHD track's next clip then follows, on a clock moved
// by the payload's first byte, the title's last when the flag says so).
// Checks: no read outside a packet (the sanitizers); a kept packet is
// moved by the shift, and one of a cut stream begins before OUT (but
// TrueHD's around the joins, whose intervals stay whole), and video's or
// audio's ends after IN; TrueHD's packets come out in their order, each
// clip's first a major sync, never more held than the bound and nothing
// once its clip has ended.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/engine/source/clip_window.h"

namespace {

using quorvex::engine::RestartCut;
using quorvex::engine::TrackWindow;

struct Sent {
  int64_t pts;
  int64_t shift;
  bool majorSync;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  TrackWindow window;
  window.cut = static_cast<TrackWindow::Cut>(data[0] % 4);
  window.in = data[1] * 100;
  window.out = window.in + data[2] * 100;
  window.shift = static_cast<int64_t>(data[3]) * 1000 - 50000;
  if (data[0] & 0x80) window.covered = window.in + window.shift + data[0] % 16 * 10;
  const bool trueHd = window.cut == TrackWindow::Cut::kRestart;
  window.last = (data[0] & 0x40) != 0;
  RestartCut cut;
  std::vector<Sent> sent;
  int64_t lastOut = -1;        // the index of the last packet out
  bool clipBegun = false;      // whether the clip's first packet is out
  const auto out = [&](const AVPacket& packet) {
    const auto index = static_cast<size_t>(packet.pos);
    if (packet.pos <= lastOut || index >= sent.size()) __builtin_trap();
    const Sent& was = sent[index];
    const int64_t expected = was.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : was.pts + was.shift;
    if (packet.pts != expected) __builtin_trap();
    if (!clipBegun && !was.majorSync) __builtin_trap();
    clipBegun = true;
    lastOut = packet.pos;
  };
  AVPacket popped{};
  const auto take = [&] {
    while (cut.Pop(&popped)) {
      out(popped);
      av_packet_unref(&popped);
    }
  };
  int64_t pts = 0;
  for (size_t at = 4; at + 3 <= size;) {
    pts += static_cast<int8_t>(data[at]) * 10;
    const int64_t duration = data[at + 1];
    const bool endsClip = (data[at + 2] & 0x80) != 0;
    const bool lastClip = (data[at + 2] & 0x40) != 0;
    const size_t payload = (data[at + 2] & 0x3f) % 9;
    at += 3;
    if (at + payload > size) break;
    // A copy of exactly the payload's length, so a read past it shows.
    std::vector<uint8_t> bytes(data + at, data + at + payload);
    at += payload;
    AVPacket packet{};
    // Some TrueHD packets carry no time, as a demuxer may give them.
    packet.pts = trueHd && duration == 255 ? AV_NOPTS_VALUE : pts;
    packet.dts = pts - 5;
    packet.duration = duration;
    packet.data = bytes.empty() ? nullptr : bytes.data();
    packet.size = static_cast<int>(bytes.size());
    packet.pos = static_cast<int64_t>(sent.size());
    const bool majorSync = bytes.size() >= 8 && bytes[4] == 0xf8 && bytes[5] == 0x72 && bytes[6] == 0x6f && bytes[7] == 0xba;
    sent.push_back({packet.pts, window.shift, majorSync});
    if (trueHd) {
      const TrackWindow::Restart before = window.restart;
      if (cut.Place(window, &packet)) out(packet);
      if (before == TrackWindow::Restart::kEnded && cut.Pop(&popped)) __builtin_trap();
      take();
      if (cut.held() > RestartCut::kMaxHeldFrames) __builtin_trap();
      const bool untimedOrHeld = packet.pts == AV_NOPTS_VALUE || window.restart != TrackWindow::Restart::kPlaying;
      if (window.last && !untimedOrHeld && lastOut == packet.pos && pts >= window.out) __builtin_trap();
      if (endsClip) {
        cut.EndClip(window);
        take();
        if (cut.held() != 0) __builtin_trap();
        // The next clip, on a clock of its own.
        window.shift += (bytes.empty() ? 0 : bytes[0]) * 10 - 1280;
        window.in = window.out;
        window.out += 2000;
        window.last = lastClip;
        window.restart = TrackWindow::Restart::kSeeking;
        clipBegun = false;
      }
      continue;
    }
    if (!quorvex::engine::PlaceInWindow(window, &packet)) continue;
    if (packet.pts != pts + window.shift || packet.dts != pts - 5 + window.shift) __builtin_trap();
    if (window.cut != TrackWindow::Cut::kNone && pts >= window.out) __builtin_trap();
    const bool cutAtIn = window.cut == TrackWindow::Cut::kShown || window.cut == TrackWindow::Cut::kOverlap;
    if (cutAtIn && pts + duration < window.in) __builtin_trap();
  }
  return 0;
}
