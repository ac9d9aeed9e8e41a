// Packets with arbitrary streams and timestamps through the joiner. Checks:
// every packet put in comes out, and each stream's packets come out in the
// order they went in (the joiner shifts their times, never reorders them); a
// packet's position carries its place in the input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graph/engine/source/splice_joiner.h"

namespace {

int64_t Take(const uint8_t*& data, size_t& size) {
  int32_t value = 0;
  const size_t n = std::min(size, sizeof value);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorvex::engine::SpliceJoiner;
  std::vector<SpliceJoiner::StreamInfo> streams = {{{1, 90000}, true}, {{1, 48000}, true}, {{1, 1000}, false}};
  SpliceJoiner joiner(streams);
  quorvex::engine::PacketHandle packet = quorvex::engine::MakePacket();
  size_t in = 0;
  size_t out = 0;
  std::array<int64_t, 4> lastOut;
  lastOut.fill(-1);
  const auto take = [&] {
    ++out;
    int64_t& last = lastOut[static_cast<size_t>(packet->stream_index)];
    if (packet->pos <= last) std::abort();
    last = packet->pos;
    av_packet_unref(packet.get());
  };
  const auto drain = [&] {
    while (joiner.Pop(packet.get())) take();
  };
  while (size > 0) {
    const uint8_t kind = *data++;
    --size;
    packet->stream_index = kind % 4;  // 3 is a stream that appeared later
    packet->pts = (kind & 0x10) != 0 ? AV_NOPTS_VALUE : Take(data, size);
    packet->dts = (kind & 0x20) != 0 ? AV_NOPTS_VALUE : Take(data, size);
    packet->duration = (kind & 0x40) != 0 ? Take(data, size) : 0;
    packet->pos = static_cast<int64_t>(in);
    ++in;
    if (joiner.Push(packet.get())) take();
    drain();
  }
  joiner.Finish();
  drain();
  if (in != out) std::abort();
  return 0;
}
