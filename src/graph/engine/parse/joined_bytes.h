#ifndef QUORVEX_GRAPH_ENGINE_PARSE_JOINED_BYTES_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_JOINED_BYTES_H_

// For the tests of the frame searches: a stream written as its units one
// after another.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quorvex::engine::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Where a unit after `parts` begins.
inline int64_t JoinedSize(std::initializer_list<Bytes> parts) { return static_cast<int64_t>(Join(parts).size()); }

}  // namespace quorvex::engine::testing

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_JOINED_BYTES_H_
