#ifndef QUORVEX_GRAPH_ENGINE_PARSE_HDR_SEI_READER_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_HDR_SEI_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "graph/engine/parse/nal_units.h"

namespace quorvex::engine {

// The HDR10 static metadata an HEVC or H.264 stream may carry in its SEI
// messages, as the messages hold it: mastering display colour volume
// (payload type 137) and content light level (144).
struct MasteringDisplaySei {
  // x and y of the three primaries in the order the message lists them
  // (green, blue, red for the usual displays), in units of 0.00002.
  std::array<std::array<uint16_t, 2>, 3> primaries{};
  std::array<uint16_t, 2> whitePoint{};
  // In units of 0.0001 cd/m2.
  uint32_t maxLuminance = 0;
  uint32_t minLuminance = 0;
};

struct ContentLightLevelSei {
  uint16_t maxContentLight = 0;       // cd/m2
  uint16_t maxFrameAverageLight = 0;  // cd/m2
};

struct HdrSei {
  std::optional<MasteringDisplaySei> masteringDisplay;
  std::optional<ContentLightLevelSei> contentLightLevel;
  bool complete() const { return masteringDisplay.has_value() && contentLightLevel.has_value(); }
};

// Reads the HDR SEI messages among the NAL units in `data` into `found`;
// a message found before is kept. Any bytes are safe: damaged units and
// messages are passed over.
void ReadHdrSei(std::span<const uint8_t> data, NalSyntax syntax, int lengthSize, HdrSei& found);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_HDR_SEI_READER_H_
