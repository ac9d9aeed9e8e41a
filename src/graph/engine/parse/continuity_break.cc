#include "graph/engine/parse/continuity_break.h"

#include <array>
#include <cstddef>
#include <optional>

#include "graph/engine/parse/transport_packets.h"

namespace quorvex::engine {
namespace {

constexpr uint16_t kProgramAssociationPid = 0;
// Start code prefix, stream id, PES_packet_length.
constexpr size_t kPesLengthEnd = 6;
// Bytes enough for the layout to be told in any case.
constexpr size_t kLayoutBytes = 2 * 204;

// The PES packet of the stream being put together, as far as its length goes.
class PesProgress {
 public:
  void Start() {
    started_ = true;
    received_ = 0;
  }
  void Add(std::span<const uint8_t> payload) {
    if (!started_) return;
    for (size_t i = 0; i < payload.size() && received_ + i < kPesLengthEnd; ++i) head_[received_ + i] = payload[i];
    received_ += payload.size();
  }
  // Whether every byte its length promises arrived, and no more; one that
  // states no length (video) is complete at any size.
  bool Complete() const {
    if (!started_ || received_ < kPesLengthEnd) return false;
    if (head_[0] != 0 || head_[1] != 0 || head_[2] != 1) return false;
    const size_t length = (size_t{head_[4]} << 8) | head_[5];
    return length == 0 || received_ == kPesLengthEnd + length;
  }

 private:
  bool started_ = false;
  size_t received_ = 0;
  std::array<uint8_t, kPesLengthEnd> head_{};
};

}  // namespace

ContinuityBreak FindContinuityBreak(std::span<const uint8_t> bytes, uint16_t pid) {
  const std::optional<TsPacketLayout> layout = FindTsPacketLayout(bytes);
  if (!layout) return bytes.size() < kLayoutBytes ? ContinuityBreak::kNotYet : ContinuityBreak::kDamage;
  int lastContinuity = -1;
  bool tableSince = false;  // a programme association table since the stream's last packet
  PesProgress pes;
  for (size_t at = 0; bytes.size() - at >= layout->syncOffset + kTsPacketSize; at += layout->size) {
    const std::span<const uint8_t> raw = bytes.subspan(at + layout->syncOffset, kTsPacketSize);
    if (raw[0] != kTsSyncByte) return ContinuityBreak::kDamage;
    TsPacket packet;
    // Demuxers pass over a packet with the reserved adaptation value whole.
    if (!ReadTsPacket(raw, &packet)) continue;
    if (packet.pid == kProgramAssociationPid && packet.unitStart) tableSince = true;
    if (packet.pid != pid) continue;
    if (packet.transportError) return ContinuityBreak::kDamage;
    if (lastContinuity >= 0 && !packet.discontinuity) {
      // A packet without payload repeats the counter of the one before.
      const int expected = packet.hasPayload ? (lastContinuity + 1) & 0x0F : lastContinuity;
      if (packet.continuity != expected) {
        return packet.unitStart && tableSince && pes.Complete() ? ContinuityBreak::kJoin : ContinuityBreak::kDamage;
      }
    }
    lastContinuity = packet.continuity;
    tableSince = false;
    if (packet.unitStart && packet.hasPayload) pes.Start();
    pes.Add(packet.payload);
  }
  return ContinuityBreak::kNotYet;
}

}  // namespace quorvex::engine
