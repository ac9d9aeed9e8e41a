#ifndef QUORVEX_GRAPH_ENGINE_PARSE_CONTINUITY_BREAK_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_CONTINUITY_BREAK_H_

#include <cstdint>
#include <span>

namespace quorvex::engine {

// What the first break in one stream's continuity counter among some
// transport packets shows.
enum class ContinuityBreak {
  // The packets end before any break, or before the layout can be told:
  // more are needed.
  kNotYet,
  // Two complete recordings joined end to end: the break comes where a new
  // PES packet starts, the PES packet before it is complete as far as its
  // length says, and a programme association table lies between the
  // stream's last packet before the break and the one that breaks.
  kJoin,
  // Anything else: lost, repeated or garbled packets, a packet marked in
  // error, bytes that are not transport packets.
  kDamage,
};

// Walks the transport packets in `bytes`, which start at a packet boundary
// at or before the start of a PES packet of stream `pid`, to the first
// break in that stream's continuity, as demuxers count it. A break is what
// makes a demuxer mark the PES packet before it as corrupt.
ContinuityBreak FindContinuityBreak(std::span<const uint8_t> bytes, uint16_t pid);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_CONTINUITY_BREAK_H_
