#include "graph/engine/parse/zero_pairs.h"

#include <cstring>

namespace quorvex::engine {
namespace {

// Sixteen bytes compared at once (SSE2 on x86-64, NEON on ARM, plain code
// elsewhere; a GCC and Clang extension).
using Lanes = uint8_t __attribute__((vector_size(16)));

// Whether any of the sixteen pairs starting at `at` is two zeros.
bool BlockHasZeroPair(const uint8_t* at) {
  Lanes here;
  Lanes next;
  std::memcpy(&here, at, sizeof here);
  std::memcpy(&next, at + 1, sizeof next);
  const auto pairs = (here | next) == 0;
  uint64_t halves[2];
  static_assert(sizeof pairs == sizeof halves);
  std::memcpy(halves, &pairs, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

size_t FindZeroPair(std::span<const uint8_t> data, size_t from) {
  const size_t size = data.size();
  if (size < 2 || from >= size - 1) return size;
  const uint8_t* const bytes = data.data();
  size_t at = from;
  // A block of the pairs at ... at + 15 reads up to at + 16, the last byte
  // at most. Two blocks a loop: a hit is rare, the loop's overhead is not.
  while (size - 1 - at >= 32) {
    if (BlockHasZeroPair(bytes + at) || BlockHasZeroPair(bytes + at + 16)) break;
    at += 32;
  }
  while (size - 1 - at >= 16) {
    if (BlockHasZeroPair(bytes + at)) break;
    at += 16;
  }
  for (; at + 1 < size; ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0) return at;
  }
  return size;
}

}  // namespace quorvex::engine
