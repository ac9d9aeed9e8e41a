#include "graph/engine/parse/h264_parser_reach.h"

#include "graph/engine/parse/zero_pairs.h"

namespace quorvex::engine {
namespace {

// The most of a slice the parser extracts, and the one byte that keeps a
// longer remainder longer than that.
constexpr size_t kSliceBytesRead = 1000 + 1;

bool IsSliceHeader(uint8_t header) {
  const int type = header & 0x1f;
  return type == 1 || type == 5;
}

}  // namespace

size_t H264ParserReach(std::span<const uint8_t> frame) {
  const size_t size = frame.size();
  size_t at = 0;
  for (;;) {
    at = FindZeroPair(frame, at);
    // A start code whose header would lie past the end is not one the
    // parser reads.
    if (size - at < 4) return size;
    if (frame[at + 2] == 1 && IsSliceHeader(frame[at + 3])) {
      const size_t header = at + 3;
      return size - header > kSliceBytesRead ? header + kSliceBytesRead : size;
    }
    // The header byte, or the zero after the pair, may begin the next
    // start code.
    ++at;
  }
}

}  // namespace quorvex::engine
