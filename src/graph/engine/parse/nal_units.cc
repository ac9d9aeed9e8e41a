/*
 * Helpers for H.264 and HEVC units: the length-prefix size taken from a configuration record, and
 * a unit's payload with its emulation prevention bytes dropped.
 */
#include "graph/engine/parse/nal_units.h"

namespace quorvex::engine {

int NalLengthSize(NalSyntax syntax, std::span<const uint8_t> extradata) {
  // Both records start with configurationVersion 1; start codes never do.
  if (extradata.empty() || extradata[0] != 1) return 0;
  if (syntax == NalSyntax::kH264) return extradata.size() >= 7 ? (extradata[4] & 3) + 1 : 0;
  return extradata.size() >= 23 ? (extradata[21] & 3) + 1 : 0;
}

std::vector<uint8_t> WithoutEmulationPrevention(std::span<const uint8_t> unit) {
  std::vector<uint8_t> payload;
  payload.reserve(unit.size());
  int zeros = 0;
  for (const uint8_t byte : unit) {
    // After two zeros, a 03 is dropped and the zero count restarts, so 00 00 03 01 yields 00 00
    // 01.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    payload.push_back(byte);
  }
  return payload;
}

}  // namespace quorvex::engine
