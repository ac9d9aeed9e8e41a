#include "graph/engine/parse/length_prefixed_nal.h"

#include <cstring>
#include <limits>

namespace quorvex::engine {
namespace {

// Sixteen bytes compared at once (SSE2 on x86-64, NEON on ARM, plain code
// elsewhere; a GCC and Clang extension).
using Lanes = uint8_t __attribute__((vector_size(16)));

bool IsStartCode(const uint8_t* at) { return at[0] == 0 && at[1] == 0 && at[2] == 1; }

// Where the first start code at or after `from` begins, or data.size() when
// none does. libavformat looks only at start codes with a byte after their
// 01. Coded pictures hold two zeros in a row only every few thousand bytes,
// so sixteen positions are ruled out at a time by finding no such pair
// among them, and only a block with one is looked at a byte at a time.
size_t FindStartCode(std::span<const uint8_t> data, size_t from) {
  const size_t size = data.size();
  if (size < 4 || from > size - 4) return size;
  const size_t last = size - 4;  // where the last possible start code begins
  const uint8_t* const bytes = data.data();
  size_t at = from;
  // A block of positions at ... at + 15 reads up to at + 17, within `last`.
  while (last - at >= 16) {
    Lanes here;
    Lanes next;
    std::memcpy(&here, bytes + at, sizeof here);
    std::memcpy(&next, bytes + at + 1, sizeof next);
    const auto pairs = (here | next) == 0;
    uint64_t halves[2];
    static_assert(sizeof pairs == sizeof halves);
    std::memcpy(halves, &pairs, sizeof halves);
    if ((halves[0] | halves[1]) != 0) {
      for (size_t q = at; q < at + 16; ++q) {
        if (IsStartCode(bytes + q)) return q;
      }
    }
    at += 16;
  }
  for (; at <= last; ++at) {
    if (IsStartCode(bytes + at)) return at;
  }
  return size;
}

// The start of the next unit's start code at or after `from`, with the one
// zero before it that makes a 4-byte start code, when there is one past
// `from`.
size_t StartCodeFrom(std::span<const uint8_t> data, size_t from) {
  size_t at = FindStartCode(data, from);
  if (from < at && at < data.size() && data[at - 1] == 0) --at;
  return at;
}

}  // namespace

std::optional<size_t> ToLengthPrefixedNal(std::span<const uint8_t> annexB, std::span<uint8_t> out) {
  const size_t size = annexB.size();
  size_t written = 0;
  size_t start = StartCodeFrom(annexB, 0);
  for (;;) {
    // Past the start code's zeros and the byte that ends them.
    while (start < size && annexB[start++] == 0) {
    }
    if (start == size) break;
    const size_t end = StartCodeFrom(annexB, start);
    const size_t length = end - start;
    if (length > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    if (out.size() - written < 4 || out.size() - written - 4 < length) return std::nullopt;
    uint8_t* const to = out.data() + written;
    to[0] = static_cast<uint8_t>(length >> 24);
    to[1] = static_cast<uint8_t>(length >> 16);
    to[2] = static_cast<uint8_t>(length >> 8);
    to[3] = static_cast<uint8_t>(length);
    if (length != 0) std::memcpy(to + 4, annexB.data() + start, length);
    written += 4 + length;
    start = end;
  }
  return written;
}

}  // namespace quorvex::engine
