// Feeds any bytes to a title's clip window as a clip's packets: the first
// bytes choose the cut, IN, OUT and the shift; each packet after them is a
// presentation time step, a duration and up to 8 bytes of payload.
// Checks: no read outside a packet (the sanitizers), a kept packet of a cut
// stream begins before OUT, and video's or audio's ends after IN, and every
// kept packet is moved by the shift.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graph/engine/source/clip_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorvex::engine::TrackWindow;
  if (size < 4) return 0;
  TrackWindow window;
  window.cut = static_cast<TrackWindow::Cut>(data[0] % 4);
  window.in = data[1] * 100;
  window.out = window.in + data[2] * 100;
  window.shift = static_cast<int64_t>(data[3]) * 1000 - 50000;
  if (data[0] & 0x80) window.covered = window.in + window.shift + data[0] % 16 * 10;
  int64_t pts = 0;
  for (size_t at = 4; at + 3 <= size;) {
    pts += static_cast<int8_t>(data[at]) * 10;
    const int64_t duration = data[at + 1];
    const size_t payload = data[at + 2] % 9;
    at += 3;
    if (at + payload > size) break;
    // A copy of exactly the payload's length, so a read past it shows.
    std::vector<uint8_t> bytes(data + at, data + at + payload);
    at += payload;
    AVPacket packet{};
    packet.pts = pts;
    packet.dts = pts - 5;
    packet.duration = duration;
    packet.data = bytes.empty() ? nullptr : bytes.data();
    packet.size = static_cast<int>(bytes.size());
    if (!quorvex::engine::PlaceInWindow(window, &packet)) continue;
    if (packet.pts != pts + window.shift || packet.dts != pts - 5 + window.shift) __builtin_trap();
    if (window.cut != TrackWindow::Cut::kNone && pts >= window.out) __builtin_trap();
    const bool cutAtIn = window.cut == TrackWindow::Cut::kShown || window.cut == TrackWindow::Cut::kOverlap;
    if (cutAtIn && pts + duration < window.in) __builtin_trap();
  }
  return 0;
}
