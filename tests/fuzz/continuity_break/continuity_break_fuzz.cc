// Transport packets of any content: the layout finder, the packet reader,
// the search for a cut last packet and the walk to a stream's first
// continuity break, from any start, for any stream, with the bytes ending
// there or not. The input's first five bytes choose the stream (two), the
// start (two) and whether the file ends with the bytes (one). Checks: no
// read outside the bytes (the sanitizers), a cut packet that begins within
// the bytes, and an answer for bytes that run to the end is never "not yet".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "graph/engine/parse/continuity_break.h"
#include "graph/engine/parse/transport_packets.h"

using quorvex::engine::ContinuityBreak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const auto pid = static_cast<uint16_t>(((data[0] << 8) | data[1]) & 0x1FFF);
  const size_t from = (static_cast<size_t>(data[2]) << 8) | data[3];
  const bool toTheEnd = (data[4] & 1) != 0;
  const std::span<const uint8_t> bytes(data + 5, size - 5);

  quorvex::engine::FindTsPacketLayout(bytes);
  quorvex::engine::TsReadStart(bytes);
  const std::optional<size_t> cut = quorvex::engine::IncompleteTsPacketAtEnd(bytes);
  if (cut && *cut >= bytes.size()) std::abort();
  for (size_t at = 0; at < bytes.size(); at += 188) {
    quorvex::engine::TsPacket packet;
    if (quorvex::engine::ReadTsPacket(bytes.subspan(at), &packet)) {
      volatile uint8_t sink = 0;
      for (uint8_t byte : packet.payload) sink = static_cast<uint8_t>(sink ^ byte);
    }
  }
  const ContinuityBreak found = quorvex::engine::FindContinuityBreak(bytes, from, pid, toTheEnd);
  if (toTheEnd && found == ContinuityBreak::kNotYet) std::abort();
  return 0;
}
