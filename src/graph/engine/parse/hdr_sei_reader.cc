/*
 * Collects HDR10 static metadata from SEI NAL units, framed either by Annex B start codes or by
 * length prefixes. Each unit's header picks out SEI units for the given syntax.
 * Emulation-prevention bytes are removed, then payload type/size pairs are walked up to the stop
 * byte. Every read through ByteCursor is checked with Has first, and a message already present in
 * `found` is never replaced.
 */
#include "graph/engine/parse/hdr_sei_reader.h"

#include <vector>

#include "graph/engine/parse/nal_units.h"

namespace quorvex::engine {
namespace {

constexpr int kMasteringDisplayPayload = 137;
constexpr int kContentLightLevelPayload = 144;
constexpr uint8_t kHevcPrefixSei = 39;
constexpr uint8_t kH264Sei = 6;

// Reads big-endian values from a span without bounds checks of its own; callers test Has before
// each read, and Take only follows Has(size).
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Has(size_t count) const { return bytes_.size() - at_ >= count; }
  uint8_t Byte() { return bytes_[at_++]; }
  uint16_t Read16() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>((high << 8) | Byte());
  }
  uint32_t Read32() {
    const uint32_t high = Read16();
    return (high << 16) | Read16();
  }
  size_t left() const { return bytes_.size() - at_; }
  std::span<const uint8_t> Take(size_t count) {
    const std::span<const uint8_t> taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// payloadType and payloadSize: runs of 0xFF, each adding 255, then a last byte.
bool ReadSeiNumber(ByteCursor& cursor, size_t& value) {
  value = 0;
  while (cursor.Has(1)) {
    const uint8_t byte = cursor.Byte();
    value += byte;
    if (byte != 0xFF) return true;
    if (value > (1u << 20)) return false;  // no real message is this large
  }
  return false;
}

void ReadMessage(int type, std::span<const uint8_t> payload, HdrSei& found) {
  ByteCursor cursor(payload);
  // 24 bytes: three primaries and the white point at 2 × 2 bytes each (16), plus two 4-byte
  // luminances (8).
  if (type == kMasteringDisplayPayload && !found.masteringDisplay && cursor.Has(24)) {
    MasteringDisplaySei display;
    for (auto& primary : display.primaries) {
      primary[0] = cursor.Read16();
      primary[1] = cursor.Read16();
    }
    display.whitePoint[0] = cursor.Read16();
    display.whitePoint[1] = cursor.Read16();
    display.maxLuminance = cursor.Read32();
    display.minLuminance = cursor.Read32();
    found.masteringDisplay = display;
  } else if (type == kContentLightLevelPayload && !found.contentLightLevel && cursor.Has(4)) {
    ContentLightLevelSei level;
    level.maxContentLight = cursor.Read16();
    level.maxFrameAverageLight = cursor.Read16();
    found.contentLightLevel = level;
  }
}

void ReadSeiUnit(std::span<const uint8_t> rbsp, HdrSei& found) {
  ByteCursor cursor(rbsp);
  // Messages follow one another up to the closing stop bit (0x80).
  while (cursor.left() > 1 || (cursor.left() == 1 && rbsp.back() != 0x80)) {
    size_t type = 0;
    size_t size = 0;
    // Any bad number or oversized payload ends this unit, so later messages in the same unit are
    // skipped.
    if (!ReadSeiNumber(cursor, type) || !ReadSeiNumber(cursor, size) || !cursor.Has(size)) return;
    ReadMessage(static_cast<int>(type), cursor.Take(size), found);
  }
}

void ReadUnit(std::span<const uint8_t> unit, NalSyntax syntax, HdrSei& found) {
  const size_t headerSize = syntax == NalSyntax::kHevc ? 2 : 1;
  if (unit.size() <= headerSize) return;
  const bool sei =
      syntax == NalSyntax::kHevc ? ((unit[0] >> 1) & 0x3F) == kHevcPrefixSei : (unit[0] & 0x1F) == kH264Sei;
  if (!sei) return;
  ReadSeiUnit(WithoutEmulationPrevention(unit.subspan(headerSize)), found);
}

}  // namespace

void ReadHdrSei(std::span<const uint8_t> data, NalSyntax syntax, int lengthSize, HdrSei& found) {
  const auto read = [&](std::span<const uint8_t> unit) { ReadUnit(unit, syntax, found); };
  // A length size of zero or less means start codes, 1 to 4 means prefixes, and anything above 4
  // reads nothing.
  if (lengthSize <= 0) {
    ForEachAnnexBUnit(data, read);
  } else if (lengthSize <= 4) {
    ForEachLengthPrefixedUnit(data, lengthSize, read);
  }
}

}  // namespace quorvex::engine
