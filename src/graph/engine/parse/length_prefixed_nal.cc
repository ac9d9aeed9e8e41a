#include "graph/engine/parse/length_prefixed_nal.h"

#include <cstring>
#include <limits>

#include "graph/engine/parse/zero_pairs.h"

namespace quorvex::engine {
namespace {

// Where the first start code at or after `from` begins, or data.size() when
// none does. libavformat looks only at start codes with a byte after their
// 01.
size_t FindStartCode(std::span<const uint8_t> data, size_t from) {
  const size_t size = data.size();
  if (size < 4 || from > size - 4) return size;
  const size_t last = size - 4;  // where the last possible start code begins
  for (size_t at = from;;) {
    const size_t pair = FindZeroPair(data, at);
    if (pair > last) return size;
    if (data[pair + 2] == 1) return pair;
    at = pair + 1;
  }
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
