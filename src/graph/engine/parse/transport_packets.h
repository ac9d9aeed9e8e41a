#ifndef QUORVEX_GRAPH_ENGINE_PARSE_TRANSPORT_PACKETS_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_TRANSPORT_PACKETS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvex::engine {

// MPEG transport packets as files hold them: 188 bytes each, alone, after a
// 4-byte arrival time header (Blu-ray's 192-byte packets), or before 16
// bytes of error correction (204-byte packets).
constexpr size_t kTsPacketSize = 188;
constexpr uint8_t kTsSyncByte = 0x47;

struct TsPacketLayout {
  size_t size;        // bytes from one packet to the next
  size_t syncOffset;  // where in them the 188-byte packet starts
  bool operator==(const TsPacketLayout&) const = default;
};

// The layout whose sync bytes stand where they should in each of the first
// packets of `bytes` (a handful, or all when fewer, but at least two), from
// the first byte on; nullopt when no layout fits.
std::optional<TsPacketLayout> FindTsPacketLayout(std::span<const uint8_t> bytes);

// How many bytes at the start of a file that begins with `head` a reader
// that takes 188 bytes and then skips the rest of the packet must pass over
// to land on a sync byte every time: the 4-byte header of a 192-byte packet
// stream; none for any other file. Header bytes may hold the sync byte's
// value, so a reader that looks for the first one can lock onto a header.
size_t TsReadStart(std::span<const uint8_t> head);

// Where the packet that `tail`, the last bytes of a file, ends inside
// begins (its arrival time header, for 192-byte packets); nullopt when the
// file ends on a whole 188-byte packet, or when the bytes do not show one
// packet layout to their end (whatever follows the last packets is no cut
// packet, but something else: a recorder's padding, say). Bytes of a
// 192-byte packet's header or a 204-byte packet's error correction after
// the last whole packet hold no media and count as a clean end.
std::optional<size_t> IncompleteTsPacketAtEnd(std::span<const uint8_t> tail);

// The header fields of one transport packet that place it in its stream.
struct TsPacket {
  bool transportError = false;
  bool unitStart = false;
  uint16_t pid = 0;
  uint8_t continuity = 0;
  // The header says a payload follows; its counter counts such packets.
  bool hasPayload = false;
  // The adaptation field says the continuity counter may jump here.
  bool discontinuity = false;
  // Empty when an adaptation field fills or overruns the packet.
  std::span<const uint8_t> payload;
};

// Reads the 188-byte packet at the start of `packet`; false when it is
// shorter, lacks the sync byte or uses the reserved adaptation value, as
// demuxers skip such a packet whole.
bool ReadTsPacket(std::span<const uint8_t> packet, TsPacket* read);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_TRANSPORT_PACKETS_H_
