// Any bytes as an H.264 stream in packets of any sizes, cut into frames by
// libav's parser alone and by the parser with the frame splitter in front.
// Checks: no read or write outside the packets (the sanitizers); and every
// call of the two gives the same frames, the same lengths and the same
// frame properties.
// The first four bytes choose the packets: the largest packet's size (two
// bytes) and the seed of their sizes (two bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "graph/engine/source/testing/h264_parser_pair.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  av_log_set_level(AV_LOG_QUIET);
  const uint32_t largest = 1 + (data[0] | static_cast<uint32_t>(data[1]) << 8);
  uint32_t random = data[2] | static_cast<uint32_t>(data[3]) << 8;
  const std::span<const uint8_t> stream(data + 4, size - 4);
  quorvex::engine::testing::H264ParserPair pair;
  if (!pair.ready()) return 0;
  int64_t pts = 0;
  for (size_t at = 0; at < stream.size();) {
    random = random * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(1 + (random >> 8) % largest, stream.size() - at);
    if (!pair.Feed(stream.subspan(at, piece), pts, pts).empty()) std::abort();
    at += piece;
    pts += 3003;
  }
  if (!pair.Flush().empty()) std::abort();
  return 0;
}
