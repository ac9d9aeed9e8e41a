#include "graph/engine/parse/continuity_break.h"

#include <array>
#include <optional>
#include <vector>

#include "graph/engine/parse/transport_packets.h"

namespace quorvex::engine {
namespace {

constexpr uint16_t kProgramAssociationPid = 0;
constexpr uint16_t kNullPid = 0x1FFF;
constexpr size_t kPids = 0x2000;
// Start code prefix, stream id, PES_packet_length.
constexpr size_t kPesLengthEnd = 6;
// Bytes enough for the layout to be told in any case.
constexpr size_t kLayoutBytes = 2 * 204;
// Past the break, how many packets the other streams have to show whether
// they restart too; a stream rarer than that has no say.
constexpr size_t kVotingPackets = 8192;

// One stream's continuity counter as demuxers follow it.
class Counter {
 public:
  // Whether `packet` follows the one before (or may, after a discontinuity
  // it announces), taking its counter as the last.
  bool Follows(const TsPacket& packet) {
    // A packet without payload repeats the counter of the one before.
    const int expected = packet.hasPayload ? (last_ + 1) & 0x0F : last_;
    const bool follows = last_ < 0 || packet.discontinuity || packet.continuity == expected;
    last_ = packet.continuity;
    return follows;
  }
  void Forget() { last_ = -1; }

 private:
  int last_ = -1;
};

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

// The packets of `bytes` in one layout, aligned with a packet at `from`.
class PacketWalk {
 public:
  PacketWalk(std::span<const uint8_t> bytes, size_t from, TsPacketLayout layout)
      : bytes_(bytes), layout_(layout), first_(from % layout.size) {}

  // Calls `visit(offset, packet)` for each packet in order, with nullptr
  // for one without its sync byte, until `visit` answers false; answers
  // whether the bytes ran out first.
  template <class Visit>
  bool Each(Visit visit) const {
    // A packet needs its 188 bytes, not its trailer: the step past the last
    // one may overshoot the end.
    for (size_t at = first_; at <= bytes_.size() && bytes_.size() - at >= layout_.syncOffset + kTsPacketSize;
         at += layout_.size) {
      TsPacket packet;
      const std::span<const uint8_t> raw = bytes_.subspan(at + layout_.syncOffset, kTsPacketSize);
      const bool synced = raw[0] == kTsSyncByte;
      // Demuxers pass over a packet with the reserved adaptation value whole.
      if (synced && !ReadTsPacket(raw, &packet)) continue;
      if (!visit(at, synced ? &packet : nullptr)) return false;
    }
    return true;
  }
  size_t packetSize() const { return layout_.size; }

 private:
  std::span<const uint8_t> bytes_;
  TsPacketLayout layout_;
  size_t first_;
};

// Where the stream broke: its last packet before, the last programme
// association table after that, the packet that broke.
struct BreakPoint {
  size_t last = 0;
  std::optional<size_t> table;
  size_t at = 0;
};

enum class Vote : uint8_t { kUnseen, kWaiting, kRestarted, kFollowed };

// A lost packet breaks one stream; a join breaks them all, but each may
// follow on by chance (one in sixteen): a join is when other streams
// restart, at least as many as follow on.
bool JoinWins(size_t restarted, size_t followed) { return restarted > 0 && restarted >= followed; }

// Whether the other streams seen before the break restart there too.
ContinuityBreak VoteOnTheJoin(const PacketWalk& walk, uint16_t pid, const BreakPoint& point, bool toTheEnd) {
  std::vector<Counter> counters(kPids);
  std::vector<Vote> votes(kPids, Vote::kUnseen);
  size_t waiting = 0;
  size_t restarted = 0;
  size_t followed = 0;
  std::optional<ContinuityBreak> verdict;
  const size_t votingEnd = point.at + kVotingPackets * walk.packetSize();
  const bool ranOut = walk.Each([&](size_t at, const TsPacket* packet) {
    if (at > votingEnd) return false;
    if (packet == nullptr) {
      if (at > point.last) return false;  // the rest says nothing reliable
      // Out of step before the stream's last packet: what came before tells nothing.
      for (size_t i = 0; i < kPids; ++i) {
        counters[i].Forget();
        if (votes[i] == Vote::kWaiting) votes[i] = Vote::kUnseen;
      }
      waiting = 0;
      return true;
    }
    if (packet->pid == pid || packet->pid == kNullPid) return true;
    Vote& vote = votes[packet->pid];
    Counter& counter = counters[packet->pid];
    if (at <= point.last) {
      counter.Follows(*packet);
      if (vote == Vote::kUnseen) {
        vote = Vote::kWaiting;
        ++waiting;
      }
      return true;
    }
    if (vote != Vote::kWaiting) return true;
    // Packets between the stream's last one and the table may still be
    // the first recording's, following on; a break anywhere after the last
    // one, or a packet after the table that follows, settles the vote.
    if (packet->discontinuity || !counter.Follows(*packet)) {
      vote = Vote::kRestarted;
      ++restarted;
      --waiting;
    } else if (at >= *point.table) {
      vote = Vote::kFollowed;
      ++followed;
      --waiting;
    }
    // Settled once the streams still waiting cannot change the outcome.
    if (JoinWins(restarted, followed + waiting)) verdict = ContinuityBreak::kJoin;
    if (!JoinWins(restarted + waiting, followed)) verdict = ContinuityBreak::kDamage;
    return !verdict.has_value();
  });
  if (verdict) return *verdict;
  if (ranOut && !toTheEnd) return ContinuityBreak::kNotYet;
  return JoinWins(restarted, followed) ? ContinuityBreak::kJoin : ContinuityBreak::kDamage;
}

}  // namespace

ContinuityBreak FindContinuityBreak(std::span<const uint8_t> bytes, size_t from, uint16_t pid, bool toTheEnd) {
  if (from > bytes.size()) return ContinuityBreak::kDamage;
  const std::optional<TsPacketLayout> layout = FindTsPacketLayout(bytes.subspan(from));
  if (!layout) {
    return toTheEnd || bytes.size() - from >= kLayoutBytes ? ContinuityBreak::kDamage : ContinuityBreak::kNotYet;
  }
  const PacketWalk walk(bytes, from, *layout);
  Counter counter;
  PesProgress pes;
  std::optional<size_t> last;
  std::optional<BreakPoint> point;
  std::optional<ContinuityBreak> damage;
  const bool ranOut = walk.Each([&](size_t at, const TsPacket* packet) {
    if (at < from) return true;
    if (packet == nullptr) {
      damage = ContinuityBreak::kDamage;  // bytes lost or garbled
      return false;
    }
    // The table nearest the break: the one a joined recording starts with.
    if (packet->pid == kProgramAssociationPid && packet->unitStart && last) point = BreakPoint{*last, at, 0};
    if (packet->pid != pid) return true;
    if (packet->transportError) {
      damage = ContinuityBreak::kDamage;
      return false;
    }
    if (!counter.Follows(*packet)) {
      if (!packet->unitStart || !point || !pes.Complete()) damage = ContinuityBreak::kDamage;
      if (point) point->at = at;
      return false;
    }
    last = at;
    point.reset();  // a table counts only after the stream's last packet
    if (packet->unitStart && packet->hasPayload) pes.Start();
    pes.Add(packet->payload);
    return true;
  });
  if (damage) return *damage;
  if (ranOut) return toTheEnd ? ContinuityBreak::kDamage : ContinuityBreak::kNotYet;
  return VoteOnTheJoin(walk, pid, *point, toTheEnd);
}

}  // namespace quorvex::engine
