#include "graph/engine/parse/hevc_frame_ends.h"

#include "graph/engine/parse/zero_pairs.h"

namespace quorvex::engine {
namespace {

// How far back from the byte just scanned the start code begins: the parser
// looks at a start code once it has seen its NAL header and the byte after.
constexpr size_t kStartCodeBack = 5;

bool BeginsAccessUnit(int nalType) {
  return (nalType >= 32 && nalType <= 37) || nalType == 39 || (nalType >= 41 && nalType <= 44) ||
         (nalType >= 48 && nalType <= 55);
}

bool IsSlice(int nalType) { return nalType <= 9 || (nalType >= 16 && nalType <= 21); }

}  // namespace

bool HevcFrameEnds::EndsFrame(uint64_t window) {
  if (((window >> 24) & 0xFFFFFF) != 1) return false;
  const int nalType = static_cast<int>((window >> 17) & 0x3F);
  if (BeginsAccessUnit(nalType)) {
    if (!frameStartFound_) return false;
    frameStartFound_ = false;
    return true;
  }
  // The newest byte opens the slice header with the flag.
  if (!IsSlice(nalType) || (window & 0x80) == 0) return false;
  frameStartFound_ = !frameStartFound_;
  return !frameStartFound_;
}

int64_t HevcFrameEnds::Find(std::span<const uint8_t> piece) {
  const uint8_t* const bytes = piece.data();
  const size_t size = piece.size();
  // A start code that begins before the piece is found with the history.
  size_t i = 0;
  for (; i < size && i < kStartCodeBack; ++i) {
    history_ = history_ << 8 | bytes[i];
    if (EndsFrame(history_)) return static_cast<int64_t>(i) - static_cast<int64_t>(kStartCodeBack);
  }
  // From here on a start code lies within the piece: only where two zeros
  // meet and a one follows is there anything to look at.
  for (size_t pair = FindZeroPair(piece, 0); pair + kStartCodeBack < size; pair = FindZeroPair(piece, pair + 1)) {
    if (bytes[pair + 2] != 1) continue;
    uint64_t window = 0;
    for (size_t k = pair; k <= pair + kStartCodeBack; ++k) window = window << 8 | bytes[k];
    if (EndsFrame(window)) {
      // Only these six bytes are ever looked at again.
      history_ = window;
      return static_cast<int64_t>(pair);
    }
  }
  // The history as the parser's, having shifted in every byte of the piece.
  for (size_t k = size >= 8 && size - 8 > i ? size - 8 : i; k < size; ++k) history_ = history_ << 8 | bytes[k];
  return kNotFound;
}

}  // namespace quorvex::engine
