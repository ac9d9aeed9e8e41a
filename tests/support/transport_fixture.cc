/*
 * Builds MPEG transport packets for tests: Write frames each payload into one 188-byte packet with
 * the sync byte, PID, unit-start flag and that PID's continuity counter, padding short payloads
 * with adaptation stuffing. Table and Pes feed Write, and Recording strings a table, then video
 * and audio PES packets, together. The writer keeps its counters across calls, so packet order and
 * counter values follow call order. LaidOut (and Bytes through it) then turns packets into a byte
 * stream with an optional per-packet header or trailer.
 */
#include "transport_fixture.h"

#include <algorithm>

namespace quorvex::test_support {

void TransportWriter::Write(uint16_t pid, bool unitStart, std::span<const uint8_t> payload) {
  // A PID's counter starts at firstContinuity_ the first time that PID is written, then wraps
  // modulo 16.
  if (!used_[pid]) {
    used_[pid] = true;
    continuity_[pid] = firstContinuity_;
  }
  Packet packet;
  packet.fill(0xFF);
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8));
  packet[2] = static_cast<uint8_t>(pid & 0xFF);
  const size_t room = packet.size() - 4;
  const size_t taken = std::min(room, payload.size());
  size_t at = 4;
  if (taken < room) {
    // Adaptation stuffing fills what the payload leaves.
    const size_t field = room - taken;
    packet[3] = 0x30;
    packet[4] = static_cast<uint8_t>(field - 1);
    if (field > 1) packet[5] = 0x00;
    at += field;
  } else {
    packet[3] = 0x10;
  }
  // The counter goes into the low nibble, after the control bits chosen above.
  packet[3] = static_cast<uint8_t>(packet[3] | (continuity_[pid] & 0x0F));
  continuity_[pid] = (continuity_[pid] + 1) & 0x0F;
  std::copy_n(payload.begin(), taken, packet.begin() + static_cast<std::ptrdiff_t>(at));
  packets_.push_back(packet);
}

void TransportWriter::Table() {
  // Pointer field, then a PAT section: programme 1 on PID 0x0100. The CRC
  // is not checked by anything that reads these packets.
  const std::vector<uint8_t> section = {0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                        0x00, 0x01, 0xE1, 0x00, 0x00, 0x00, 0x00, 0x00};
  Write(kTablePid, true, section);
}

void TransportWriter::Pes(uint16_t pid, size_t size, bool statesLength) {
  // Stream id 0xE0 marks video and 0xBD anything else; the two length bytes stay 0 unless
  // statesLength.
  std::vector<uint8_t> pes = {0x00, 0x00, 0x01, static_cast<uint8_t>(pid == kVideoPid ? 0xE0 : 0xBD), 0, 0};
  if (statesLength) {
    pes[4] = static_cast<uint8_t>(size >> 8);
    pes[5] = static_cast<uint8_t>(size & 0xFF);
  }
  // The payload follows the byte pattern i*7+3 (truncated to 8 bits), so garbled or dropped data
  // shows.
  for (size_t i = 0; i < size; ++i) pes.push_back(static_cast<uint8_t>(i * 7 + 3));
  bool first = true;
  // Example: 700 video bytes plus the 6-byte start make 706, sent as 184, 184, 184 and 154 bytes;
  // only the first packet carries the unit-start flag.
  for (std::span<const uint8_t> rest(pes); !rest.empty();) {
    const size_t take = std::min<size_t>(rest.size(), 184);
    Write(pid, first, rest.first(take));
    rest = rest.subspan(take);
    first = false;
  }
}

void TransportWriter::Recording(int count, bool tableEachFrame) {
  Table();
  for (int i = 0; i < count; ++i) {
    if (tableEachFrame && i > 0) Table();
    // Video sizes grow by 90 bytes per frame, so no two frames are the same length.
    Pes(kVideoPid, 700 + 90 * static_cast<size_t>(i), false);
    Pes(kAudioPid, 400, true);
  }
}

size_t TransportWriter::LastStartOf(uint16_t pid) const {
  // Scans from the end; when no packet matches, the result is 0, the same as a match at packet 0.
  for (size_t i = packets_.size(); i-- > 0;) {
    const Packet& packet = packets_[i];
    if ((packet[1] & 0x40) != 0 && (((packet[1] & 0x1F) << 8) | packet[2]) == pid) return i;
  }
  return 0;
}

std::vector<uint8_t> TransportWriter::Bytes(std::span<const uint8_t> extra) const { return LaidOut(packets_, extra); }

std::vector<TransportWriter::Packet> Joined(const TransportWriter& first, const TransportWriter& second) {
  std::vector<TransportWriter::Packet> packets = first.packets();
  packets.insert(packets.end(), second.packets().begin(), second.packets().end());
  return packets;
}

std::vector<uint8_t> LaidOut(const std::vector<TransportWriter::Packet>& packets, std::span<const uint8_t> extra) {
  // A 4-byte extra is Blu-ray's header before the packet; longer ones are
  // error correction after it.
  const bool before = extra.size() == 4;
  std::vector<uint8_t> bytes;
  for (const TransportWriter::Packet& packet : packets) {
    if (before) bytes.insert(bytes.end(), extra.begin(), extra.end());
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    if (!before) bytes.insert(bytes.end(), extra.begin(), extra.end());
  }
  return bytes;
}

}  // namespace quorvex::test_support
