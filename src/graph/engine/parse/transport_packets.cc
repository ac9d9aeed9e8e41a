#include "graph/engine/parse/transport_packets.h"

#include <algorithm>

namespace quorvex::engine {
namespace {

// Enough packets that payload bytes standing in for sync bytes by chance
// are out of the question.
constexpr size_t kLayoutRun = 8;

// Two layouts fit the same bytes only by chance; the order settles it.
constexpr TsPacketLayout kLayouts[] = {{192, 4}, {kTsPacketSize, 0}, {204, 0}};

bool Fits(std::span<const uint8_t> bytes, TsPacketLayout layout) {
  const size_t packets = std::min(kLayoutRun, bytes.size() / layout.size);
  if (packets < 2) return false;
  for (size_t i = 0; i < packets; ++i) {
    if (bytes[i * layout.size + layout.syncOffset] != kTsSyncByte) return false;
  }
  return true;
}

}  // namespace

std::optional<TsPacketLayout> FindTsPacketLayout(std::span<const uint8_t> bytes) {
  for (const TsPacketLayout layout : kLayouts) {
    if (Fits(bytes, layout)) return layout;
  }
  return std::nullopt;
}

size_t TsReadStart(std::span<const uint8_t> head) {
  const std::optional<TsPacketLayout> layout = FindTsPacketLayout(head);
  return layout && layout->size == 192 ? layout->syncOffset : 0;
}

std::optional<size_t> IncompleteTsPacketAtEnd(std::span<const uint8_t> tail) {
  for (size_t sync = 0; sync < tail.size(); ++sync) {
    if (tail[sync] != kTsSyncByte) continue;
    for (const TsPacketLayout layout : kLayouts) {
      // Sync bytes in their places from here to the very end, enough of
      // them that chance is out of the question.
      const size_t span = tail.size() - sync;
      if (span / layout.size < kLayoutRun) continue;
      bool fits = true;
      for (size_t at = sync; at < tail.size() && fits; at += layout.size) fits = tail[at] == kTsSyncByte;
      if (!fits) continue;
      const size_t rest = span % layout.size;
      if (rest == 0 || rest >= kTsPacketSize) return std::nullopt;
      const size_t packetStart = tail.size() - rest;
      // A 192-byte packet begins with its header, before the sync byte.
      return packetStart >= layout.syncOffset ? packetStart - layout.syncOffset : packetStart;
    }
  }
  return std::nullopt;
}

bool ReadTsPacket(std::span<const uint8_t> packet, TsPacket* read) {
  if (packet.size() < kTsPacketSize || packet[0] != kTsSyncByte) return false;
  const unsigned adaptation = (packet[3] >> 4) & 3;
  if (adaptation == 0) return false;
  TsPacket fields;
  fields.transportError = (packet[1] & 0x80) != 0;
  fields.unitStart = (packet[1] & 0x40) != 0;
  fields.pid = static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
  fields.continuity = packet[3] & 0x0F;
  fields.hasPayload = (adaptation & 1) != 0;
  size_t payloadStart = 4;
  if ((adaptation & 2) != 0) {
    const size_t length = packet[4];
    fields.discontinuity = length > 0 && (packet[5] & 0x80) != 0;
    payloadStart = 5 + length;
  }
  if (fields.hasPayload && payloadStart < kTsPacketSize) {
    fields.payload = packet.subspan(payloadStart, kTsPacketSize - payloadStart);
  }
  *read = fields;
  return true;
}

}  // namespace quorvex::engine
