#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_PROBE_WINDOW_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_PROBE_WINDOW_H_

#include <cstdint>

namespace quorvex::engine {

// How far into a source its first probing reads. Real broadcast files may
// hide their parameter sets or first audio frame a few seconds in; the
// window is bounded in bytes too, since every packet read while probing
// stays in memory until it is written.
inline constexpr int64_t kProbeWindowBytes = 10'000'000;
// And in time, in microseconds.
inline constexpr int64_t kProbeWindowDuration = 10'000'000;

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_PROBE_WINDOW_H_
