#ifndef QUORVEX_GRAPH_ENGINE_PARSE_ZERO_PAIRS_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_ZERO_PAIRS_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::engine {

// Where the first two zero bytes in a row begin at or after `from`, or
// data.size() when there are none. Every start code of H.264, HEVC and
// MPEG video begins with such a pair, and coded pictures hold one only every
// few thousand bytes (emulation prevention keeps them rare), so the search
// for start codes runs on this and looks closer only where it stops.
size_t FindZeroPair(std::span<const uint8_t> data, size_t from);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_ZERO_PAIRS_H_
