#ifndef QUORVEX_GRAPH_ENGINE_PARSE_CONTINUITY_BREAK_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_CONTINUITY_BREAK_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::engine {

// What the first break in one stream's continuity counter among some
// transport packets shows.
enum class ContinuityBreak {
  // The bytes end before the answer is known: more are needed.
  kNotYet,
  // Two recordings joined end to end. The break comes where a new PES
  // packet starts, the PES packet before it is complete as far as its
  // length says, a programme association table lies between the stream's
  // last packet before the break and the one that breaks, and other
  // streams seen before the break restart there too (at least as many as
  // follow on), each with a break of its own between the stream's last
  // packet and its own first packet after the table nearest the break.
  kJoin,
  // Anything else: packets lost, repeated, garbled or marked in error,
  // bytes that are not transport packets, no break at all.
  kDamage,
};

// Walks the transport packets in `bytes` to the first break in the
// continuity of stream `pid` (as demuxers count it) from offset `from` on,
// where a PES packet of that stream starts, and tells what made it. A break
// is what makes a demuxer mark the PES packet before it as corrupt. The
// bytes before `from`, in the same layout, show the other streams' counters
// before the break. `toTheEnd` says the bytes run to the end of the file:
// the answer is then never kNotYet.
ContinuityBreak FindContinuityBreak(std::span<const uint8_t> bytes, size_t from, uint16_t pid, bool toTheEnd);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_CONTINUITY_BREAK_H_
