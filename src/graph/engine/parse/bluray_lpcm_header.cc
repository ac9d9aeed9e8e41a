/*
 * Reads the sample width from a Blu-ray LPCM frame header and rewrites a 20-bit width code to the
 * 24-bit one in place.
 */
#include "graph/engine/parse/bluray_lpcm_header.h"

namespace quorvex::engine {
namespace {

constexpr int kWidthShift = 6;
constexpr uint8_t kWidthMask = 0xC0;
constexpr uint8_t kTwentyFourBits = 3;

}  // namespace

int BlurayLpcmSampleBits(const uint8_t* header, size_t size) {
  if (header == nullptr || size < kBlurayLpcmHeaderSize) return 0;
  // The top two bits index the table. For example, 0x95 >> 6 = 2 gives 20, and code 0, the
  // reserved value, gives 0.
  static constexpr int kBits[4] = {0, 16, 20, 24};
  return kBits[header[3] >> kWidthShift];
}

bool WidenTwentyBitHeader(uint8_t* header, size_t size) {
  if (BlurayLpcmSampleBits(header, size) != 20) return false;
  // This keeps the low six bits and writes code 3 into the top two, so 0x95 becomes 0xD5.
  header[3] = static_cast<uint8_t>((header[3] & ~kWidthMask) | (kTwentyFourBits << kWidthShift));
  return true;
}

}  // namespace quorvex::engine
