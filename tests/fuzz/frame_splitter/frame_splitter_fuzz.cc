// Any bytes as an H.264, HEVC or MPEG video stream in packets of any sizes, cut
// into frames by libav's parser alone and by the parser with the frame
// splitter in front. Checks: no read or write outside the packets (the
// sanitizers); and every call of the two gives the same frames, the same
// lengths, timestamps and frame properties.
// The first four bytes choose: the codec (the first byte's lowest two bits:
// 1 and 3 H.264, 2 HEVC, 0 MPEG-2), the largest packet's size (two bytes) and the seed
// of the packets' sizes (one byte).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "graph/engine/source/parser_pair.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  av_log_set_level(AV_LOG_QUIET);
  const AVCodecID codec = (data[0] & 1) != 0   ? AV_CODEC_ID_H264
                          : (data[0] & 2) != 0 ? AV_CODEC_ID_HEVC
                                               : AV_CODEC_ID_MPEG2VIDEO;
  const uint32_t largest = 1 + (data[1] | static_cast<uint32_t>(data[2]) << 8);
  uint32_t random = data[3];
  const std::span<const uint8_t> stream(data + 4, size - 4);
  quorvex::engine::testing::ParserPair pair(codec);
  if (!pair.ready()) return 0;
  int64_t pts = 0;
  size_t packets = 0;
  for (size_t at = 0; at < stream.size(); ++packets) {
    random = random * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(1 + (random >> 8) % largest, stream.size() - at);
    // Timestamps on some packets only, as a DVD's packs carry them.
    const int64_t timestamp = packets % 3 == 0 ? pts : AV_NOPTS_VALUE;
    if (!pair.Feed(stream.subspan(at, piece), timestamp, timestamp).empty()) std::abort();
    at += piece;
    pts += 3003;
  }
  if (!pair.Flush().empty()) std::abort();
  return 0;
}
