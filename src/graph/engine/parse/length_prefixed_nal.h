#ifndef QUORVEX_GRAPH_ENGINE_PARSE_LENGTH_PREFIXED_NAL_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_LENGTH_PREFIXED_NAL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvex::engine {

// An H.264 or HEVC access unit in start codes (Annex B, as transport and
// programme streams carry it) rewritten with a 4-byte big-endian length
// before each NAL unit instead, as Matroska stores it; byte for byte what
// libavformat's Matroska writer makes of the same access unit when it
// converts it itself, so a stream converted here is written exactly as one
// it converts. Its rules, kept to the letter:
//   - a start code is 00 00 01 with at least one byte after it; one zero
//     before it belongs to it (00 00 00 01), further zeros to the unit before;
//   - bytes before the first start code are dropped, and a unit runs to the
//     next start code or to the end, trailing zeros included;
//   - two start codes in a row give a unit of length 0;
//   - an access unit without a start code gives nothing at all.
// Nothing inside a unit (emulation prevention, filler, delimiters) changes.

// The most bytes the length-prefixed form of `size` bytes can take: each
// unit's 4-byte length replaces a start code of at least 3.
constexpr size_t LengthPrefixedBound(size_t size) { return size + size / 3 + 4; }

// Writes the length-prefixed form of `annexB` to the front of `out` and
// returns its size; nullopt, with `out` partly written, when `out` is too
// small for it (never when it holds LengthPrefixedBound bytes) or a unit is
// longer than a 4-byte length can say.
std::optional<size_t> ToLengthPrefixedNal(std::span<const uint8_t> annexB, std::span<uint8_t> out);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_LENGTH_PREFIXED_NAL_H_
