/*
 * Keeps one queue per stream of packets tagged with a time in microseconds, plus the count of
 * non-empty queues, the bytes held and the latest time seen; Push adds to these and Take, which
 * both pops use, subtracts. PopReady releases the front of the earliest queue only when every
 * stream waits, the bytes exceed the budget, or that packet lies more than the span before the
 * latest time. PopAny drops those conditions to drain the end. Emptied packet handles go to a
 * spare list that Push reuses.
 */
#include "graph/engine/output/packet_interleaver.h"

#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace quorvex::engine {
namespace {

// Marks a stream, or the interleaver as a whole, that has seen no time yet.
constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min();

}  // namespace

PacketInterleaver::PacketInterleaver(size_t streamCount, size_t byteBudget, int64_t maxSpan)
    : streams_(streamCount),
      lastTimes_(streamCount, kUnknown),
      byteBudget_(byteBudget),
      maxSpan_(maxSpan),
      latestTime_(kUnknown) {}

bool PacketInterleaver::Push(AVPacket* packet, AVRational timeBase) {
  PacketHandle held;
  if (spare_.empty()) {
    held = MakePacket();
    // Returning before anything is moved leaves the caller's packet as it was.
    if (held == nullptr) return false;
  } else {
    held = std::move(spare_.back());
    spare_.pop_back();
  }
  const auto stream = static_cast<size_t>(packet->stream_index);
  // Decoding time is preferred; a packet with neither keeps its stream's last time, so after a
  // packet at 40 ms an unstamped one is queued at 40000 µs, right behind it.
  const int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  int64_t time = lastTimes_[stream];
  if (stamp != AV_NOPTS_VALUE) time = av_rescale_q(stamp, timeBase, kMicrosecondTimeBase);
  // A packet without any time goes with the one before it.
  if (time == kUnknown) time = latestTime_ == kUnknown ? 0 : latestTime_;
  lastTimes_[stream] = time;
  // The latest time only grows, even when one stream steps back.
  if (latestTime_ == kUnknown || time > latestTime_) latestTime_ = time;

  av_packet_move_ref(held.get(), packet);
  bytes_ += static_cast<size_t>(held->size);
  // Counts streams with a non-empty queue, which is how PopReady tells that every stream waits.
  if (streams_[stream].empty()) ++streamsWaiting_;
  streams_[stream].push_back(Waiting{std::move(held), time});
  return true;
}

bool PacketInterleaver::PopReady(AVPacket* packet) {
  const int earliest = EarliestStream();
  if (earliest < 0) return false;
  const bool everyStreamWaiting = streamsWaiting_ == streams_.size();
  const bool overBudget = bytes_ > byteBudget_;
  // With a span of 1 s and packets at 0, 500, 1000 and 1001 ms, the latest is 1001000 µs: the
  // front at 0 is 1001000 behind and goes, the next at 500000 is only 501000 behind and stays.
  const bool spanTooLong = latestTime_ - streams_[static_cast<size_t>(earliest)].front().time > maxSpan_;
  if (!everyStreamWaiting && !overBudget && !spanTooLong) return false;
  Take(earliest, packet);
  return true;
}

bool PacketInterleaver::PopAny(AVPacket* packet) {
  const int earliest = EarliestStream();
  if (earliest < 0) return false;
  Take(earliest, packet);
  return true;
}

int PacketInterleaver::EarliestStream() const {
  int earliest = -1;
  for (size_t i = 0; i < streams_.size(); ++i) {
    if (streams_[i].empty()) continue;
    // Ties go to the lower stream, as they came in the order of the tracks.
    if (earliest < 0 || streams_[i].front().time < streams_[static_cast<size_t>(earliest)].front().time) {
      earliest = static_cast<int>(i);
    }
  }
  return earliest;
}

void PacketInterleaver::Take(int stream, AVPacket* packet) {
  std::deque<Waiting>& waiting = streams_[static_cast<size_t>(stream)];
  PacketHandle held = std::move(waiting.front().packet);
  waiting.pop_front();
  if (waiting.empty()) --streamsWaiting_;
  bytes_ -= static_cast<size_t>(held->size);
  av_packet_move_ref(packet, held.get());
  // The emptied handle is kept for Push to reuse.
  spare_.push_back(std::move(held));
}

}  // namespace quorvex::engine
